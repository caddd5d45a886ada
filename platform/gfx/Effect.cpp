// The effect object: parameter values, techniques and their passes, Begin/End saving and restoring the
// states the passes change. A pass stands in for the device's fixed-function program while it is in
// force. The text is read by EffectParser, its GLSL assembled by EffectGlsl, and the shaders and programs
// kept by the context's ProgramCache.
#include "platform/gfx/Effect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/EffectGlsl.h"
#include "platform/gfx/EffectParser.h"
#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/GlDebug.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

namespace {

// Turns effect text into drawable passes and plays them on the device. D3DXCreateEffect parses the
// text, builds an Effect and compiles it; the application then sets parameters and calls Begin,
// BeginPass, EndPass and End in that order. BeginPass makes a Pass the device's shader pass, and
// the pass's Program and BeforeDraw supply the GL program and bring its uniforms up to date.
// Parameter values stay in the Effect, while shaders, programs and the record of what was last
// uploaded sit in the context's shared cache, so a GL context must exist throughout.
ProgramCache& Programs() { return GlContext::Get()->Programs(); }

class Effect;

// One pass as the device sees it. With its own vertex function it has one program, linked by
// Compile; without one it links its pixel shader to a fixed vertex stage for each key it meets.
class Pass final : public ShaderPass {
public:
    Pass(Effect* effect, const PassDesc* desc) : m_effect(effect), m_desc(desc) {}
    const PassDesc& Desc() const { return *m_desc; }
    GLuint Program(std::uint64_t fixedVertexKey, const VertexLayout& layout) override;
    void BeforeDraw(GLuint program) override;

    GLuint m_pixel = 0;     // pixel shader, for passes on the fixed vertex stage
    GLuint m_program = 0;   // whole program, for passes with their own vertex function
    std::unordered_map<std::uint64_t, GLuint> m_programs;   // by fixed vertex key

private:
    // Plain back pointer: the effect owns its passes, so it outlives them.
    Effect* m_effect;
    const PassDesc* m_desc;
};

class Effect final : public ID3DXEffect, RefCounted {
public:
    Effect(IDirect3DDevice9* device, EffectDesc desc)
        : m_device(device), m_gfx(static_cast<Device*>(device)), m_desc(std::move(desc)) {
        m_device->AddRef();
        // One value for each parameter in the same order, so an index from FindParam serves both
        // lists.
        for (const ParamDesc& p : m_desc.params) m_values.push_back({p.initial, nullptr});
        for (const TechniqueDesc& t : m_desc.techniques) {
            std::vector<std::unique_ptr<Pass>> passes;
            // The pass keeps a pointer to its description inside m_desc, so the technique and pass
            // lists must not be altered or moved after this.
            for (const PassDesc& p : t.passes) passes.push_back(std::make_unique<Pass>(this, &p));
            m_passes.push_back(std::move(passes));
            m_changed.push_back(ChangedBy(t));
        }
    }

    ~Effect() override {
        // The device holds only a plain pointer to the pass in force. If it is one of these it is
        // cleared before the passes are freed, or a later draw would use a dead object.
        for (const auto& technique : m_passes)
            for (const auto& p : technique)
                if (m_gfx->GetShaderPass() == p.get()) m_gfx->SetShaderPass(nullptr);
        for (Value& v : m_values)
            if (v.texture) v.texture->Release();
        ReleaseSaved();
        // The device goes last, because the steps above still call it and this may be its final
        // reference.
        m_device->Release();
    }

    // Compiles every function of every pass; false with the message in *errors.
    bool Compile(const std::vector<D3DXMACRO>& macros, std::string* errors) {
        // Compiling and linking are GL calls, which act on whichever context is current.
        m_gfx->MakeCurrent();
        const std::string decls = Declarations(m_desc, macros);
        for (std::size_t t = 0; t < m_desc.techniques.size(); ++t) {
            for (std::size_t i = 0; i < m_desc.techniques[t].passes.size(); ++i) {
                Pass& pass = *m_passes[t][i];
                const PassDesc& d = pass.Desc();
                const std::string where = "technique " + m_desc.techniques[t].name + ", pass " + d.name + ": ";
                const FunctionDesc& pf = m_desc.pixelFunctions[static_cast<std::size_t>(d.pixel)];
                const CompiledShader& ps = Programs().Shader(GL_FRAGMENT_SHADER, PixelSource(m_desc, decls, pf, d.vertex >= 0));
                if (!ps.shader) {
                    *errors = where + "pixel function " + pf.name + ":\n" + ps.log;
                    return false;
                }
                pass.m_pixel = ps.shader;
                // A pass without a vertex function cannot be linked yet, because its vertex stage
                // depends on the device's fixed-function state. Pass::Program links it at a draw,
                // so a link error there goes to stderr and not into *errors.
                if (d.vertex < 0) continue;
                const FunctionDesc& vf = m_desc.vertexFunctions[static_cast<std::size_t>(d.vertex)];
                const CompiledShader& vs = Programs().Shader(GL_VERTEX_SHADER, VertexSource(m_desc, decls, vf));
                if (!vs.shader) {
                    *errors = where + "vertex function " + vf.name + ":\n" + vs.log;
                    return false;
                }
                const LinkedProgram& linked = Programs().Link(vs.shader, ps.shader);
                if (!linked.program) {
                    *errors = where + "link:\n" + linked.log;
                    return false;
                }
                // Only the name is stored; the effect never deletes shaders or programs, which
                // belong to the cache.
                pass.m_program = linked.program;
            }
        }
        return true;
    }

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID iid, void** object) override { return QueryUnknown(this, iid, object); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }

    // ---- ID3DXEffect ----
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        m_device->AddRef();
        *device = m_device;
        return D3D_OK;
    }

    D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
        const int t = FindTechnique(name);
        // The handle is the address of the name inside m_desc, so it is valid only as long as the
        // effect lives and must not be freed by the caller.
        return t < 0 ? nullptr : m_desc.techniques[static_cast<std::size_t>(t)].name.c_str();
    }

    HRESULT SetTechnique(D3DXHANDLE technique) override {
        const int t = FindTechnique(technique);
        // Changing technique between Begin and End is refused, since BeginPass looks up its pass
        // by m_technique and Begin saved only the states of the technique chosen then.
        if (t < 0 || m_inBegin) return D3DERR_INVALIDCALL;
        m_technique = static_cast<std::size_t>(t);
        return D3D_OK;
    }

    D3DXHANDLE GetCurrentTechnique() override { return m_desc.techniques[m_technique].name.c_str(); }

    // On a vector or matrix parameter this sets the first component and leaves the others.
    HRESULT SetFloat(D3DXHANDLE parameter, float value) override { return SetFloatArray(parameter, &value, 1); }

    HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) override {
        const int p = FindParam(parameter);
        if (p < 0 || !values || m_desc.params[static_cast<std::size_t>(p)].type == ParamType::Texture)
            return D3DERR_INVALIDCALL;
        std::vector<float>& v = m_values[static_cast<std::size_t>(p)].floats;
        // The count is cut to the parameter's own size, and a shorter one leaves the tail as it
        // was: two values given to a four-float parameter change the first two, six change all
        // four and drop two.
        std::copy_n(values, std::min<std::size_t>(count, v.size()), v.begin());
        // A new version makes the mark in Upload stale, so the values are sent again before the
        // next draw.
        m_version = Programs().NextParameterVersion();
        return D3D_OK;
    }

    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
        const int p = FindParam(parameter);
        if (p < 0 || !matrix || m_desc.params[static_cast<std::size_t>(p)].type != ParamType::Mat4)
            return D3DERR_INVALIDCALL;
        // The matrix is sixteen floats in a row from _11, row by row. For an array of matrices
        // only the first is set.
        return SetFloatArray(parameter, &matrix->_11, 16);
    }

    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
        const int p = FindParam(parameter);
        if (p < 0 || m_desc.params[static_cast<std::size_t>(p)].type != ParamType::Texture) return D3DERR_INVALIDCALL;
        // A texture that StoreOf does not recognise is refused before any reference is taken.
        if (texture && !StoreOf(texture)) return D3DERR_INVALIDCALL;
        IDirect3DBaseTexture9*& slot = m_values[static_cast<std::size_t>(p)].texture;
        // The new reference is taken before the old one is dropped, so setting the texture already
        // held cannot free it in between.
        if (texture) texture->AddRef();
        if (slot) slot->Release();
        slot = texture;
        // Inside a pass the change reaches the device at once. No new version is needed, because
        // textures are bound by unit and Upload skips them.
        if (m_pass >= 0) BindTextures();
        return D3D_OK;
    }

    HRESULT GetFloat(D3DXHANDLE parameter, float* value) override {
        const int p = FindParam(parameter);
        if (p < 0 || !value || m_desc.params[static_cast<std::size_t>(p)].type == ParamType::Texture)
            return D3DERR_INVALIDCALL;
        *value = m_values[static_cast<std::size_t>(p)].floats[0];
        return D3D_OK;
    }

    // Records what the passes may change so that End can put it back. The pass in force is
    // recorded whatever the flags say; with D3DXFX_DONOTSAVESTATE nothing else is, and End then
    // restores that pointer alone.
    HRESULT Begin(UINT* passes, DWORD flags) override {
        if (m_inBegin) return D3DERR_INVALIDCALL;
        const TechniqueDesc& t = m_desc.techniques[m_technique];
        if (passes) *passes = static_cast<UINT>(t.passes.size());
        m_inBegin = true;
        m_pass = -1;
        m_savedPass = m_gfx->GetShaderPass();
        ReleaseSaved();
        if (flags & D3DXFX_DONOTSAVESTATE) return D3D_OK;
        const ChangedStates& changed = m_changed[m_technique];
        for (D3DRENDERSTATETYPE s : changed.render) {
            DWORD v = 0;
            m_device->GetRenderState(s, &v);
            m_savedRender.emplace_back(s, v);
        }
        // This flag spares only the sampler states, which then keep the pass's values after End;
        // render states and textures are still saved.
        if (!(flags & D3DXFX_DONOTSAVESAMPLERSTATE)) {
            for (const auto& [unit, type] : changed.sampler) {
                DWORD v = 0;
                m_device->GetSamplerState(unit, type, &v);
                m_savedSampler.emplace_back(unit, type, v);
            }
        }
        // Units are numbered by the sampler's place in the effect, so exactly the units
        // BindTextures writes are saved. An empty unit is saved as null and emptied again by End.
        for (std::size_t unit = 0; unit < m_desc.samplers.size(); ++unit) {
            IDirect3DBaseTexture9* texture = nullptr;
            m_device->GetTexture(static_cast<DWORD>(unit), &texture);   // holds a reference until End
            m_savedTextures.push_back(texture);
        }
        return D3D_OK;
    }

    HRESULT BeginPass(UINT pass) override {
        const TechniqueDesc& t = m_desc.techniques[m_technique];
        // Passes do not nest: the previous one needs its EndPass first, and a pass outside Begin
        // and End is refused.
        if (!m_inBegin || m_pass >= 0 || pass >= t.passes.size()) return D3DERR_INVALIDCALL;
        m_pass = static_cast<int>(pass);
        Pass& p = *m_passes[m_technique][pass];
        m_gfx->SetShaderPass(&p);
        BindTextures();
        // The samplers' own states go first and the pass's after them, so the pass wins where both
        // set the same state of a unit. If a sampler asks for linear filtering and the pass for
        // point, the unit ends with point.
        for (std::size_t unit = 0; unit < m_desc.samplers.size(); ++unit)
            for (const auto& [type, value] : m_desc.samplers[unit].states)
                m_device->SetSamplerState(static_cast<DWORD>(unit), type, value);
        for (const auto& [unit, type, value] : p.Desc().samplerStates) m_device->SetSamplerState(unit, type, value);
        for (const auto& [state, value] : p.Desc().renderStates) m_device->SetRenderState(state, value);
        return D3D_OK;
    }

    HRESULT CommitChanges() override {
        if (m_pass < 0) return D3DERR_INVALIDCALL;
        // Only textures need this step. Changed floats are picked up by Upload before the next
        // draw, with or without CommitChanges.
        BindTextures();
        return D3D_OK;
    }

    HRESULT EndPass() override {
        if (m_pass < 0) return D3DERR_INVALIDCALL;
        m_pass = -1;   // the pass's program stays in force until End, as a shader would
        return D3D_OK;
    }

    // Also closes a pass that had no EndPass.
    HRESULT End() override {
        if (!m_inBegin) return D3DERR_INVALIDCALL;
        m_inBegin = false;
        m_pass = -1;
        for (const auto& [state, value] : m_savedRender) m_device->SetRenderState(state, value);
        for (const auto& [unit, type, value] : m_savedSampler) m_device->SetSamplerState(unit, type, value);
        // The textures go back to the device while the saved references still hold them;
        // ReleaseSaved drops those only afterwards.
        for (std::size_t unit = 0; unit < m_savedTextures.size(); ++unit)
            m_device->SetTexture(static_cast<DWORD>(unit), m_savedTextures[unit]);
        ReleaseSaved();
        // The pass pointer is always put back, so the device never keeps one of a freed effect.
        m_gfx->SetShaderPass(m_savedPass);
        m_savedPass = nullptr;
        return D3D_OK;
    }

    // ---- for the passes ----
    const EffectDesc& Desc() const { return m_desc; }

    // Sends the parameters to a program unless it already has them. Uniform values live in the
    // program, and effects can share one through the cache, so the mark names both the effect and
    // the version: if another effect uploaded last, this one sends again even though its own
    // values are unchanged.
    void Upload(GLuint program) {
        UploadMark& u = Programs().UploadMarkOf(program);
        if (u.effect == this && u.version == m_version) return;
        u.effect = this;
        u.version = m_version;
        // Locations are asked for once per program and kept in parameter order. Textures take -1
        // to hold their place, and GL itself gives -1 for a uniform the program does not use; the
        // loop below skips both.
        std::vector<GLint>& locations = m_locations[program];
        if (locations.empty()) {
            for (const ParamDesc& p : m_desc.params)
                locations.push_back(p.type == ParamType::Texture ? -1 : glGetUniformLocation(program, p.name.c_str()));
        }
        for (std::size_t i = 0; i < m_desc.params.size(); ++i) {
            const GLint l = locations[i];
            if (l < 0) continue;
            const float* v = m_values[i].floats.data();
            // The count is in array elements, not floats: a Vec4 parameter with count 3 sends
            // twelve floats.
            const GLsizei n = m_desc.params[i].count;
            switch (m_desc.params[i].type) {
                case ParamType::Float: ProgramUniform1fv(program, l, n, v); break;
                case ParamType::Vec2: ProgramUniform2fv(program, l, n, v); break;
                case ParamType::Vec3: ProgramUniform3fv(program, l, n, v); break;
                case ParamType::Vec4: ProgramUniform4fv(program, l, n, v); break;
                // D3D's rows become GLSL's columns: `m * v` in GLSL is D3D's v × M.
                case ParamType::Mat4: ProgramUniformMatrix4fv(program, l, n, GL_FALSE, v); break;
                default: break;
            }
        }
    }

    // A sampler without a texture samples nothing rather than whatever its unit held before.
    void UnbindEmptySamplers() {
        for (std::size_t unit = 0; unit < m_desc.samplers.size(); ++unit)
            if (!m_values[static_cast<std::size_t>(m_desc.samplers[unit].texture)].texture)
                GlContext::Get()->State().Texture(static_cast<int>(unit), 0);
    }

private:
    // The texture is a counted reference or null, taken in SetTexture and released there or in the
    // destructor.
    struct Value {
        std::vector<float> floats;
        IDirect3DBaseTexture9* texture;
    };

    // A handle may be one given out by this effect or simply a name. Addresses are compared first,
    // which avoids reading text; only then are names compared, so a handle that is not null must
    // point to a terminated string. Returns -1 when nothing matches.
    int FindTechnique(D3DXHANDLE handle) const {
        if (!handle) return -1;
        for (std::size_t i = 0; i < m_desc.techniques.size(); ++i)
            if (handle == m_desc.techniques[i].name.c_str()) return static_cast<int>(i);
        for (std::size_t i = 0; i < m_desc.techniques.size(); ++i)
            if (m_desc.techniques[i].name == handle) return static_cast<int>(i);
        return -1;
    }

    // Works as FindTechnique does, over the parameters.
    int FindParam(D3DXHANDLE handle) const {
        if (!handle) return -1;
        for (std::size_t i = 0; i < m_desc.params.size(); ++i)
            if (handle == m_desc.params[i].name.c_str()) return static_cast<int>(i);
        for (std::size_t i = 0; i < m_desc.params.size(); ++i)
            if (m_desc.params[i].name == handle) return static_cast<int>(i);
        return -1;
    }

    // Gives each sampler's unit the texture its parameter holds, or null. It goes through the
    // device, so the device's own record of its textures stays right and Begin can read it back.
    void BindTextures() {
        for (std::size_t unit = 0; unit < m_desc.samplers.size(); ++unit)
            m_device->SetTexture(static_cast<DWORD>(unit),
                                 m_values[static_cast<std::size_t>(m_desc.samplers[unit].texture)].texture);
    }

    // The states BeginPass of any pass of technique t may change, each once, in order: what Begin saves.
    struct ChangedStates {
        std::vector<D3DRENDERSTATETYPE> render;
        std::vector<std::pair<DWORD, D3DSAMPLERSTATETYPE>> sampler;
    };
    // Runs from the constructor, after m_desc is filled. The samplers' own states are added for
    // every technique because BeginPass applies them in every pass. Two passes that set the same
    // render state leave one entry.
    ChangedStates ChangedBy(const TechniqueDesc& t) const {
        ChangedStates c;
        for (const PassDesc& p : t.passes) {
            for (const auto& [state, value] : p.renderStates) c.render.push_back(state);
            for (const auto& [unit, type, value] : p.samplerStates) c.sampler.emplace_back(unit, type);
        }
        for (std::size_t unit = 0; unit < m_desc.samplers.size(); ++unit)
            for (const auto& [type, value] : m_desc.samplers[unit].states) c.sampler.emplace_back(unit, type);
        std::sort(c.render.begin(), c.render.end());
        c.render.erase(std::unique(c.render.begin(), c.render.end()), c.render.end());
        std::sort(c.sampler.begin(), c.sampler.end());
        c.sampler.erase(std::unique(c.sampler.begin(), c.sampler.end()), c.sampler.end());
        return c;
    }

    // Dropping the texture references and clearing the lists go together, so calling this twice
    // releases nothing twice.
    void ReleaseSaved() {
        for (IDirect3DBaseTexture9* t : m_savedTextures)
            if (t) t->Release();
        m_savedTextures.clear();
        m_savedRender.clear();
        m_savedSampler.clear();
    }

    // A counted reference, held for the effect's whole life.
    IDirect3DDevice9* m_device;
    // The same object as m_device under its concrete type, without a second reference.
    Device* m_gfx;
    // Technique handles and the passes point into this, so it stays unchanged after construction.
    EffectDesc m_desc;
    std::vector<Value> m_values;
    std::vector<std::vector<std::unique_ptr<Pass>>> m_passes;   // by technique
    std::vector<ChangedStates> m_changed;                        // by technique, made once: Begin runs every draw
    std::unordered_map<GLuint, std::vector<GLint>> m_locations;
    // Taken from the shared cache rather than counted from zero here, as the marks it is compared
    // with are shared between effects.
    std::uint64_t m_version = Programs().NextParameterVersion();
    std::size_t m_technique = 0;
    bool m_inBegin = false;
    // The open pass, or -1 between passes and outside Begin and End.
    int m_pass = -1;
    // Not counted: the pass that was in force at Begin must still exist at End.
    ShaderPass* m_savedPass = nullptr;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> m_savedRender;
    std::vector<std::tuple<DWORD, D3DSAMPLERSTATETYPE, DWORD>> m_savedSampler;
    std::vector<IDirect3DBaseTexture9*> m_savedTextures;
};

// Gives the program for the coming draw. A pass with its own vertex function ignores the key;
// otherwise the first draw with a new key compiles and links, and later ones find the result in
// m_programs.
GLuint Pass::Program(std::uint64_t fixedVertexKey, const VertexLayout&) {
    if (m_program) return m_program;
    auto it = m_programs.find(fixedVertexKey);
    if (it != m_programs.end()) return it->second;
    GLuint program = 0;
    const CompiledShader& vs = Programs().Shader(GL_VERTEX_SHADER, FixedVertexSource(fixedVertexKey));
    if (vs.shader) {
        const LinkedProgram& linked = Programs().Link(vs.shader, m_pixel);
        program = linked.program;
        if (!program) std::fprintf(stderr, "gfx: effect pass %s does not link:\n%s\n", m_desc->name.c_str(), linked.log.c_str());
    } else {
        std::fprintf(stderr, "gfx: fixed vertex stage does not compile:\n%s\n", vs.log.c_str());
    }
    // A failure is kept too, as program 0, so the message is printed once per key and a broken
    // pass does not try to compile again at every draw.
    m_programs.emplace(fixedVertexKey, program);
    return program;
}

void Pass::BeforeDraw(GLuint program) {
    m_effect->Upload(program);
    m_effect->UnbindEmptySamplers();
}

}  // namespace

}  // namespace platform::gfx

using platform::gfx::Device;

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* srcData, UINT srcDataLen, const D3DXMACRO* defines,
                         LPD3DXINCLUDE, DWORD, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect, LPD3DXBUFFER* errors) {
    if (errors) *errors = nullptr;
    // Effect pools are not supported, so asking for one is an error; the include handler and flags
    // are accepted and ignored.
    if (!effect || !device || !srcData || pool) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    std::vector<D3DXMACRO> macros;
    // The list ends at the entry whose Name is null, and a null list means no macros. Only the
    // pointers are copied, so the caller's strings must last through this call.
    for (const D3DXMACRO* m = defines; m && m->Name; ++m) macros.push_back(*m);
    std::string message;
    const platform::gfx::GlOperation op("D3DXCreateEffect");
    try {
        // A parse error is thrown while the constructor's argument is being made, so no Effect
        // exists then and there is nothing to release. One that fails to compile does exist and is
        // released below.
        auto* e = new platform::gfx::Effect(
            device, platform::gfx::ParseEffectText(static_cast<const char*>(srcData), srcDataLen));
        if (e->Compile(macros, &message)) {
            *effect = e;
            return D3D_OK;
        }
        e->Release();
    } catch (const platform::gfx::ParseError& error) {
        message = error.Text();
    }
    // Syntax and compile errors both arrive here with their text; the caller owns the buffer and
    // releases it.
    if (errors) *errors = platform::gfx::NewTextBuffer(message);
    return D3DXERR_INVALIDDATA;
}

// Checks the text without a device: it parses and assembles the GLSL of every pass, with no
// macros, and throws the result away. The GLSL is not compiled, so errors only a GL compiler would
// find do not show. Null text fails without a message.
bool platform::gfx::CheckEffectText(const void* srcData, std::size_t srcDataLen, std::string* errors) {
    if (!srcData) return false;
    try {
        const EffectDesc d = ParseEffectText(static_cast<const char*>(srcData), srcDataLen);
        const std::string decls = Declarations(d, {});
        for (const TechniqueDesc& t : d.techniques)
            for (const PassDesc& p : t.passes) {
                PixelSource(d, decls, d.pixelFunctions[static_cast<std::size_t>(p.pixel)], p.vertex >= 0);
                if (p.vertex >= 0) VertexSource(d, decls, d.vertexFunctions[static_cast<std::size_t>(p.vertex)]);
            }
        return true;
    } catch (const ParseError& error) {
        if (errors) *errors = error.Text();
        return false;
    }
}

HRESULT D3DXCreateEffectFromResourceA(IDirect3DDevice9* device, HMODULE srcModule, LPCSTR srcResource,
                                      const D3DXMACRO* defines, LPD3DXINCLUDE include, DWORD flags,
                                      LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect, LPD3DXBUFFER* errors) {
    // Both outputs are cleared first, so a resource that is not found leaves them null and gives
    // no message, only the error code.
    if (errors) *errors = nullptr;
    if (effect) *effect = nullptr;
    const auto bytes = platform::gfx::FindResource(srcModule, srcResource, RT_RCDATA);
    if (!bytes) return D3DXERR_INVALIDDATA;
    return D3DXCreateEffect(device, bytes->data(), static_cast<UINT>(bytes->size()), defines, include, flags, pool,
                            effect, errors);
}

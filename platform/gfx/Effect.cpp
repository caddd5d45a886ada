#include "platform/gfx/Effect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

namespace {

// ---- the parsed effect text ----------------------------------------------------------------------

enum class ParamType { Float, Vec2, Vec3, Vec4, Mat4, Texture };

struct ParamDesc {
    std::string name;
    ParamType type;
    int count = 1;                 // array length
    std::vector<float> initial;    // components × count, zero where the text gives no default
};

struct SamplerDesc {
    std::string name;
    bool cube = false;
    int texture = -1;              // parameter index
    std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> states;
};

struct FunctionDesc {
    std::string name, body;
    int line = 1;                  // line of the body's first character in the effect text
};

struct PassDesc {
    std::string name;
    int vertex = -1, pixel = -1;   // function indices
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> renderStates;
    std::vector<std::tuple<DWORD, D3DSAMPLERSTATETYPE, DWORD>> samplerStates;
};

struct TechniqueDesc {
    std::string name;
    std::vector<PassDesc> passes;
};

struct CodeBlock {
    std::string text;
    int line = 1;
};

struct EffectDesc {
    std::vector<ParamDesc> params;
    std::vector<SamplerDesc> samplers;
    std::vector<CodeBlock> common, varyings;
    std::vector<FunctionDesc> vertexFunctions, pixelFunctions;
    std::vector<TechniqueDesc> techniques;
};

int Components(ParamType t) {
    switch (t) {
        case ParamType::Float: return 1;
        case ParamType::Vec2: return 2;
        case ParamType::Vec3: return 3;
        case ParamType::Vec4: return 4;
        case ParamType::Mat4: return 16;
        default: return 0;
    }
}

const char* GlslType(ParamType t) {
    switch (t) {
        case ParamType::Float: return "float";
        case ParamType::Vec2: return "vec2";
        case ParamType::Vec3: return "vec3";
        case ParamType::Vec4: return "vec4";
        case ParamType::Mat4: return "mat4";
        default: return "";
    }
}

// State names and the value names each kind of state accepts.
enum class ValueKind { Number, Bool, Blend, BlendOp, Compare, Cull, Fill, Address, Filter };

struct NamedValue {
    const char* name;
    DWORD value;
};

const std::vector<NamedValue>& ValueNames(ValueKind kind) {
    static const std::vector<NamedValue> none, boolean = {{"TRUE", TRUE}, {"FALSE", FALSE}};
    static const std::vector<NamedValue> blend = {
        {"ZERO", D3DBLEND_ZERO}, {"ONE", D3DBLEND_ONE}, {"SRCCOLOR", D3DBLEND_SRCCOLOR},
        {"INVSRCCOLOR", D3DBLEND_INVSRCCOLOR}, {"SRCALPHA", D3DBLEND_SRCALPHA}, {"INVSRCALPHA", D3DBLEND_INVSRCALPHA},
        {"DESTALPHA", D3DBLEND_DESTALPHA}, {"INVDESTALPHA", D3DBLEND_INVDESTALPHA}, {"DESTCOLOR", D3DBLEND_DESTCOLOR},
        {"INVDESTCOLOR", D3DBLEND_INVDESTCOLOR}, {"SRCALPHASAT", D3DBLEND_SRCALPHASAT}};
    static const std::vector<NamedValue> blendOp = {{"ADD", D3DBLENDOP_ADD}, {"SUBTRACT", D3DBLENDOP_SUBTRACT},
                                                    {"REVSUBTRACT", D3DBLENDOP_REVSUBTRACT}, {"MIN", D3DBLENDOP_MIN},
                                                    {"MAX", D3DBLENDOP_MAX}};
    static const std::vector<NamedValue> compare = {
        {"NEVER", D3DCMP_NEVER}, {"LESS", D3DCMP_LESS}, {"EQUAL", D3DCMP_EQUAL}, {"LESSEQUAL", D3DCMP_LESSEQUAL},
        {"GREATER", D3DCMP_GREATER}, {"NOTEQUAL", D3DCMP_NOTEQUAL}, {"GREATEREQUAL", D3DCMP_GREATEREQUAL},
        {"ALWAYS", D3DCMP_ALWAYS}};
    static const std::vector<NamedValue> cull = {{"NONE", D3DCULL_NONE}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}};
    static const std::vector<NamedValue> fill = {
        {"POINT", D3DFILL_POINT}, {"WIREFRAME", D3DFILL_WIREFRAME}, {"SOLID", D3DFILL_SOLID}};
    static const std::vector<NamedValue> address = {
        {"WRAP", D3DTADDRESS_WRAP}, {"MIRROR", D3DTADDRESS_MIRROR}, {"CLAMP", D3DTADDRESS_CLAMP},
        {"BORDER", D3DTADDRESS_BORDER}, {"MIRRORONCE", D3DTADDRESS_MIRRORONCE}};
    static const std::vector<NamedValue> filter = {
        {"NONE", D3DTEXF_NONE}, {"POINT", D3DTEXF_POINT}, {"LINEAR", D3DTEXF_LINEAR},
        {"ANISOTROPIC", D3DTEXF_ANISOTROPIC}};
    switch (kind) {
        case ValueKind::Bool: return boolean;
        case ValueKind::Blend: return blend;
        case ValueKind::BlendOp: return blendOp;
        case ValueKind::Compare: return compare;
        case ValueKind::Cull: return cull;
        case ValueKind::Fill: return fill;
        case ValueKind::Address: return address;
        case ValueKind::Filter: return filter;
        default: return none;
    }
}

struct RenderStateName {
    const char* name;
    D3DRENDERSTATETYPE state;
    ValueKind kind;
};

const RenderStateName kRenderStates[] = {
    {"ZEnable", D3DRS_ZENABLE, ValueKind::Bool},
    {"ZWriteEnable", D3DRS_ZWRITEENABLE, ValueKind::Bool},
    {"ZFunc", D3DRS_ZFUNC, ValueKind::Compare},
    {"AlphaTestEnable", D3DRS_ALPHATESTENABLE, ValueKind::Bool},
    {"AlphaRef", D3DRS_ALPHAREF, ValueKind::Number},
    {"AlphaFunc", D3DRS_ALPHAFUNC, ValueKind::Compare},
    {"AlphaBlendEnable", D3DRS_ALPHABLENDENABLE, ValueKind::Bool},
    {"SrcBlend", D3DRS_SRCBLEND, ValueKind::Blend},
    {"DestBlend", D3DRS_DESTBLEND, ValueKind::Blend},
    {"BlendOp", D3DRS_BLENDOP, ValueKind::BlendOp},
    {"CullMode", D3DRS_CULLMODE, ValueKind::Cull},
    {"FillMode", D3DRS_FILLMODE, ValueKind::Fill},
    {"ColorWriteEnable", D3DRS_COLORWRITEENABLE, ValueKind::Number},
    {"Lighting", D3DRS_LIGHTING, ValueKind::Bool},
};

struct SamplerStateName {
    const char* name;
    D3DSAMPLERSTATETYPE type;
    ValueKind kind;
};

const SamplerStateName kSamplerStates[] = {
    {"AddressU", D3DSAMP_ADDRESSU, ValueKind::Address},   {"AddressV", D3DSAMP_ADDRESSV, ValueKind::Address},
    {"AddressW", D3DSAMP_ADDRESSW, ValueKind::Address},   {"BorderColor", D3DSAMP_BORDERCOLOR, ValueKind::Number},
    {"MagFilter", D3DSAMP_MAGFILTER, ValueKind::Filter},  {"MinFilter", D3DSAMP_MINFILTER, ValueKind::Filter},
    {"MipFilter", D3DSAMP_MIPFILTER, ValueKind::Filter},  {"MaxMipLevel", D3DSAMP_MAXMIPLEVEL, ValueKind::Number},
    {"MaxAnisotropy", D3DSAMP_MAXANISOTROPY, ValueKind::Number},
};

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// ---- parser --------------------------------------------------------------------------------------

class ParseError {
public:
    ParseError(int line, std::string text) : m_text("effect text line " + std::to_string(line) + ": " + text) {}
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

class Parser {
public:
    Parser(const char* text, std::size_t size) : m_p(text), m_end(text + size) {}

    EffectDesc Parse() {
        EffectDesc d;
        m_desc = &d;
        for (;;) {
            SkipSpace();
            if (m_p >= m_end) break;
            const std::string word = Identifier("a declaration");
            if (word == "parameter") ParseParameter();
            else if (word == "sampler2D" || word == "samplerCube") ParseSampler(word == "samplerCube");
            else if (word == "common") d.common.push_back(Code());
            else if (word == "varying") d.varyings.push_back(Code());
            else if (word == "vertex" || word == "pixel") ParseFunction(word == "vertex");
            else if (word == "technique") ParseTechnique();
            else throw ParseError(m_line, "unknown declaration '" + word + "'");
        }
        if (d.techniques.empty()) throw ParseError(m_line, "the effect has no technique");
        return d;
    }

private:
    void SkipSpace() {
        while (m_p < m_end) {
            if (*m_p == '\n') ++m_line, ++m_p;
            else if (std::isspace(static_cast<unsigned char>(*m_p))) ++m_p;
            else if (m_p + 1 < m_end && m_p[0] == '/' && m_p[1] == '/') {
                while (m_p < m_end && *m_p != '\n') ++m_p;
            } else if (m_p + 1 < m_end && m_p[0] == '/' && m_p[1] == '*') {
                m_p += 2;
                while (m_p + 1 < m_end && !(m_p[0] == '*' && m_p[1] == '/')) m_line += *m_p++ == '\n';
                if (m_p + 1 >= m_end) throw ParseError(m_line, "unterminated comment");
                m_p += 2;
            } else {
                break;
            }
        }
    }

    bool Peek(char c) {
        SkipSpace();
        return m_p < m_end && *m_p == c;
    }

    void Expect(char c) {   // consumes it
        if (!Peek(c)) throw ParseError(m_line, std::string("'") + c + "' expected");
        ++m_p;
    }

    std::string Identifier(const char* what) {
        SkipSpace();
        const char* start = m_p;
        while (m_p < m_end && (std::isalnum(static_cast<unsigned char>(*m_p)) || *m_p == '_')) ++m_p;
        if (m_p == start || std::isdigit(static_cast<unsigned char>(*start)))
            throw ParseError(m_line, std::string(what) + " expected");
        return std::string(start, m_p);
    }

    std::string Word() {   // a number or a name, as a state value
        SkipSpace();
        const char* start = m_p;
        while (m_p < m_end && (std::isalnum(static_cast<unsigned char>(*m_p)) || *m_p == '_' || *m_p == '.' ||
                               *m_p == '-' || *m_p == '+'))
            ++m_p;
        if (m_p == start) throw ParseError(m_line, "a value expected");
        return std::string(start, m_p);
    }

    int Integer() {
        const std::string w = Word();
        char* end = nullptr;
        const long v = std::strtol(w.c_str(), &end, 0);
        if (*end || v < 0 || v > 0xFFFF) throw ParseError(m_line, "'" + w + "' is not a count");
        return static_cast<int>(v);
    }

    float Number() {
        const std::string w = Word();
        char* end = nullptr;
        const float v = std::strtof(w.c_str(), &end);   // the C locale: the program never changes it
        if (*end) throw ParseError(m_line, "'" + w + "' is not a number");
        return v;
    }

    // A code block: everything between the braces, kept as written.
    CodeBlock Code() {
        Expect('{');
        CodeBlock block;
        block.line = m_line;
        const char* start = m_p;
        int depth = 1;
        while (m_p < m_end) {
            if (*m_p == '\n') ++m_line;
            if (m_p + 1 < m_end && m_p[0] == '/' && m_p[1] == '/') {
                while (m_p < m_end && *m_p != '\n') ++m_p;
                continue;
            }
            if (m_p + 1 < m_end && m_p[0] == '/' && m_p[1] == '*') {
                m_p += 2;
                while (m_p + 1 < m_end && !(m_p[0] == '*' && m_p[1] == '/')) m_line += *m_p++ == '\n';
                m_p = m_p + 1 < m_end ? m_p + 2 : m_end;   // an unterminated comment ends the text
                continue;
            }
            if (*m_p == '{') ++depth;
            if (*m_p == '}' && --depth == 0) break;
            ++m_p;
        }
        if (m_p >= m_end) throw ParseError(block.line, "unterminated block");
        block.text.assign(start, m_p);
        ++m_p;
        return block;
    }

    int FindParam(const std::string& name) const {
        for (std::size_t i = 0; i < m_desc->params.size(); ++i)
            if (m_desc->params[i].name == name) return static_cast<int>(i);
        return -1;
    }

    void CheckNewName(const std::string& name) {
        bool taken = FindParam(name) >= 0;
        for (const SamplerDesc& s : m_desc->samplers) taken |= s.name == name;
        if (taken) throw ParseError(m_line, "'" + name + "' is declared twice");
    }

    void ParseParameter() {
        ParamDesc p;
        const std::string type = Identifier("a parameter type");
        static const std::pair<const char*, ParamType> kTypes[] = {
            {"float", ParamType::Float}, {"vec2", ParamType::Vec2}, {"vec3", ParamType::Vec3},
            {"vec4", ParamType::Vec4},   {"mat4", ParamType::Mat4}, {"texture", ParamType::Texture}};
        const auto* t = std::find_if(std::begin(kTypes), std::end(kTypes),
                                     [&](const auto& k) { return type == k.first; });
        if (t == std::end(kTypes)) throw ParseError(m_line, "unknown parameter type '" + type + "'");
        p.type = t->second;
        p.name = Identifier("a parameter name");
        CheckNewName(p.name);
        if (Peek('[')) {
            ++m_p;
            p.count = Integer();
            if (p.count < 1 || p.type == ParamType::Texture) throw ParseError(m_line, "bad array length");
            Expect(']');
        }
        p.initial.assign(static_cast<std::size_t>(Components(p.type) * p.count), 0.0f);
        if (Peek('=')) {
            ++m_p;
            if (p.type == ParamType::Texture) throw ParseError(m_line, "a texture has no default");
            std::size_t n = 0;
            do {
                if (n == p.initial.size()) throw ParseError(m_line, "too many values for '" + p.name + "'");
                p.initial[n++] = Number();
            } while (Peek(',') && ++m_p);
        }
        Expect(';');
        m_desc->params.push_back(std::move(p));
    }

    DWORD Value(ValueKind kind) {
        const std::string w = Word();
        for (const NamedValue& v : ValueNames(kind))
            if (Same(w, v.name)) return v.value;
        char* end = nullptr;
        const unsigned long v = std::strtoul(w.c_str(), &end, 0);
        if (*end || w[0] == '-') throw ParseError(m_line, "bad state value '" + w + "'");
        return static_cast<DWORD>(v);
    }

    const SamplerStateName* SamplerState(const std::string& name) {
        for (const SamplerStateName& s : kSamplerStates)
            if (Same(name, s.name)) return &s;
        return nullptr;
    }

    void ParseSampler(bool cube) {
        SamplerDesc s;
        s.cube = cube;
        s.name = Identifier("a sampler name");
        CheckNewName(s.name);
        if (m_desc->samplers.size() == D3D_MAX_SAMPLERS) throw ParseError(m_line, "too many samplers");
        Expect('{');
        while (!Peek('}')) {
            const std::string state = Identifier("a sampler state");
            Expect('=');
            if (Same(state, "Texture")) {
                const std::string texture = Identifier("a texture parameter");
                s.texture = FindParam(texture);
                if (s.texture < 0 || m_desc->params[s.texture].type != ParamType::Texture)
                    throw ParseError(m_line, "'" + texture + "' is not a texture parameter");
            } else {
                const SamplerStateName* n = SamplerState(state);
                if (!n) throw ParseError(m_line, "unknown sampler state '" + state + "'");
                s.states.emplace_back(n->type, Value(n->kind));
            }
            Expect(';');
        }
        ++m_p;
        if (s.texture < 0) throw ParseError(m_line, "sampler '" + s.name + "' has no texture");
        m_desc->samplers.push_back(std::move(s));
    }

    void ParseFunction(bool vertex) {
        FunctionDesc f;
        f.name = Identifier("a function name");
        auto& list = vertex ? m_desc->vertexFunctions : m_desc->pixelFunctions;
        for (const FunctionDesc& g : list)
            if (g.name == f.name) throw ParseError(m_line, "function '" + f.name + "' is declared twice");
        const CodeBlock body = Code();
        f.body = body.text;
        f.line = body.line;
        list.push_back(std::move(f));
    }

    int FindFunction(const std::vector<FunctionDesc>& list, const std::string& name, const char* kind) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name) return static_cast<int>(i);
        throw ParseError(m_line, std::string("no ") + kind + " function '" + name + "'");
    }

    void ParseTechnique() {
        TechniqueDesc t;
        t.name = Identifier("a technique name");
        for (const TechniqueDesc& u : m_desc->techniques)
            if (u.name == t.name) throw ParseError(m_line, "technique '" + t.name + "' is declared twice");
        Expect('{');
        while (!Peek('}')) {
            if (Identifier("'pass'") != "pass") throw ParseError(m_line, "'pass' expected");
            PassDesc p;
            p.name = Identifier("a pass name");
            Expect('{');
            while (!Peek('}')) {
                const std::string state = Identifier("a pass state");
                int unit = -1;
                if (Peek('[')) {
                    ++m_p;
                    unit = Integer();
                    if (unit >= static_cast<int>(D3D_MAX_SAMPLERS)) throw ParseError(m_line, "no such sampler");
                    Expect(']');
                }
                Expect('=');
                if (state == "vertex" || state == "pixel") {
                    const std::string f = Identifier("a function name");
                    if (state == "vertex") p.vertex = FindFunction(m_desc->vertexFunctions, f, "vertex");
                    else p.pixel = FindFunction(m_desc->pixelFunctions, f, "pixel");
                } else if (unit >= 0) {
                    const SamplerStateName* n = SamplerState(state);
                    if (!n) throw ParseError(m_line, "unknown sampler state '" + state + "'");
                    p.samplerStates.emplace_back(static_cast<DWORD>(unit), n->type, Value(n->kind));
                } else {
                    const auto* r = std::find_if(std::begin(kRenderStates), std::end(kRenderStates),
                                                 [&](const RenderStateName& n) { return Same(state, n.name); });
                    if (r == std::end(kRenderStates)) throw ParseError(m_line, "unknown render state '" + state + "'");
                    p.renderStates.emplace_back(r->state, Value(r->kind));
                }
                Expect(';');
            }
            ++m_p;
            if (p.pixel < 0) throw ParseError(m_line, "pass '" + p.name + "' has no pixel function");
            t.passes.push_back(std::move(p));
        }
        ++m_p;
        if (t.passes.empty()) throw ParseError(m_line, "technique '" + t.name + "' has no pass");
        m_desc->techniques.push_back(std::move(t));
    }

    const char* m_p;
    const char* m_end;
    int m_line = 1;
    EffectDesc* m_desc = nullptr;
};

// ---- GLSL of a pass ------------------------------------------------------------------------------

std::string Declarations(const EffectDesc& d, const std::vector<D3DXMACRO>& macros) {
    std::string s = "#version 450 core\n";
    for (const D3DXMACRO& m : macros)
        s += std::string("#define ") + m.Name + " " + (m.Definition ? m.Definition : "") + "\n";
    for (const ParamDesc& p : d.params) {
        if (p.type == ParamType::Texture) continue;
        s += std::string("uniform ") + GlslType(p.type) + " " + p.name;
        if (p.count > 1) s += "[" + std::to_string(p.count) + "]";
        s += ";\n";
    }
    for (std::size_t i = 0; i < d.samplers.size(); ++i)
        s += "layout(binding = " + std::to_string(i) + ") uniform " + (d.samplers[i].cube ? "samplerCube " : "sampler2D ") +
             d.samplers[i].name + ";\n";
    for (const CodeBlock& c : d.common) s += "#line " + std::to_string(c.line) + "\n" + c.text + "\n";
    return s;
}

// Varying declarations with `qualifier` put in front of each.
std::string Varyings(const EffectDesc& d, const char* qualifier) {
    std::string s;
    for (const CodeBlock& c : d.varyings) {
        s += "#line " + std::to_string(c.line) + "\n";
        std::size_t begin = 0;
        for (std::size_t end; (end = c.text.find(';', begin)) != std::string::npos; begin = end + 1) {
            std::string decl = c.text.substr(begin, end - begin);
            const std::size_t first = decl.find_first_not_of(" \t\r\n");
            if (first == std::string::npos) continue;
            s += decl.substr(0, first) + qualifier + " " + decl.substr(first) + ";";
        }
        s += "\n";
    }
    return s;
}

std::string Main(const FunctionDesc& f) {
    return "void main() {\n#line " + std::to_string(f.line) + "\n" + f.body + "\n}\n";
}

std::string VertexSource(const EffectDesc& d, const std::string& decls, const FunctionDesc& f) {
    std::string s = decls;
    s += "layout(location = 0) in vec4 inPosition;\nlayout(location = 1) in vec3 inNormal;\n"
         "layout(location = 2) in vec4 inColor0;\nlayout(location = 3) in vec4 inColor1;\n";
    for (int i = 0; i < 8; ++i)
        s += "layout(location = " + std::to_string(kAttrTexCoord0 + i) + ") in vec4 inTexCoord" + std::to_string(i) + ";\n";
    s += "layout(location = " + std::to_string(kAttrTangent) + ") in vec3 inTangent;\n";
    s += "layout(location = " + std::to_string(kAttrBinormal) + ") in vec3 inBinormal;\n";
    s += "uniform mat4 uWorld, uView, uProjection, uWorldView, uWorldViewProj;\n";
    s += Varyings(d, "out");
    return s + Main(f);
}

std::string PixelSource(const EffectDesc& d, const std::string& decls, const FunctionDesc& f, bool ownVertex) {
    std::string s = decls;
    if (ownVertex) {
        s += Varyings(d, "in");
    } else {
        // What the fixed-function vertex stage hands on.
        s += "in vec4 vColor0;\nin vec4 vColor1;\n";
        for (int i = 0; i < 8; ++i) s += "in vec4 vTexCoord" + std::to_string(i) + ";\n";
    }
    s += "layout(location = 0) out vec4 oColor;\n";
    return s + Main(f);
}

ProgramCache& Programs() { return GlContext::Get()->Programs(); }

// ---- the effect ----------------------------------------------------------------------------------

class Effect;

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
    Effect* m_effect;
    const PassDesc* m_desc;
};

class Effect final : public ID3DXEffect, RefCounted {
public:
    Effect(IDirect3DDevice9* device, EffectDesc desc)
        : m_device(device), m_gfx(static_cast<Device*>(device)), m_desc(std::move(desc)) {
        m_device->AddRef();
        for (const ParamDesc& p : m_desc.params) m_values.push_back({p.initial, nullptr});
        for (const TechniqueDesc& t : m_desc.techniques) {
            std::vector<std::unique_ptr<Pass>> passes;
            for (const PassDesc& p : t.passes) passes.push_back(std::make_unique<Pass>(this, &p));
            m_passes.push_back(std::move(passes));
        }
    }

    ~Effect() override {
        for (const auto& technique : m_passes)
            for (const auto& p : technique)
                if (m_gfx->GetShaderPass() == p.get()) m_gfx->SetShaderPass(nullptr);
        for (Value& v : m_values)
            if (v.texture) v.texture->Release();
        ReleaseSaved();
        m_device->Release();
    }

    // Compiles every function of every pass; false with the message in *errors.
    bool Compile(const std::vector<D3DXMACRO>& macros, std::string* errors) {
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
        return t < 0 ? nullptr : m_desc.techniques[static_cast<std::size_t>(t)].name.c_str();
    }

    HRESULT SetTechnique(D3DXHANDLE technique) override {
        const int t = FindTechnique(technique);
        if (t < 0 || m_inBegin) return D3DERR_INVALIDCALL;
        m_technique = static_cast<std::size_t>(t);
        return D3D_OK;
    }

    D3DXHANDLE GetCurrentTechnique() override { return m_desc.techniques[m_technique].name.c_str(); }

    HRESULT SetFloat(D3DXHANDLE parameter, float value) override { return SetFloatArray(parameter, &value, 1); }

    HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) override {
        const int p = FindParam(parameter);
        if (p < 0 || !values || m_desc.params[static_cast<std::size_t>(p)].type == ParamType::Texture)
            return D3DERR_INVALIDCALL;
        std::vector<float>& v = m_values[static_cast<std::size_t>(p)].floats;
        std::copy_n(values, std::min<std::size_t>(count, v.size()), v.begin());
        m_version = Programs().NextParameterVersion();
        return D3D_OK;
    }

    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
        const int p = FindParam(parameter);
        if (p < 0 || !matrix || m_desc.params[static_cast<std::size_t>(p)].type != ParamType::Mat4)
            return D3DERR_INVALIDCALL;
        return SetFloatArray(parameter, &matrix->_11, 16);
    }

    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
        const int p = FindParam(parameter);
        if (p < 0 || m_desc.params[static_cast<std::size_t>(p)].type != ParamType::Texture) return D3DERR_INVALIDCALL;
        if (texture && !StoreOf(texture)) return D3DERR_INVALIDCALL;
        IDirect3DBaseTexture9*& slot = m_values[static_cast<std::size_t>(p)].texture;
        if (texture) texture->AddRef();
        if (slot) slot->Release();
        slot = texture;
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

    HRESULT Begin(UINT* passes, DWORD flags) override {
        if (m_inBegin) return D3DERR_INVALIDCALL;
        const TechniqueDesc& t = m_desc.techniques[m_technique];
        if (passes) *passes = static_cast<UINT>(t.passes.size());
        m_inBegin = true;
        m_pass = -1;
        m_savedPass = m_gfx->GetShaderPass();
        ReleaseSaved();
        if (flags & D3DXFX_DONOTSAVESTATE) return D3D_OK;
        // Everything BeginPass of any pass of the technique may change.
        std::vector<D3DRENDERSTATETYPE> render;
        std::vector<std::pair<DWORD, D3DSAMPLERSTATETYPE>> sampler;
        for (const PassDesc& p : t.passes) {
            for (const auto& [state, value] : p.renderStates) render.push_back(state);
            for (const auto& [unit, type, value] : p.samplerStates) sampler.emplace_back(unit, type);
        }
        for (std::size_t unit = 0; unit < m_desc.samplers.size(); ++unit)
            for (const auto& [type, value] : m_desc.samplers[unit].states) sampler.emplace_back(unit, type);
        std::sort(render.begin(), render.end());
        render.erase(std::unique(render.begin(), render.end()), render.end());
        std::sort(sampler.begin(), sampler.end());
        sampler.erase(std::unique(sampler.begin(), sampler.end()), sampler.end());
        for (D3DRENDERSTATETYPE s : render) {
            DWORD v = 0;
            m_device->GetRenderState(s, &v);
            m_savedRender.emplace_back(s, v);
        }
        if (!(flags & D3DXFX_DONOTSAVESAMPLERSTATE)) {
            for (const auto& [unit, type] : sampler) {
                DWORD v = 0;
                m_device->GetSamplerState(unit, type, &v);
                m_savedSampler.emplace_back(unit, type, v);
            }
        }
        for (std::size_t unit = 0; unit < m_desc.samplers.size(); ++unit) {
            IDirect3DBaseTexture9* texture = nullptr;
            m_device->GetTexture(static_cast<DWORD>(unit), &texture);   // holds a reference until End
            m_savedTextures.push_back(texture);
        }
        return D3D_OK;
    }

    HRESULT BeginPass(UINT pass) override {
        const TechniqueDesc& t = m_desc.techniques[m_technique];
        if (!m_inBegin || m_pass >= 0 || pass >= t.passes.size()) return D3DERR_INVALIDCALL;
        m_pass = static_cast<int>(pass);
        Pass& p = *m_passes[m_technique][pass];
        m_gfx->SetShaderPass(&p);
        BindTextures();
        for (std::size_t unit = 0; unit < m_desc.samplers.size(); ++unit)
            for (const auto& [type, value] : m_desc.samplers[unit].states)
                m_device->SetSamplerState(static_cast<DWORD>(unit), type, value);
        for (const auto& [unit, type, value] : p.Desc().samplerStates) m_device->SetSamplerState(unit, type, value);
        for (const auto& [state, value] : p.Desc().renderStates) m_device->SetRenderState(state, value);
        return D3D_OK;
    }

    HRESULT CommitChanges() override {
        if (m_pass < 0) return D3DERR_INVALIDCALL;
        BindTextures();
        return D3D_OK;
    }

    HRESULT EndPass() override {
        if (m_pass < 0) return D3DERR_INVALIDCALL;
        m_pass = -1;   // the pass's program stays in force until End, as a shader would
        return D3D_OK;
    }

    HRESULT End() override {
        if (!m_inBegin) return D3DERR_INVALIDCALL;
        m_inBegin = false;
        m_pass = -1;
        for (const auto& [state, value] : m_savedRender) m_device->SetRenderState(state, value);
        for (const auto& [unit, type, value] : m_savedSampler) m_device->SetSamplerState(unit, type, value);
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

    void Upload(GLuint program) {
        UploadMark& u = Programs().UploadMarkOf(program);
        if (u.effect == this && u.version == m_version) return;
        u.effect = this;
        u.version = m_version;
        std::vector<GLint>& locations = m_locations[program];
        if (locations.empty()) {
            for (const ParamDesc& p : m_desc.params)
                locations.push_back(p.type == ParamType::Texture ? -1 : glGetUniformLocation(program, p.name.c_str()));
        }
        for (std::size_t i = 0; i < m_desc.params.size(); ++i) {
            const GLint l = locations[i];
            if (l < 0) continue;
            const float* v = m_values[i].floats.data();
            const GLsizei n = m_desc.params[i].count;
            switch (m_desc.params[i].type) {
                case ParamType::Float: glProgramUniform1fv(program, l, n, v); break;
                case ParamType::Vec2: glProgramUniform2fv(program, l, n, v); break;
                case ParamType::Vec3: glProgramUniform3fv(program, l, n, v); break;
                case ParamType::Vec4: glProgramUniform4fv(program, l, n, v); break;
                // D3D's rows become GLSL's columns: `m * v` in GLSL is D3D's v × M.
                case ParamType::Mat4: glProgramUniformMatrix4fv(program, l, n, GL_FALSE, v); break;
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
    struct Value {
        std::vector<float> floats;
        IDirect3DBaseTexture9* texture;
    };

    int FindTechnique(D3DXHANDLE handle) const {
        if (!handle) return -1;
        for (std::size_t i = 0; i < m_desc.techniques.size(); ++i)
            if (handle == m_desc.techniques[i].name.c_str()) return static_cast<int>(i);
        for (std::size_t i = 0; i < m_desc.techniques.size(); ++i)
            if (m_desc.techniques[i].name == handle) return static_cast<int>(i);
        return -1;
    }

    int FindParam(D3DXHANDLE handle) const {
        if (!handle) return -1;
        for (std::size_t i = 0; i < m_desc.params.size(); ++i)
            if (handle == m_desc.params[i].name.c_str()) return static_cast<int>(i);
        for (std::size_t i = 0; i < m_desc.params.size(); ++i)
            if (m_desc.params[i].name == handle) return static_cast<int>(i);
        return -1;
    }

    void BindTextures() {
        for (std::size_t unit = 0; unit < m_desc.samplers.size(); ++unit)
            m_device->SetTexture(static_cast<DWORD>(unit),
                                 m_values[static_cast<std::size_t>(m_desc.samplers[unit].texture)].texture);
    }

    void ReleaseSaved() {
        for (IDirect3DBaseTexture9* t : m_savedTextures)
            if (t) t->Release();
        m_savedTextures.clear();
        m_savedRender.clear();
        m_savedSampler.clear();
    }

    IDirect3DDevice9* m_device;
    Device* m_gfx;
    EffectDesc m_desc;
    std::vector<Value> m_values;
    std::vector<std::vector<std::unique_ptr<Pass>>> m_passes;   // by technique
    std::unordered_map<GLuint, std::vector<GLint>> m_locations;
    std::uint64_t m_version = Programs().NextParameterVersion();
    std::size_t m_technique = 0;
    bool m_inBegin = false;
    int m_pass = -1;
    ShaderPass* m_savedPass = nullptr;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> m_savedRender;
    std::vector<std::tuple<DWORD, D3DSAMPLERSTATETYPE, DWORD>> m_savedSampler;
    std::vector<IDirect3DBaseTexture9*> m_savedTextures;
};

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
    if (!effect || !device || !srcData || pool) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    std::vector<D3DXMACRO> macros;
    for (const D3DXMACRO* m = defines; m && m->Name; ++m) macros.push_back(*m);
    std::string message;
    try {
        platform::gfx::Parser parser(static_cast<const char*>(srcData), srcDataLen);
        auto* e = new platform::gfx::Effect(device, parser.Parse());
        if (e->Compile(macros, &message)) {
            *effect = e;
            return D3D_OK;
        }
        e->Release();
    } catch (const platform::gfx::ParseError& error) {
        message = error.Text();
    }
    if (errors) *errors = platform::gfx::NewTextBuffer(message);
    return D3DXERR_INVALIDDATA;
}

bool platform::gfx::CheckEffectText(const void* srcData, std::size_t srcDataLen, std::string* errors) {
    if (!srcData) return false;
    try {
        Parser parser(static_cast<const char*>(srcData), srcDataLen);
        const EffectDesc d = parser.Parse();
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
    if (errors) *errors = nullptr;
    if (effect) *effect = nullptr;
    const auto bytes = platform::gfx::FindResource(srcModule, srcResource, RT_RCDATA);
    if (!bytes) return D3DXERR_INVALIDDATA;
    return D3DXCreateEffect(device, bytes->data(), static_cast<UINT>(bytes->size()), defines, include, flags, pool,
                            effect, errors);
}

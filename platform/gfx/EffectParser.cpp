/*
 * Reads an effect text in one forward pass by recursive descent and fills an EffectDesc. Parse
 * looks at the leading keyword and hands over to one method per kind of declaration; these share
 * the cursor, the line counter and the description being built. References are resolved to indices
 * as they are read, so a texture parameter must stand before its sampler and a function before the
 * technique that uses it. The first fault throws ParseError, and the partly filled description is
 * lost with it.
 */
#include "platform/gfx/EffectParser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <strings.h>

namespace platform::gfx {

namespace {

// State names and the value names each kind of state accepts.
enum class ValueKind { Number, Bool, Blend, BlendOp, Compare, Cull, Fill, Address, Filter };

struct NamedValue {
    const char* name;
    DWORD value;
};

// Gives the names a state of this kind may use. Number has an empty list, so Value goes straight
// on to reading digits for it. The tables are static, so the returned reference stays valid.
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

// The render states a pass may set; a name absent from this table is an error in ParseTechnique.
// The kind picks the list of value names, but Value takes a plain number for every kind.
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

// Shared by sampler blocks and by the indexed states of a pass. Texture is not listed because
// ParseSampler handles it before looking here, so a pass cannot set it.
const SamplerStateName kSamplerStates[] = {
    {"AddressU", D3DSAMP_ADDRESSU, ValueKind::Address},   {"AddressV", D3DSAMP_ADDRESSV, ValueKind::Address},
    {"AddressW", D3DSAMP_ADDRESSW, ValueKind::Address},   {"BorderColor", D3DSAMP_BORDERCOLOR, ValueKind::Number},
    {"MagFilter", D3DSAMP_MAGFILTER, ValueKind::Filter},  {"MinFilter", D3DSAMP_MINFILTER, ValueKind::Filter},
    {"MipFilter", D3DSAMP_MIPFILTER, ValueKind::Filter},  {"MaxMipLevel", D3DSAMP_MAXMIPLEVEL, ValueKind::Number},
    {"MaxAnisotropy", D3DSAMP_MAXANISOTROPY, ValueKind::Number},
};

// Ignores case, and serves state names and state values only. Keywords, types and declared names
// are compared exactly.
bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The cursor never passes m_end, so the text needs no terminating null. Every step over a line
// break must also raise m_line, or later messages and the #line numbers of code blocks would be
// off.
class Parser {
public:
    Parser(const char* text, std::size_t size) : m_p(text), m_end(text + size) {}

    EffectDesc Parse() {
        EffectDesc d;
        // Points at the local description, so the helper methods may run only while Parse does.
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
        // Parameters, samplers and functions may all be absent, but without a technique there
        // would be nothing to begin.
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
                // The loop stops either on a closing mark, which needs two characters, or with
                // fewer than two left. Only the second case gets here.
                if (m_p + 1 >= m_end) throw ParseError(m_line, "unterminated comment");
                m_p += 2;
            } else {
                break;
            }
        }
    }

    // Moves the cursor past white space and comments even when the answer is no. After a yes the
    // cursor is on the character itself, which is why callers consume it with a bare ++m_p.
    bool Peek(char c) {
        SkipSpace();
        return m_p < m_end && *m_p == c;
    }

    void Expect(char c) {   // consumes it
        if (!Peek(c)) throw ParseError(m_line, std::string("'") + c + "' expected");
        ++m_p;
    }

    // Takes letters, digits and underscores but refuses a leading digit, so "2nd" fails while
    // "pass2" is read whole. The argument names the missing thing in the message.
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
        // Signs and the point belong to the word so that "-1.5e-3" comes out in one piece. Whether
        // the word makes sense is left to the caller's conversion.
        while (m_p < m_end && (std::isalnum(static_cast<unsigned char>(*m_p)) || *m_p == '_' || *m_p == '.' ||
                               *m_p == '-' || *m_p == '+'))
            ++m_p;
        if (m_p == start) throw ParseError(m_line, "a value expected");
        return std::string(start, m_p);
    }

    int Integer() {
        const std::string w = Word();
        char* end = nullptr;
        // Base 0 takes the C prefixes: "16" and "0x10" both give 16, and "010" gives 8.
        const long v = std::strtol(w.c_str(), &end, 0);
        // A leftover character means the word was not wholly a number. A value too large for long
        // is clamped by strtol and so still fails the upper limit. Zero passes, as sampler units
        // need it; array lengths refuse it themselves.
        if (*end || v < 0 || v > 0xFFFF) throw ParseError(m_line, "'" + w + "' is not a count");
        return static_cast<int>(v);
    }

    float Number() {
        const std::string w = Word();
        char* end = nullptr;
        const float v = std::strtof(w.c_str(), &end);   // the C locale: the program never changes it
        // The whole word has to convert, so the GLSL spelling "1.0f" is refused here because of
        // its last letter.
        if (*end) throw ParseError(m_line, "'" + w + "' is not a number");
        return v;
    }

    // A code block: everything between the braces, kept as written.
    CodeBlock Code() {
        Expect('{');
        CodeBlock block;
        // Taken right after the brace, this is the line of the block's first character, even if
        // that character is a line break. The #line directives in the GLSL rely on it.
        block.line = m_line;
        const char* start = m_p;
        // Counts open braces, the block's own included. For "{ if (a) { b; } }" it goes 1, 2, 1,
        // 0, and the block ends at 0.
        int depth = 1;
        while (m_p < m_end) {
            if (*m_p == '\n') ++m_line;
            // Comments are stepped over so that a brace inside one does not change the depth; they
            // still end up in the block's text. The line break is left for the next turn, which
            // counts it.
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
        // Reports the line of the opening brace, since the end of the text would say little about
        // which block was left open.
        if (m_p >= m_end) throw ParseError(block.line, "unterminated block");
        // The copy stops before the closing brace, which is then consumed so that the next
        // declaration starts cleanly.
        block.text.assign(start, m_p);
        ++m_p;
        return block;
    }

    // Gives an index, or -1 when there is none. Samplers store the index because the parameter
    // list may still grow and move its elements.
    int FindParam(const std::string& name) const {
        for (std::size_t i = 0; i < m_desc->params.size(); ++i)
            if (m_desc->params[i].name == name) return static_cast<int>(i);
        return -1;
    }

    // Parameters and samplers share one set of names, since both become uniforms of the same GLSL
    // source. Function names never reach the GLSL, so they are not checked here.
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
            // The length is at least 1 when given. A texture cannot be an array, even of length 1.
            if (p.count < 1 || p.type == ParamType::Texture) throw ParseError(m_line, "bad array length");
            Expect(']');
        }
        // Sized for the whole array and zeroed first, so a short list of defaults is valid. "vec4
        // c[2] = 1, 2, 3;" gives 8 floats: 1, 2, 3 and five zeros. A texture has no components and
        // gets an empty list.
        p.initial.assign(static_cast<std::size_t>(Components(p.type) * p.count), 0.0f);
        if (Peek('=')) {
            ++m_p;
            if (p.type == ParamType::Texture) throw ParseError(m_line, "a texture has no default");
            std::size_t n = 0;
            // Values form one flat list across array elements. The comma is consumed in the loop
            // condition, where the moved pointer is non-null and so keeps the loop going.
            do {
                if (n == p.initial.size()) throw ParseError(m_line, "too many values for '" + p.name + "'");
                p.initial[n++] = Number();
            } while (Peek(',') && ++m_p);
        }
        Expect(';');
        m_desc->params.push_back(std::move(p));
    }

    // Tries the names of the kind first, then a number in C notation. For ColorWriteEnable "0x0F"
    // gives 15; for CullMode "ccw" gives D3DCULL_CCW. A number is not checked against the values
    // the state knows.
    DWORD Value(ValueKind kind) {
        const std::string w = Word();
        for (const NamedValue& v : ValueNames(kind))
            if (Same(w, v.name)) return v.value;
        char* end = nullptr;
        const unsigned long v = std::strtoul(w.c_str(), &end, 0);
        // The minus sign needs its own test because strtoul accepts it and would wrap "-1" round
        // to a huge value.
        if (*end || w[0] == '-') throw ParseError(m_line, "bad state value '" + w + "'");
        return static_cast<DWORD>(v);
    }

    // Returns null for an unknown name, and both callers turn that into an error with the line.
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
        // The index in this list becomes the texture unit in Declarations, so the list may not
        // outgrow the device's samplers.
        if (m_desc->samplers.size() == D3D_MAX_SAMPLERS) throw ParseError(m_line, "too many samplers");
        Expect('{');
        while (!Peek('}')) {
            const std::string state = Identifier("a sampler state");
            Expect('=');
            // Here the value is the name of a parameter, not a state value. It must already be
            // declared and be of texture type; if Texture is given twice, the last one stands.
            if (Same(state, "Texture")) {
                const std::string texture = Identifier("a texture parameter");
                s.texture = FindParam(texture);
                if (s.texture < 0 || m_desc->params[s.texture].type != ParamType::Texture)
                    throw ParseError(m_line, "'" + texture + "' is not a texture parameter");
            } else {
                const SamplerStateName* n = SamplerState(state);
                if (!n) throw ParseError(m_line, "unknown sampler state '" + state + "'");
                // States are kept in the order of the text, and a repeated one is stored again
                // rather than replaced.
                s.states.emplace_back(n->type, Value(n->kind));
            }
            Expect(';');
        }
        ++m_p;
        // Once this has passed, the texture of every stored sampler is a valid index into the
        // parameters.
        if (s.texture < 0) throw ParseError(m_line, "sampler '" + s.name + "' has no texture");
        m_desc->samplers.push_back(std::move(s));
    }

    void ParseFunction(bool vertex) {
        FunctionDesc f;
        f.name = Identifier("a function name");
        // The two stages keep separate lists, so a vertex and a pixel function may have the same
        // name.
        auto& list = vertex ? m_desc->vertexFunctions : m_desc->pixelFunctions;
        for (const FunctionDesc& g : list)
            if (g.name == f.name) throw ParseError(m_line, "function '" + f.name + "' is declared twice");
        const CodeBlock body = Code();
        f.body = body.text;
        f.line = body.line;
        list.push_back(std::move(f));
    }

    // Throws instead of returning -1, so what it returns is always a valid index. The kind is only
    // for the message.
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
            // The identifier is read first, so both a missing word and a wrong one give the same
            // complaint.
            if (Identifier("'pass'") != "pass") throw ParseError(m_line, "'pass' expected");
            PassDesc p;
            p.name = Identifier("a pass name");
            Expect('{');
            while (!Peek('}')) {
                const std::string state = Identifier("a pass state");
                // Stays -1 without brackets, and this is what later tells a sampler state from a
                // render state.
                int unit = -1;
                if (Peek('[')) {
                    ++m_p;
                    unit = Integer();
                    // Only the upper bound needs a test, as Integer refuses negative numbers.
                    if (unit >= static_cast<int>(D3D_MAX_SAMPLERS)) throw ParseError(m_line, "no such sampler");
                    Expect(']');
                }
                Expect('=');
                // Unlike state names, these two words must be in lower case. "Pixel" would be
                // looked up as a render state and refused.
                if (state == "vertex" || state == "pixel") {
                    const std::string f = Identifier("a function name");
                    if (state == "vertex") p.vertex = FindFunction(m_desc->vertexFunctions, f, "vertex");
                    else p.pixel = FindFunction(m_desc->pixelFunctions, f, "pixel");
                } else if (unit >= 0) {
                    // "AddressU[1] = CLAMP;" arrives with unit 1 and is stored as 1,
                    // D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP. Without the brackets the same name is
                    // searched among the render states and fails.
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
            // The pixel function is required, while a vertex index of -1 is valid and selects the
            // fixed-function vertex stage.
            if (p.pixel < 0) throw ParseError(m_line, "pass '" + p.name + "' has no pixel function");
            t.passes.push_back(std::move(p));
        }
        ++m_p;
        if (t.passes.empty()) throw ParseError(m_line, "technique '" + t.name + "' has no pass");
        // Added only when complete, so the list holds no technique without a pass.
        m_desc->techniques.push_back(std::move(t));
    }

    const char* m_p;
    const char* m_end;
    int m_line = 1;
    // Not owned; set by Parse to its local result.
    EffectDesc* m_desc = nullptr;
};

}  // namespace

// The result holds copies of all names and code, so the text may be freed once this returns.
EffectDesc ParseEffectText(const char* text, std::size_t size) { return Parser(text, size).Parse(); }

}  // namespace platform::gfx

/*
 * Builds the GLSL text of an effect's passes by joining strings, with no state kept between calls.
 * The text from Declarations is the common prefix: callers pass it as `decls` to VertexSource and
 * PixelSource, which add the inputs and outputs of their stage and wrap the function body in main.
 * Varyings are stored once, without a direction, and come out as `out` in one stage and `in` in
 * the other, so the two sides match by name.
 */
#include "platform/gfx/EffectGlsl.h"

#include "platform/gfx/ShaderDialect.h"
#include "platform/gfx/VertexLayout.h"

namespace platform::gfx {

namespace {

// Textures give an empty string, so callers must skip them first, as Declarations does.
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

// Varying declarations with `qualifier` put in front of each.
std::string Varyings(const EffectDesc& d, const char* qualifier) {
    std::string s;
    for (const CodeBlock& c : d.varyings) {
        s += "#line " + std::to_string(c.line) + "\n";
        std::size_t begin = 0;
        // Each piece up to a semicolon is one declaration; text after the last semicolon is
        // dropped. With "out", "vec3 n; vec2 uv;" becomes "out vec3 n; out vec2 uv;". The white
        // space before a declaration stays in front of the qualifier, so line breaks there still
        // count for #line.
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

// The line break after the body ends a trailing // comment, which would otherwise swallow `end` or
// the closing brace.
std::string Main(const FunctionDesc& f, const std::string& end = "") {
    return "void main() {\n#line " + std::to_string(f.line) + "\n" + f.body + "\n" + end + "}\n";
}

}  // namespace

// GLSL needs a name declared before its use, so the common code comes last and can use the macros,
// uniforms and samplers above it. A macro with a null Definition is defined as empty.
std::string Declarations(const EffectDesc& d, const std::vector<D3DXMACRO>& macros, const GlCaps& caps) {
    std::string s = GlslHeader(caps);
    for (const D3DXMACRO& m : macros)
        s += std::string("#define ") + m.Name + " " + (m.Definition ? m.Definition : "") + "\n";
    for (const ParamDesc& p : d.params) {
        if (p.type == ParamType::Texture) continue;
        s += std::string("uniform ") + GlslType(p.type) + " " + p.name;
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + std::string.
        if (p.count > 1) s.append("[").append(std::to_string(p.count)).append("]");
        s += ";\n";
    }
    // The index in d.samplers is passed as the texture unit, so reordering that list moves the
    // bindings.
    for (std::size_t i = 0; i < d.samplers.size(); ++i)
        s += SamplerDeclaration(caps, i, d.samplers[i].cube, d.samplers[i].name);
    for (const CodeBlock& c : d.common) s += "#line " + std::to_string(c.line) + "\n" + c.text + "\n";
    return s;
}

std::string VertexSource(const EffectDesc& d, const std::string& decls, const FunctionDesc& f, const GlCaps& caps) {
    std::string s = decls;
    // The production's vertex colours are D3DCOLORs.
    s += "layout(location = 0) in vec4 inPosition;\nlayout(location = 1) in vec3 inNormal;\n" +
         ColorInput(caps, 2, "vec4", "inColor0", true) + ColorInput(caps, 3, "vec4", "inColor1", true);
    for (int i = 0; i < 8; ++i)
        s += "layout(location = " + std::to_string(kAttrTexCoord0 + i) + ") in vec4 inTexCoord" + std::to_string(i) + ";\n";
    s += "layout(location = " + std::to_string(kAttrTangent) + ") in vec3 inTangent;\n";
    s += "layout(location = " + std::to_string(kAttrBinormal) + ") in vec3 inBinormal;\n";
    // These names must stay as FixedUniforms looks them up.
    s += "uniform mat4 uWorld, uView, uProjection, uWorldView, uWorldViewProj;\n";
    s += Varyings(d, "out");
    return s + Main(f, PositionFold(caps));
}

std::string PixelSource(const EffectDesc& d, const std::string& decls, const FunctionDesc& f, bool ownVertex) {
    std::string s = decls;
    // Must agree with the vertex shader this is linked to: an input that is read but that no
    // vertex output matches fails at link time.
    if (ownVertex) {
        s += Varyings(d, "in");
    } else {
        // What the fixed-function vertex stage hands on.
        s += "in vec4 vColor0;\nin vec4 vColor1;\n";
        for (int i = 0; i < 8; ++i) s += "in vec4 vTexCoord" + std::to_string(i) + ";\n";
    }
    s += "layout(location = 0) out vec4 oColor;\n";
    // Render target 1, for the pixel functions that fill it.
    if (f.body.find("oColor1") != std::string::npos) s += "layout(location = 1) out vec4 oColor1;\n";
    return s + Main(f);
}

}  // namespace platform::gfx

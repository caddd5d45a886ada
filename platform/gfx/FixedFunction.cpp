/*
 * Generates the fixed-function shaders as GLSL text from two bit-packed state keys, then compiles
 * and links them. FixedProgram asks the context's program store for a pair of keys and supplies a
 * callback that runs both generators and LinkProgram. The generators read nothing but the key and
 * the caps, so any state that changes the text must have its bits in a key. The two texts meet in
 * the varyings vColor0, vColor1 and vTex, and both keys should agree on flat shading, because
 * older GLSL versions reject differing interpolation qualifiers at link time.
 */
#include "platform/gfx/FixedFunction.h"

#include <cstdio>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/ShaderDialect.h"
#include "platform/gfx/VertexLayout.h"

namespace platform::gfx {

namespace {

// Moves the field down to bit 0 and masks it to `count` bits. For a count of 3 the mask is 7, so a
// key holding 2 << 23 gives 2 at shift 23.
unsigned Bits(std::uint64_t key, int shift, int count) {
    return static_cast<unsigned>((key >> shift) & ((1ull << count) - 1));
}

// Indexed by component count, so the 3-bit size fields of a key must stay within 0 to 4.
const char* kVecType[] = {"", "float", "vec2", "vec3", "vec4"};

// A texture coordinate of `size` components widened to vec4 the way D3D pads it.
std::string Pad(const std::string& name, unsigned size) {
    switch (size) {
        case 1: return "vec4(" + name + ", 0.0, 0.0, 1.0)";
        case 2: return "vec4(" + name + ", 0.0, 1.0)";
        case 3: return "vec4(" + name + ", 1.0)";
        case 4: return name;
        // Size 0 means the vertex lacks this set. Its input is then not declared, so the result
        // must not mention `name`.
        default: return "vec4(0.0, 0.0, 0.0, 1.0)";
    }
}

// Picks where a material colour comes from. A vertex colour counts only if the key says the vertex
// has one, since otherwise its input is not declared; a source of D3DMCS_COLOR1 without kVsDiffuse
// falls back to the material uniform.
std::string MaterialSource(unsigned source, const char* material, std::uint64_t key) {
    if (source == D3DMCS_COLOR1 && (key & kVsDiffuse)) return "inColor0";
    if (source == D3DMCS_COLOR2 && (key & kVsSpecular)) return "inColor1";
    return material;
}

std::string Arg(unsigned code) {
    std::string v;
    switch (code & D3DTA_SELECTMASK) {
        case D3DTA_TEXTURE: v = "tex"; break;
        case D3DTA_TFACTOR: v = "uTextureFactor"; break;
        case D3DTA_SPECULAR: v = "vColor1"; break;
        case D3DTA_TEMP: v = "vec4(0.0)"; break;
        case D3DTA_CONSTANT: v = "vec4(1.0)"; break;
        default: v = "vColor0"; break;   // diffuse; the current colour of stage 0 is the diffuse too
    }
    // The complement comes before the alpha replicate, and its parentheses make .aaaa apply to the
    // whole difference. Texture with both modifiers gives "(vec4(1.0) - tex).aaaa".
    if (code & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    if (code & D3DTA_ALPHAREPLICATE) v = v + ".aaaa";
    return v;
}

// Returns an expression over all four components, to which the caller appends .rgb or .a; hence
// the outer parentheses on every computed result. D3DTOP_MODULATE and operations not listed take
// the plain product at the end. For ADDSMOOTH, arguments of 0.5 and 0.5 give 0.5 + 0.5 - 0.25 =
// 0.75.
std::string Op(unsigned op, const std::string& a1, const std::string& a2) {
    switch (op) {
        case D3DTOP_SELECTARG1: return a1;
        case D3DTOP_SELECTARG2: return a2;
        case D3DTOP_MODULATE2X: return "(" + a1 + " * " + a2 + " * 2.0)";
        case D3DTOP_MODULATE4X: return "(" + a1 + " * " + a2 + " * 4.0)";
        case D3DTOP_ADD: return "(" + a1 + " + " + a2 + ")";
        case D3DTOP_ADDSIGNED: return "(" + a1 + " + " + a2 + " - 0.5)";
        case D3DTOP_ADDSIGNED2X: return "((" + a1 + " + " + a2 + " - 0.5) * 2.0)";
        case D3DTOP_SUBTRACT: return "(" + a1 + " - " + a2 + ")";
        case D3DTOP_ADDSMOOTH: return "(" + a1 + " + " + a2 + " - " + a1 + " * " + a2 + ")";
        default: return "(" + a1 + " * " + a2 + ")";
    }
}

// The condition refers to the local `a` that FixedPixelSource declares. Both sides are whole
// numbers from 0 to 255 held as floats, so == and != compare exactly.
const char* Compare(unsigned func) {
    switch (func) {
        case D3DCMP_NEVER: return "false";
        case D3DCMP_LESS: return "a < uAlphaRef";
        case D3DCMP_EQUAL: return "a == uAlphaRef";
        case D3DCMP_LESSEQUAL: return "a <= uAlphaRef";
        case D3DCMP_GREATER: return "a > uAlphaRef";
        case D3DCMP_NOTEQUAL: return "a != uAlphaRef";
        case D3DCMP_GREATEREQUAL: return "a >= uAlphaRef";
        default: return "true";
    }
}

// Returns a shader object that the caller must delete, or 0 after writing the log and the full
// source to stderr.
GLuint Compile(GLenum type, const std::string& source) {
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "gfx: shader does not compile:\n%s\n%s\n", log, source.c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

std::string FixedVertexSource(std::uint64_t key, const GlCaps& caps) {
    const bool all = key & kVsAllOutputs;
    // Effect pixel functions declare their colour inputs without `flat`, so the variant made for
    // them ignores kVsFlat.
    const bool flat = (key & kVsFlat) && !all;
    const char* q = flat ? "flat " : "";
    std::string s = GlslHeader(caps);
    s += "layout(location = 0) in vec3 inPosition;\n";
    if (key & kVsNormal) s += "layout(location = 1) in vec3 inNormal;\n";
    if (key & kVsDiffuse) s += ColorInput(caps, 2, "vec4", "inColor0", key & kVsDiffuseBgra);
    if (key & kVsSpecular) s += ColorInput(caps, 3, "vec4", "inColor1", key & kVsSpecularBgra);
    unsigned sizes[8];
    for (unsigned i = 0; i < 8; ++i) {
        // Set i has its size at bit 20 + 3i. Set 7 ends at bit 43, directly below kVsDiffuseBgra,
        // so wider fields would run into the colour bits.
        sizes[i] = Bits(key, kVsTexSizeShift + 3 * static_cast<int>(i), 3);
        if (sizes[i])
            s += "layout(location = " + std::to_string(kAttrTexCoord0 + i) + ") in " + kVecType[sizes[i]] +
                 " inTexCoord" + std::to_string(i) + ";\n";
    }
    s += std::string(q) + "out vec4 vColor0;\n" + q + "out vec4 vColor1;\n";
    if (all)
        for (unsigned i = 0; i < 8; ++i) s += "out vec4 vTexCoord" + std::to_string(i) + ";\n";
    else
        s += "out vec4 vTex;\n";
    s += "uniform mat4 uWorldViewProj;\n";
    // Lighting needs a normal. A key with kVsLighting but no kVsNormal takes the unlit branch,
    // which passes the vertex colours through.
    const bool lit = (key & kVsLighting) && (key & kVsNormal);
    if (lit) {
        s += "uniform mat4 uWorldView;\nuniform mat3 uNormalMatrix;\n"
             "uniform vec4 uMaterialDiffuse, uMaterialAmbient, uMaterialSpecular, uMaterialEmissive;\n"
             "uniform float uMaterialPower;\nuniform vec4 uAmbient;\nuniform int uLightCount;\n"
             "uniform vec3 uLightDirection[8];\n"
             "uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];\n";
    }
    s += "void main() {\n    gl_Position = uWorldViewProj * vec4(inPosition, 1.0);\n";
    if (lit) {
        const bool spec = key & kVsSpecularLight;
        s += "    vec3 n = uNormalMatrix * inNormal;\n";
        if (key & kVsNormalize) s += "    n = normalize(n);\n";
        s += "    vec4 md = " + MaterialSource(Bits(key, kVsDiffuseSourceShift, 2), "uMaterialDiffuse", key) + ";\n";
        s += "    vec4 ma = " + MaterialSource(Bits(key, kVsAmbientSourceShift, 2), "uMaterialAmbient", key) + ";\n";
        s += "    vec4 ms = " + MaterialSource(Bits(key, kVsSpecularSourceShift, 2), "uMaterialSpecular", key) + ";\n";
        s += "    vec4 me = " + MaterialSource(Bits(key, kVsEmissiveSourceShift, 2), "uMaterialEmissive", key) + ";\n";
        s += "    vec3 c = me.rgb + ma.rgb * uAmbient.rgb;\n    vec3 sp = vec3(0.0);\n";
        // The eye is at the origin of view space, so the negated, normalised position points from
        // the vertex to the viewer.
        if (spec) s += "    vec3 v = -normalize((uWorldView * vec4(inPosition, 1.0)).xyz);\n";
        // The ambient part of a light is added even on surfaces turned away from it; diffuse and
        // specular need d > 0. uLightDirection already points toward the light, so the dot product
        // needs no minus sign.
        s += "    for (int i = 0; i < uLightCount; ++i) {\n"
             "        vec3 l = uLightDirection[i];\n"
             "        float d = dot(n, l);\n"
             "        c += ma.rgb * uLightAmbient[i].rgb;\n"
             "        if (d > 0.0) {\n"
             "            c += md.rgb * uLightDiffuse[i].rgb * d;\n";
        // Specular uses the half vector between light and viewer. The test on the power also keeps
        // pow away from a zero base with a zero exponent, which GLSL leaves undefined.
        if (spec)
            s += "            float h = max(dot(n, normalize(l + v)), 0.0);\n"
                 "            if (uMaterialPower > 0.0) sp += ms.rgb * uLightSpecular[i].rgb * pow(h, uMaterialPower);\n";
        s += "        }\n    }\n";
        // Clamped per vertex, before interpolation: a sum of 1.6 leaves as 1.0. Alpha comes from
        // the diffuse source alone and takes no part in the lighting.
        s += "    vColor0 = vec4(clamp(c, 0.0, 1.0), clamp(md.a, 0.0, 1.0));\n";
        s += "    vColor1 = vec4(clamp(sp, 0.0, 1.0), clamp(ms.a, 0.0, 1.0));\n";
    } else {
        s += std::string("    vColor0 = ") + ((key & kVsDiffuse) ? "inColor0" : "vec4(1.0)") + ";\n";
        s += std::string("    vColor1 = ") + ((key & kVsSpecular) ? "inColor1" : "vec4(0.0)") + ";\n";
    }
    if (all) {
        for (unsigned i = 0; i < 8; ++i)
            s += "    vTexCoord" + std::to_string(i) + " = " + Pad("inTexCoord" + std::to_string(i), sizes[i]) + ";\n";
    } else {
        // Only the set that stage 0 reads is passed on. If the vertex lacks that set, sizes[set]
        // is 0 and Pad supplies a constant.
        const unsigned set = Bits(key, kVsTexSetShift, 3);
        s += "    vTex = " + Pad("inTexCoord" + std::to_string(set), sizes[set]) + ";\n";
    }
    s += PositionFold(caps) + "}\n";
    return s;
}

// Pairs with FixedVertexSource without kVsAllOutputs, the variant that writes vTex.
std::string FixedPixelSource(std::uint64_t key, const GlCaps& caps) {
    const char* q = (key & kPsFlat) ? "flat " : "";
    const unsigned texture = Bits(key, kPsTextureShift, 2);
    std::string s = GlslHeader(caps);
    s += std::string(q) + "in vec4 vColor0;\n" + q + "in vec4 vColor1;\nin vec4 vTex;\n";
    if (texture) s += SamplerDeclaration(caps, 0, texture == 2, "uTexture0");
    s += "uniform vec4 uTextureFactor;\nuniform float uAlphaRef;\nlayout(location = 0) out vec4 oColor;\n";
    s += "void main() {\n";
    s += texture == 1 ? "    vec4 tex = texture(uTexture0, vTex.xy);\n"
         : texture == 2 ? "    vec4 tex = texture(uTexture0, vTex.xyz);\n"
                        : "    vec4 tex = vec4(1.0);\n";   // no texture reads as white
    const unsigned colorOp = Bits(key, kPsColorOpShift, 4), alphaOp = Bits(key, kPsAlphaOpShift, 4);
    // A disabled colour operation switches the whole stage off, so the alpha operation is not
    // looked at either and the diffuse colour passes through.
    if (colorOp == D3DTOP_DISABLE) {
        s += "    vec4 r = vColor0;\n";
    } else {
        s += "    vec4 r;\n";
        // With MODULATE, texture and diffuse as arguments, this line becomes "r.rgb = (tex *
        // vColor0).rgb".
        s += "    r.rgb = " + Op(colorOp, Arg(Bits(key, kPsColorArg1Shift, 6)), Arg(Bits(key, kPsColorArg2Shift, 6))) + ".rgb;\n";
        s += alphaOp == D3DTOP_DISABLE
                 ? "    r.a = vColor0.a;\n"
                 : "    r.a = " + Op(alphaOp, Arg(Bits(key, kPsAlphaArg1Shift, 6)), Arg(Bits(key, kPsAlphaArg2Shift, 6))) + ".a;\n";
    }
    // No clamp of the result: targets are fixed-point, and GL clamps what reaches them and the blender.
    if (key & kPsSpecularAdd) s += "    r.rgb += vColor1.rgb;\n";
    if (key & kPsAlphaTest) {
        // Alpha is rounded to the 0 to 255 scale of uAlphaRef: 0.5 becomes floor(127.5 + 0.5) =
        // 128. Without the rounding, the equality tests would hardly ever match.
        s += "    float a = floor(clamp(r.a, 0.0, 1.0) * 255.0 + 0.5);\n";
        s += std::string("    if (!(") + Compare(Bits(key, kPsAlphaFuncShift, 4)) + ")) discard;\n";
    }
    s += "    oColor = r;\n}\n";
    return s;
}

GLuint LinkProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource);
    // The fragment shader is not compiled when the vertex shader failed, so only a vertex shader
    // can be left to delete below.
    const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragmentSource) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Detached, the shader objects really go: an attached one would keep its compiled code alive.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "gfx: program does not link:\n%s\n", log);
        glDeleteProgram(program);
        // GL may hand out a deleted program's name again, so the context is told that this one is
        // gone.
        if (GlContext* c = GlContext::Get()) c->ProgramDeleted(program);
        return 0;
    }
    // Where the GLSL cannot state sampler units itself, they are set from here. This has to follow
    // a successful link, since a program has no uniform locations before it.
    if (!Caps().samplerBinding) BindSamplerUnits(program, SamplersInUnitOrder(fragmentSource));
    return program;
}

// Needs an existing context, as the result of Get is used unchecked. The callback does the costly
// work of generating, compiling and linking.
GLuint FixedProgram(std::uint64_t vsKey, std::uint64_t psKey) {
    return GlContext::Get()->Programs().Fixed(vsKey, psKey, [&] {
        return LinkProgram(FixedVertexSource(vsKey), FixedPixelSource(psKey));
    });
}

}  // namespace platform::gfx

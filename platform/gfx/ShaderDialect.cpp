/*
 * Writes the pieces of GLSL that differ between GL paths, and sets sampler units after linking
 * where the text cannot. The header has to open the source, since GLSL wants the version first.
 * Without layout(binding), the order of the declarations is the record of the units:
 * SamplersInUnitOrder reads it back and BindSamplerUnits applies it.
 */
#include "platform/gfx/ShaderDialect.h"

#include "platform/gfx/GlCompat.h"

namespace platform::gfx {

std::string GlslHeader(const GlCaps& caps) {
    switch (caps.path) {
        case GlPath::Gl33: return "#version 330 core\n";
        case GlPath::Es3:
            return "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                   "precision highp sampler2D;\nprecision highp samplerCube;\n";
        default: return "#version 450 core\n";
    }
}

// Without layout(binding) `unit` is dropped, so callers must declare samplers from unit 0 up
// without gaps.
std::string SamplerDeclaration(const GlCaps& caps, std::size_t unit, bool cube, const std::string& name) {
    const std::string declaration = std::string("uniform ") + (cube ? "samplerCube " : "sampler2D ") + name + ";\n";
    if (!caps.samplerBinding) return declaration;
    return "layout(binding = " + std::to_string(unit) + ") " + declaration;
}

std::string ColorInput(const GlCaps& caps, int location, const char* type, const std::string& name, bool bgra) {
    const std::string at = "layout(location = " + std::to_string(location) + ") in " + type + " ";
    if (!bgra || caps.bgra) return at + name + ";\n";
    // The macro lets shader bodies use `name` unchanged. A D3DCOLOR lies in memory as blue, green,
    // red, alpha, and the swizzle puts red first again.
    return at + name + "Stored;\n#define " + name + " (" + name + "Stored.bgra)\n";
}

std::string PositionFold(const GlCaps& caps) {
    if (caps.clipControl) return "";
    // With w = 1, a depth of 0 becomes -1 and a depth of 1 stays 1.
    return "    gl_Position = vec4(gl_Position.x, -gl_Position.y, 2.0 * gl_Position.z - gl_Position.w, gl_Position.w);\n";
}

std::vector<std::string> SamplersInUnitOrder(const std::string& source) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while ((at = source.find("uniform sampler", at)) != std::string::npos) {
        // Skipping the 8 characters of "uniform " makes the next space the one after the type:
        // "uniform sampler2D source;" yields "source".
        const std::size_t name = source.find(' ', at + 8);
        const std::size_t end = name == std::string::npos ? name : source.find(';', name);
        if (end == std::string::npos) break;
        names.push_back(source.substr(name + 1, end - name - 1));
        at = end;
    }
    return names;
}

void BindSamplerUnits(GLuint program, const std::vector<std::string>& samplers) {
    for (std::size_t unit = 0; unit < samplers.size(); ++unit) {
        const GLint location = glGetUniformLocation(program, samplers[unit].c_str());
        // A sampler the linker dropped has location -1; it is passed over but still counts as a
        // unit, so those after it keep theirs.
        if (location >= 0) ProgramUniform1i(program, location, static_cast<GLint>(unit));
    }
}

}  // namespace platform::gfx

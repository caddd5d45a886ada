/*
 * Compiles shaders and links programs on first request and answers repeats from maps, so a hit
 * makes no GL call. Failures are kept like successes, as name 0 with a log that is not empty, and
 * are not tried again. A shader name from Shader is what Link takes, and Link in turn searches the
 * shader map to give the fragment shader's samplers their units. References handed out stay good
 * as the maps grow, since both are node based and nothing is erased from them.
 */
#include "platform/gfx/ProgramCache.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/ShaderDialect.h"

namespace platform::gfx {

// The text alone is the key; the type matters only when a text is compiled for the first time.
const CompiledShader& ProgramCache::Shader(GLenum type, const std::string& source) {
    auto it = m_shaders.find(source);
    if (it != m_shaders.end()) return it->second;
    CompiledShader c;
    c.shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(c.shader, 1, &text, nullptr);
    glCompileShader(c.shader);
    GLint ok = 0, length = 0;
    glGetShaderiv(c.shader, GL_COMPILE_STATUS, &ok);
    glGetShaderiv(c.shader, GL_INFO_LOG_LENGTH, &length);
    if (!ok) {
        // GL's length counts the closing zero: a length of 10 leaves 9 characters after the cut at
        // strlen. At least one byte is kept so that the search for the zero has something to read.
        c.log.resize(static_cast<std::size_t>(std::max(length, 1)));
        glGetShaderInfoLog(c.shader, length, nullptr, c.log.data());
        c.log.resize(std::strlen(c.log.c_str()));
        if (c.log.empty()) c.log = "the shader does not compile";
        glDeleteShader(c.shader);
        c.shader = 0;
    }
    if (c.shader && type == GL_FRAGMENT_SHADER && !Caps().samplerBinding) c.samplers = SamplersInUnitOrder(source);
    return m_shaders.emplace(source, std::move(c)).first->second;
}

const LinkedProgram& ProgramCache::Link(GLuint vertexShader, GLuint fragmentShader) {
    auto it = m_linked.find({vertexShader, fragmentShader});
    if (it != m_linked.end()) return it->second;
    LinkedProgram l;
    l.program = glCreateProgram();
    glAttachShader(l.program, vertexShader);
    glAttachShader(l.program, fragmentShader);
    glLinkProgram(l.program);
    glDetachShader(l.program, vertexShader);
    glDetachShader(l.program, fragmentShader);
    GLint ok = 0, length = 0;
    glGetProgramiv(l.program, GL_LINK_STATUS, &ok);
    glGetProgramiv(l.program, GL_INFO_LOG_LENGTH, &length);
    if (!ok) {
        l.log.resize(static_cast<std::size_t>(std::max(length, 1)));
        glGetProgramInfoLog(l.program, length, nullptr, l.log.data());
        l.log.resize(std::strlen(l.log.c_str()));
        if (l.log.empty()) l.log = "the program does not link";
        glDeleteProgram(l.program);
        // The name may come back from GL for another program, so whoever remembers things by
        // program name must hear of it.
        m_deleted(l.program);
        l.program = 0;
    } else if (!Caps().samplerBinding) {
        // Only the shader's name is known here, so the map is walked to find its sampler list;
        // this costs time only at a link.
        for (const auto& [source, shader] : m_shaders)
            if (shader.shader == fragmentShader) BindSamplerUnits(l.program, shader.samplers);
    }
    return m_linked.emplace(std::make_pair(vertexShader, fragmentShader), std::move(l)).first->second;
}

GLuint ProgramCache::Fixed(std::uint64_t vsKey, std::uint64_t psKey, const std::function<GLuint()>& link) {
    const auto k = std::make_pair(vsKey, psKey);
    auto it = m_fixed.find(k);
    if (it != m_fixed.end()) return it->second;
    // The result is stored even when it is 0, so a pair that does not link calls `link` once.
    const GLuint p = link();
    m_fixed.emplace(k, p);
    return p;
}

}  // namespace platform::gfx

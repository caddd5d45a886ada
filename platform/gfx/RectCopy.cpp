/*
 * Copies texels by drawing one oversized triangle whose fragments fetch from the source at their
 * own window position plus a fixed offset. The caller binds the target framebuffer first. The
 * first Draw gets the program from the ProgramCache and makes a vertex array; a failure is
 * remembered, and later calls then return false at once.
 */
#include "platform/gfx/RectCopy.h"

#include <string>

#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/GlState.h"
#include "platform/gfx/ProgramCache.h"
#include "platform/gfx/ShaderDialect.h"

namespace platform::gfx {

namespace {

// One triangle over the whole viewport; the window position picks the texel, so the rows' order and the
// depth range do not matter.
const char* const kVertexBody =
    "void main() {\n"
    "    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
    "    gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
// The sampler `source` is declared in front of this text by SamplerDeclaration. gl_FragCoord lies
// at pixel centres, so 10.5 is cut to texel 10.
const char* const kPixelBody =
    "uniform ivec2 offset;\n"
    "layout(location = 0) out vec4 color;\n"
    "void main() { color = texelFetch(source, ivec2(gl_FragCoord.xy) + offset, 0); }\n";

}  // namespace

RectCopy::~RectCopy() {
    // Only the vertex array is deleted, its name captured by value; the program belongs to the
    // ProgramCache.
    if (m_vertexArray) DeleteGl([vao = m_vertexArray] {
        glDeleteVertexArrays(1, &vao);
        GlContext::Get()->State().VertexArrayDeleted(vao);
    });
}

bool RectCopy::Draw(GlState& gl, ProgramCache& programs, GLuint texture, GLint sx, GLint sy, GLint dx, GLint dy,
                    GLsizei width, GLsizei height) {
    if (m_failed) return false;
    if (!m_program) {
        const GlCaps& caps = Caps();
        const std::string header = GlslHeader(caps);
        const CompiledShader& vs = programs.Shader(GL_VERTEX_SHADER, header + kVertexBody);
        const CompiledShader& ps =
            programs.Shader(GL_FRAGMENT_SHADER, header + SamplerDeclaration(caps, 0, false, "source") + kPixelBody);
        const LinkedProgram& linked =
            vs.shader && ps.shader ? programs.Link(vs.shader, ps.shader) : LinkedProgram{};
        if (!linked.program) {
            m_failed = true;
            return false;
        }
        m_program = linked.program;
        // The list is empty where the source itself binds its samplers, and the call then does
        // nothing.
        BindSamplerUnits(m_program, ps.samplers);
        m_offset = glGetUniformLocation(m_program, "offset");
        glGenVertexArrays(1, &m_vertexArray);
    }
    gl.Blend(false, GL_ONE, GL_ZERO, GL_FUNC_ADD);
    gl.Depth(false, GL_ALWAYS, false);
    gl.Cull(false, GL_CCW);
    gl.ColorMask(0xF);
    gl.Wireframe(false);
    gl.Scissor(false);
    // With the scissor off, the viewport alone keeps the triangle inside the target rectangle.
    gl.Viewport(dx, dy, width, height, 0.0f, 1.0f);
    gl.Program(m_program);
    gl.VertexArray(m_vertexArray);
    gl.Texture(0, texture);
    gl.Sampler(0, 0);
    // With sx = 100 and dx = 10 the offset is 90, so the fragment in column 10 reads texel 100.
    glUniform2i(m_offset, sx - dx, sy - dy);
    // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), which covers the whole clip
    // square.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return true;
}

}  // namespace platform::gfx

// What GL holds right now, so the device sets each piece of state only when it changes.
// One cache per GL context; anything that touches GL behind its back calls Invalidate(), and every GL
// object that is deleted reports it here, since GL hands a freed name to the next object it makes.
#pragma once
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <unordered_map>

#include "platform/gfx/VertexLayout.h"

namespace platform::gfx {

class GlState {
public:
    static constexpr int kUnits = 16;

    void Invalidate();

    void Blend(bool enable, GLenum src, GLenum dst, GLenum op);
    void Depth(bool test, GLenum func, bool write);
    void Cull(bool enable, GLenum frontFace);   // back faces are culled; frontFace says which winding is front
    // bit 0 red … bit 3 alpha, for every draw buffer; with `secondOff` draw buffer 1 is written not at all
    // (Caps().colorMaskIndexed).
    void ColorMask(std::uint8_t rgba, bool secondOff = false);
    void Viewport(GLint x, GLint y, GLsizei w, GLsizei h, float minZ, float maxZ);
    void Scissor(bool enable, GLint x = 0, GLint y = 0, GLsizei w = 0, GLsizei h = 0);
    void DrawFramebuffer(GLuint fbo);
    void Program(GLuint program);
    void VertexArray(GLuint vao);
    // Binding 0 and the element buffer of a vertex array object.
    void VertexBuffer(GLuint vao, GLuint buffer, GLintptr offset, GLsizei stride);
    void ElementBuffer(GLuint vao, GLuint buffer);
    // Binds a new buffer as the current array's element buffer once, which gives it its kind for good where
    // buffers have one (WebGL: a buffer first bound elsewhere, the copy bindings included, can never hold
    // indices). The cache holds it as that array's element buffer from then on.
    void TypeAsElements(GLuint buffer);
    void Texture(int unit, GLuint texture);
    // Without direct state access: the target a texture name was made for, and the attributes a vertex
    // array object reads from its buffer (set up again whenever the buffer or its offset changes).
    void TextureMade(GLuint texture, GLenum target) { m_targets[texture] = target; }
    void VertexArrayMade(GLuint vao, const AttributeList& attributes) { m_arrays[vao].attributes = attributes; }
    // Binds `texture` on the unit kept for edits and makes that unit active; returns its target.
    GLenum BindForEdit(GLuint texture);
    void Sampler(int unit, GLuint sampler);
    // Called once an object is deleted: GL has unbound it, and may hand its name to a new object, which
    // must then be bound for real.
    void TextureDeleted(GLuint texture);
    void FramebufferDeleted(GLuint fbo);
    void BufferDeleted(GLuint buffer);
    void ProgramDeleted(GLuint program);
    void VertexArrayDeleted(GLuint vao);
    void SamplerDeleted(GLuint sampler);
    void FlatFirstVertex(bool first);
    void Wireframe(bool on);

    GLuint CurrentProgram() const { return m_program; }
    GLuint CurrentTexture(int unit) const { return m_textures[unit]; }
    GLuint CurrentDrawFramebuffer() const { return m_drawFbo; }
    GLuint CurrentVertexArray() const { return m_vao; }
    GLuint CurrentSampler(int unit) const { return m_samplers[unit]; }

private:
    static constexpr GLuint kUnknown = 0xFFFFFFFFu;
    struct ArrayBindings {
        GLuint buffer = kUnknown;
        GLintptr offset = -1;
        GLsizei stride = -1;
        GLuint elements = kUnknown;
        AttributeList attributes;   // without separate vertex formats
    };
    int m_blend = -1;
    GLenum m_src = 0, m_dst = 0, m_op = 0;
    int m_depthTest = -1, m_depthWrite = -1;
    GLenum m_depthFunc = 0;
    int m_cull = -1;
    GLenum m_frontFace = 0;
    int m_colorMask = -1;
    GLint m_vp[4] = {-1, -1, -1, -1};
    float m_range[2] = {-1, -1};
    int m_scissor = -1;
    GLint m_sc[4] = {-1, -1, -1, -1};
    GLuint m_drawFbo = kUnknown;
    GLuint m_program = kUnknown;
    GLuint m_vao = kUnknown;
    int m_provoking = -1;
    int m_wire = -1;
    std::array<GLuint, kUnits> m_textures{};
    std::array<GLuint, kUnits> m_samplers{};
    std::unordered_map<GLuint, ArrayBindings> m_arrays;   // by vertex array object
    std::array<GLenum, kUnits> m_unitTargets{};            // without direct state access: what each unit holds
    int m_activeUnit = -1;
    std::unordered_map<GLuint, GLenum> m_targets;          // by texture, without direct state access
};

}  // namespace platform::gfx

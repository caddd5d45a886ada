// Copies a rectangle of a texture's first level into the bound framebuffer, texel for texel, by drawing.
// A blit between framebuffers makes llvmpipe finish every queued draw and copy on the calling thread; a
// draw is queued like any other and filled by the driver's threads. The source must hold 8-bit RGBA
// texels without a swizzle, and the target must be 8-bit RGBA: then the copy is the bytes a blit copies.
#pragma once
#include <epoxy/gl.h>

namespace platform::gfx {

class GlState;
class ProgramCache;

class RectCopy {
public:
    RectCopy() = default;
    ~RectCopy();
    RectCopy(const RectCopy&) = delete;
    RectCopy& operator=(const RectCopy&) = delete;

    // Draws `texture`'s texels from (sx, sy) on into the bound framebuffer's rectangle at (dx, dy), width
    // by height, in storage rows. Leaves no blending, depth test, culling, scissor or colour mask in
    // force, texture unit 0 holding `texture` with no sampler, and its own program and vertex array
    // bound (all through `gl`). False if its program cannot be had: nothing is drawn.
    bool Draw(GlState& gl, ProgramCache& programs, GLuint texture, GLint sx, GLint sy, GLint dx, GLint dy,
              GLsizei width, GLsizei height);

private:
    GLuint m_program = 0;
    GLint m_offset = -1;      // the uniform: source minus target position
    GLuint m_vertexArray = 0; // none of its attributes is used: the vertex stage makes its own positions
    bool m_failed = false;
};

}  // namespace platform::gfx

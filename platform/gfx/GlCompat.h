// The GL operations whose 4.5 form (direct state access, glProgramUniform, glClearTexImage, …) is not in
// every path's version, each written once: the 4.5 call where GlCaps says it is there, else the bind-to-edit
// form through the context's state cache, so the cache always knows what GL holds. Edits bind textures on
// the last unit and framebuffers on the read binding, which nothing keeps bound between operations.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>

namespace platform::gfx {

GLuint NewBuffer();
// A buffer for indices: without direct state access it is bound as indices before anything else.
GLuint NewElementBuffer();
void BufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum usage);   // resizable storage
void BufferStorage(GLuint buffer, GLsizeiptr size);                                  // fixed size, updated
void BufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
void InvalidateBuffer(GLuint buffer, GLsizeiptr size, GLenum usage);

// A buffer's first `size` bytes mapped for reading (null on failure) and let go; it stays mapped between.
const void* MapBufferForRead(GLuint buffer, GLsizeiptr size);
bool UnmapBuffer(GLuint buffer);
// Waits at most `timeoutNs` for `fence`, flushing first; true once it is signalled. Where a wait may not
// block, it polls with a timeout of 0 until then.
bool WaitFence(GLsync fence, GLuint64 timeoutNs);

GLuint NewTexture(GLenum target);
void TextureSwizzle(GLuint texture, const GLint swizzle[4]);   // nothing where swizzles are not relied on
void TextureStorage(GLuint texture, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height,
                    GLenum format, GLenum type);
// Level `level` of face `face` (0 for a 2D texture).
void TextureSubImage(GLuint texture, bool cube, GLint level, GLint face, GLsizei width, GLsizei height, GLenum format,
                     GLenum type, const void* data);
void GenerateMipmap(GLuint texture);
// Every texel of a colour-renderable level to transparent black.
void ClearTextureLevel(GLuint texture, GLint level, GLint face);
// Reads a level back in `format`/`type` (GL_RGBA/GL_UNSIGNED_BYTE where BGRA is not relied on).
void ReadTextureLevel(GLuint texture, GLint level, GLint face, GLsizei width, GLsizei height, GLenum format,
                      GLenum type, GLsizei size, void* out);

GLuint NewFramebuffer();
GLuint NewRenderbuffer(GLenum internalFormat, GLsizei width, GLsizei height);
void FramebufferRenderbuffer(GLuint fbo, GLenum attachment, GLuint renderbuffer);
// `face` < 0: a 2D texture; else that face of a cube map.
void FramebufferTexture(GLuint fbo, GLenum attachment, GLuint texture, GLint level, GLint face);
void FramebufferDrawBuffers(GLuint fbo, GLsizei count, const GLenum* buffers);
void FramebufferReadBuffer(GLuint fbo, GLenum buffer);
GLenum FramebufferStatus(GLuint fbo);
void BlitFramebuffer(GLuint read, GLuint draw, GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0,
                     GLint dx1, GLint dy1, GLbitfield mask, GLenum filter);

GLuint NewSampler();

// Uniforms of `program`, which becomes the current one where glProgramUniform is not relied on.
void ProgramUniform1i(GLuint program, GLint location, GLint v);
void ProgramUniform1f(GLuint program, GLint location, GLfloat v);
void ProgramUniform4f(GLuint program, GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void ProgramUniform1fv(GLuint program, GLint location, GLsizei count, const GLfloat* v);
void ProgramUniform2fv(GLuint program, GLint location, GLsizei count, const GLfloat* v);
void ProgramUniform3fv(GLuint program, GLint location, GLsizei count, const GLfloat* v);
void ProgramUniform4fv(GLuint program, GLint location, GLsizei count, const GLfloat* v);
void ProgramUniformMatrix3fv(GLuint program, GLint location, GLsizei count, GLboolean transpose, const GLfloat* v);
void ProgramUniformMatrix4fv(GLuint program, GLint location, GLsizei count, GLboolean transpose, const GLfloat* v);

// Swaps red and blue of `count` 4-byte texels in place: BGRA ⇄ RGBA.
void SwapRedBlue(std::uint8_t* texels, std::size_t count);

}  // namespace platform::gfx

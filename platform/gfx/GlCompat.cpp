/*
 * Performs each GL edit on the object's name when Caps().dsa is set, and otherwise binds the
 * object first and uses the older call. In the bound form, textures go through the state cache,
 * whose BindForEdit returns the target the next call needs, while buffers use the copy-write
 * binding and framebuffer attachments the read binding. Changes of program or draw framebuffer
 * also go through the cache, but clears and readbacks bind directly and put back what they
 * displaced. The cache belongs to the current context, so a context must exist, and its caps must
 * be set, before these calls.
 */
#include "platform/gfx/GlCompat.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlContext.h"

namespace platform::gfx {

namespace {

GlState& State() { return GlContext::Get()->State(); }

// Buffers are edited on the copy-write binding: no vertex array or draw depends on it.
void BindBufferForEdit(GLuint buffer) { glBindBuffer(GL_COPY_WRITE_BUFFER, buffer); }

// GL numbers the six cube faces consecutively from positive X, so face 3 gives
// GL_TEXTURE_CUBE_MAP_NEGATIVE_Y. For other targets the face is ignored.
GLenum ImageTarget(GLenum target, GLint face) {
    return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : target;
}

// A framebuffer of the context's own for clears and reads of texture levels, on the read binding.
GLuint ScratchFramebuffer() {
    // Made on first use and then reused, so a context must be current by then. Clears and reads
    // can share it because each detaches its texture when done.
    static GLuint fbo = 0;
    if (!fbo) glGenFramebuffers(1, &fbo);
    return fbo;
}

// Leaves the scratch framebuffer on the read binding with the level as its colour source;
// DetachRead must follow once the pixels are read.
void AttachForRead(GLuint texture, GLint level, GLint face) {
    const GLenum target = State().BindForEdit(texture);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ScratchFramebuffer());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, ImageTarget(target, face), texture, level);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// A deleted texture lives on while an unbound framebuffer still refers to it, so the attachment is
// dropped rather than left until the next read.
void DetachRead() {
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// glUniform* writes to whichever program is current, so `program` is made current first and stays
// so afterwards. Going through the cache lets the next request for another program be recognised
// as a change.
template <typename Set>
void InProgram(GLuint program, Set set) {
    State().Program(program);
    set();
}

}  // namespace

// glGenBuffers only reserves a name; the first bind, made by the edit functions below, turns it
// into a buffer. glCreateBuffers needs no such step.
GLuint NewBuffer() {
    GLuint b = 0;
    Caps().dsa ? glCreateBuffers(1, &b) : glGenBuffers(1, &b);
    return b;
}

GLuint NewElementBuffer() {
    if (Caps().dsa) return NewBuffer();
    GLuint b = 0;
    glGenBuffers(1, &b);
    // WebGL decides from a buffer's first binding whether it may hold indices, so this has to come
    // before BufferData or BufferSubData puts it on the copy-write binding.
    State().TypeAsElements(b);
    return b;
}

void BufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum usage) {
    if (Caps().dsa) return glNamedBufferData(buffer, size, data, usage);
    BindBufferForEdit(buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, size, data, usage);
}

// With direct state access the storage is immutable: BufferSubData may update it, but BufferData
// cannot resize it, and MapBufferForRead does not work on it because no read-map bit is given. A
// buffer that needs either should get its storage from BufferData.
void BufferStorage(GLuint buffer, GLsizeiptr size) {
    if (Caps().dsa) return glNamedBufferStorage(buffer, size, nullptr, GL_DYNAMIC_STORAGE_BIT);
    BindBufferForEdit(buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
}

void BufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data) {
    if (Caps().dsa) return glNamedBufferSubData(buffer, offset, size, data);
    BindBufferForEdit(buffer);
    glBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, data);
}

// The contents are undefined afterwards on both branches. `size` and `usage` matter only to the
// fallback, which allocates anew, so they must be the buffer's own or its size changes there.
void InvalidateBuffer(GLuint buffer, GLsizeiptr size, GLenum usage) {
    if (Caps().dsa) return glInvalidateBufferData(buffer);
    BufferData(buffer, size, nullptr, usage);   // orphans the old storage just as well
}

// The mapping belongs to the buffer and not to the binding, so other buffers may be edited before
// UnmapBuffer binds this one again. `size` must be above zero and within the buffer.
const void* MapBufferForRead(GLuint buffer, GLsizeiptr size) {
    if (Caps().dsa) return glMapNamedBufferRange(buffer, 0, size, GL_MAP_READ_BIT);
    BindBufferForEdit(buffer);
    return glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, size, GL_MAP_READ_BIT);
}

// False can mean that the contents were lost while mapped, in which case the data read through the
// pointer is not to be relied on.
bool UnmapBuffer(GLuint buffer) {
    if (Caps().dsa) return glUnmapNamedBuffer(buffer) == GL_TRUE;
    BindBufferForEdit(buffer);
    return glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_TRUE;
}

bool WaitFence(GLsync fence, GLuint64 timeoutNs) {
    const auto done = [](GLenum w) { return w == GL_ALREADY_SIGNALED || w == GL_CONDITION_SATISFIED; };
    if (Caps().blockingWait) return done(glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, timeoutNs));
    // This first poll carries the flush, without which the fence might never reach the GPU; the
    // polls in the loop need no further flush.
    GLenum waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    // The cap of 10^12 ns (1000 seconds) keeps a huge unsigned timeout, such as
    // GL_TIMEOUT_IGNORED, from turning negative in the signed clock arithmetic and ending the wait
    // at once.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::nanoseconds(
                                                               std::min<GLuint64>(timeoutNs, 1'000'000'000'000ull));
    // Only an expired poll is repeated. GL_WAIT_FAILED leaves the loop immediately and is reported
    // as false, the same as running out of time.
    while (waited == GL_TIMEOUT_EXPIRED && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        waited = glClientWaitSync(fence, 0, 0);
    }
    return done(waited);
}

GLuint NewTexture(GLenum target) {
    GLuint t = 0;
    if (Caps().dsa) {
        glCreateTextures(target, 1, &t);
        return t;
    }
    glGenTextures(1, &t);
    // BindForEdit is given the name alone, so the target must be recorded before it is called.
    State().TextureMade(t, target);
    State().BindForEdit(t);   // the name becomes a texture of its target
    return t;
}

void TextureSwizzle(GLuint texture, const GLint swizzle[4]) {
    if (Caps().dsa) return glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    if (!Caps().bgra) return;   // the texels are converted on upload instead
    glTexParameteriv(State().BindForEdit(texture), GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

// `format` and `type` serve only the last fallback, where glTexImage2D demands a client format
// matching `internalFormat` even with no data to upload.
void TextureStorage(GLuint texture, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height,
                    GLenum format, GLenum type) {
    if (Caps().dsa) return glTextureStorage2D(texture, levels, internalFormat, width, height);
    const GLenum target = State().BindForEdit(texture);
    if (Caps().texStorage) return glTexStorage2D(target, levels, internalFormat, width, height);
    const GLint faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    // Each level halves the size but stops at 1: an 8x2 texture gets 8x2, 4x1, 2x1 and 1x1.
    // Without the clamp, 2 >> 2 would give a height of 0.
    for (GLint l = 0; l < levels; ++l)
        for (GLint f = 0; f < faces; ++f)
            glTexImage2D(ImageTarget(target, f), l, static_cast<GLint>(internalFormat), std::max(1, width >> l),
                         std::max(1, height >> l), 0, format, type, nullptr);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);   // complete with the levels it has
}

// The direct call addresses a cube map as a stack of six layers, so the face becomes the z offset
// with a depth of 1; the bound form names the face in its target instead.
void TextureSubImage(GLuint texture, bool cube, GLint level, GLint face, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* data) {
    if (Caps().dsa) {
        if (cube)
            return glTextureSubImage3D(texture, level, 0, 0, face, width, height, 1, format, type, data);
        return glTextureSubImage2D(texture, level, 0, 0, width, height, format, type, data);
    }
    const GLenum target = State().BindForEdit(texture);
    glTexSubImage2D(ImageTarget(target, face), level, 0, 0, width, height, format, type, data);
}

void GenerateMipmap(GLuint texture) {
    if (Caps().dsa) return glGenerateTextureMipmap(texture);
    glGenerateMipmap(State().BindForEdit(texture));
}

void ClearTextureLevel(GLuint texture, GLint level, GLint face) {
    // A null source means zeros, so the format and type describe no actual data here.
    if (Caps().dsa) return glClearTexImage(texture, level, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // A clear through a framebuffer, which the scissor and the write mask would limit: both are put back.
    GLint drawFbo = 0;
    GLboolean mask[4];
    // The draw binding is changed below without telling the state cache, so the real value is
    // asked from GL and restored at the end.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    const GLenum target = State().BindForEdit(texture);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ScratchFramebuffer());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, ImageTarget(target, face), texture, level);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    // The draw-buffer list is stored in the bound framebuffer, so this must follow the bind, and
    // it leaves the caller's list alone.
    glDrawBuffers(1, &buffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLfloat clear[4] = {0, 0, 0, 0};
    // The clear value is passed directly, so the context's glClearColor setting is not disturbed.
    glClearBufferfv(GL_COLOR, 0, clear);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
}

// `size` limits the write only in the direct call. glReadPixels goes by the width, height, format
// and current pack state, so `out` must have room for the level in that layout.
void ReadTextureLevel(GLuint texture, GLint level, GLint face, GLsizei width, GLsizei height, GLenum format,
                      GLenum type, GLsizei size, void* out) {
    if (Caps().dsa)
        return glGetTextureSubImage(texture, level, 0, 0, face, width, height, 1, format, type, size, out);
    GLint readFbo = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    AttachForRead(texture, level, face);
    glReadPixels(0, 0, width, height, format, type, out);
    DetachRead();
    // DetachRead leaves the read binding at 0, so the caller's framebuffer is bound again after
    // it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
}

GLuint NewFramebuffer() {
    GLuint f = 0;
    if (Caps().dsa) {
        glCreateFramebuffers(1, &f);
        return f;
    }
    glGenFramebuffers(1, &f);
    return f;
}

GLuint NewRenderbuffer(GLenum internalFormat, GLsizei width, GLsizei height) {
    GLuint r = 0;
    if (Caps().dsa) {
        glCreateRenderbuffers(1, &r);
        glNamedRenderbufferStorage(r, internalFormat, width, height);
        return r;
    }
    glGenRenderbuffers(1, &r);
    glBindRenderbuffer(GL_RENDERBUFFER, r);
    glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return r;
}

// Attachments belong to the framebuffer object, so making them through the read binding also
// serves later draws and leaves the draw binding untouched. `fbo` stays on the read binding.
void FramebufferRenderbuffer(GLuint fbo, GLenum attachment, GLuint renderbuffer) {
    if (Caps().dsa) return glNamedFramebufferRenderbuffer(fbo, attachment, GL_RENDERBUFFER, renderbuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
}

// A cube face is selected by layer number in the direct call and by image target in the other. For
// a 2D texture `face` must be negative, since 0 means the positive X face.
void FramebufferTexture(GLuint fbo, GLenum attachment, GLuint texture, GLint level, GLint face) {
    if (Caps().dsa) {
        if (face >= 0) return glNamedFramebufferTextureLayer(fbo, attachment, texture, level, face);
        return glNamedFramebufferTexture(fbo, attachment, texture, level);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    const GLenum image = face >= 0 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : GL_TEXTURE_2D;
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, image, texture, level);
}

void FramebufferDrawBuffers(GLuint fbo, GLsizei count, const GLenum* buffers) {
    if (Caps().dsa) return glNamedFramebufferDrawBuffers(fbo, count, buffers);
    State().DrawFramebuffer(fbo);   // draw buffers belong to the draw binding
    glDrawBuffers(count, buffers);
}

void FramebufferReadBuffer(GLuint fbo, GLenum buffer) {
    if (Caps().dsa) return glNamedFramebufferReadBuffer(fbo, buffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadBuffer(buffer);
}

GLenum FramebufferStatus(GLuint fbo) {
    if (Caps().dsa) return glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    return glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
}

// Both bindings are changed in the fallback and stay that way; the draw one goes through the
// cache, so a later DrawFramebuffer knows where it stands.
void BlitFramebuffer(GLuint read, GLuint draw, GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0,
                     GLint dx1, GLint dy1, GLbitfield mask, GLenum filter) {
    if (Caps().dsa)
        return glBlitNamedFramebuffer(read, draw, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    State().DrawFramebuffer(draw);
    glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}

// No binding is needed on either branch, because sampler parameters are set by name in every
// version that has samplers.
GLuint NewSampler() {
    GLuint s = 0;
    Caps().dsa ? glCreateSamplers(1, &s) : glGenSamplers(1, &s);
    return s;
}

// In this and the uniform setters below, GL silently ignores a location of -1, so a uniform the
// program lacks needs no check. The fallback still makes the program current.
void ProgramUniform1i(GLuint p, GLint l, GLint v) {
    if (Caps().dsa) return glProgramUniform1i(p, l, v);
    InProgram(p, [&] { glUniform1i(l, v); });
}

void ProgramUniform1f(GLuint p, GLint l, GLfloat v) {
    if (Caps().dsa) return glProgramUniform1f(p, l, v);
    InProgram(p, [&] { glUniform1f(l, v); });
}

void ProgramUniform4f(GLuint p, GLint l, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    if (Caps().dsa) return glProgramUniform4f(p, l, x, y, z, w);
    InProgram(p, [&] { glUniform4f(l, x, y, z, w); });
}

void ProgramUniform1fv(GLuint p, GLint l, GLsizei n, const GLfloat* v) {
    if (Caps().dsa) return glProgramUniform1fv(p, l, n, v);
    InProgram(p, [&] { glUniform1fv(l, n, v); });
}

void ProgramUniform2fv(GLuint p, GLint l, GLsizei n, const GLfloat* v) {
    if (Caps().dsa) return glProgramUniform2fv(p, l, n, v);
    InProgram(p, [&] { glUniform2fv(l, n, v); });
}

void ProgramUniform3fv(GLuint p, GLint l, GLsizei n, const GLfloat* v) {
    if (Caps().dsa) return glProgramUniform3fv(p, l, n, v);
    InProgram(p, [&] { glUniform3fv(l, n, v); });
}

void ProgramUniform4fv(GLuint p, GLint l, GLsizei n, const GLfloat* v) {
    if (Caps().dsa) return glProgramUniform4fv(p, l, n, v);
    InProgram(p, [&] { glUniform4fv(l, n, v); });
}

void ProgramUniformMatrix3fv(GLuint p, GLint l, GLsizei n, GLboolean t, const GLfloat* v) {
    if (Caps().dsa) return glProgramUniformMatrix3fv(p, l, n, t, v);
    InProgram(p, [&] { glUniformMatrix3fv(l, n, t, v); });
}

void ProgramUniformMatrix4fv(GLuint p, GLint l, GLsizei n, GLboolean t, const GLfloat* v) {
    if (Caps().dsa) return glProgramUniformMatrix4fv(p, l, n, t, v);
    InProgram(p, [&] { glUniformMatrix4fv(l, n, t, v); });
}

// `count` is in texels, not bytes. Bytes 10, 20, 30, 40 become 30, 20, 10, 40, and a second pass
// restores them, so one function serves both directions.
void SwapRedBlue(std::uint8_t* texels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) std::swap(texels[i * 4], texels[i * 4 + 2]);
}

}  // namespace platform::gfx

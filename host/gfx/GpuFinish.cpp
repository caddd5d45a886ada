#include "host/gfx/GpuFinish.h"

#include "platform/gfx/Device.h"

namespace host::gfx {

using namespace platform::gfx;   // the device and its GL objects these services work on

void FinishGpuWork(IDirect3DDevice9* device) {
    if (!device) return;
    Device* d = static_cast<Device*>(device);
    d->MakeCurrent();
#ifdef __EMSCRIPTEN__
    // A browser's glFinish (WebGL's finish) only flushes; reading a pixel back waits for the GPU, as the
    // read needs everything drawn before it.
    GLint read = 0, pack = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d->BackBufferFramebuffer());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    unsigned char pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
#else
    glFinish();
#endif
}

}  // namespace host::gfx

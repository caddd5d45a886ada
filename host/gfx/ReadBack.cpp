#include "host/gfx/ReadBack.h"

#include <stb_image_write.h>

#include <cerrno>
#include <vector>

#include "host/os/PartFile.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/Texture.h"

namespace host::gfx {

using namespace platform::gfx;   // the device and its GL objects these services work on

namespace {

bool ReadFramebuffer(GLuint fbo, UINT width, UINT height, Image* image) {
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    // Framebuffer rows are stored top row first (the context's origin is the upper left).
    glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, image->pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

bool ReadBackBuffer(IDirect3DDevice9* device, Image* image) {
    if (!device || !image) return false;
    auto* d = static_cast<Device*>(device);
    d->MakeCurrent();
    if (!ReadFramebuffer(d->BackBufferFramebuffer(), d->BackBufferWidth(), d->BackBufferHeight(), image)) return false;
    for (D3DCOLOR& p : image->pixels) p |= 0xFF000000u;   // X8R8G8B8: no alpha
    return true;
}

bool ReadSurface(IDirect3DSurface9* surface, Image* image) {
    if (!surface || !image || !GlContext::Get()) return false;
    auto* s = static_cast<Surface*>(surface);
    GlContext::Get()->Ensure();
    TextureStore* store = s->Store();
    if (!store) return ReadFramebuffer(s->Framebuffer(0), s->Desc().Width, s->Desc().Height, image);
    store->UploadIfDirty();
    image->width = s->Desc().Width;
    image->height = s->Desc().Height;
    image->pixels.assign(static_cast<std::size_t>(image->width) * image->height, 0);
    glGetTextureSubImage(store->Name(), static_cast<GLint>(s->Level()), 0, 0, static_cast<GLint>(s->Face()),
                         static_cast<GLsizei>(image->width), static_cast<GLsizei>(image->height), 1, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, static_cast<GLsizei>(image->pixels.size() * 4),
                         image->pixels.data());
    return glGetError() == GL_NO_ERROR;
}

bool SavePng(const Image& image, const std::string& path) {
    if (image.width == 0 || image.height == 0) {
        errno = EINVAL;
        return false;
    }
    std::vector<unsigned char> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        rgb[i * 3] = static_cast<unsigned char>(image.pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(image.pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(image.pixels[i]);
    }
    // Encoded in memory and written here: stb's own file writer does not notice a failed write or close
    // (a full disk would pass as saved).
    std::vector<unsigned char> png;
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        const auto* bytes = static_cast<const unsigned char*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, static_cast<int>(image.width), static_cast<int>(image.height), 3,
                                rgb.data(), static_cast<int>(image.width * 3))) {
        errno = ENOMEM;
        return false;
    }
    // Through a part renamed into place: a failed write leaves no broken or empty file under the name.
    return host::os::WriteWhole(path, png.data(), png.size());
}

}  // namespace host::gfx

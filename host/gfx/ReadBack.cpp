#include "host/gfx/ReadBack.h"

#include <stb_image_write.h>

#include <cerrno>
#include <vector>

#include "host/os/PartFile.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/Texture.h"

namespace host::gfx {

using namespace platform::gfx;   // the device and its GL objects these services work on

namespace {

struct PixelFormat {
    GLenum format, type;
};

// D3DCOLORs as GL gives them: BGRA directly, else RGBA bytes with red and blue swapped after.
PixelFormat ReadFormat() {
    if (Caps().bgra) return {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    return {GL_RGBA, GL_UNSIGNED_BYTE};
}

bool ReadFramebuffer(GLuint fbo, UINT width, UINT height, Image* image) {
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    // Framebuffer rows are stored top row first (the context's origin is the upper left).
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    FramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    const PixelFormat f = ReadFormat();
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), f.format, f.type,
                 image->pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (f.format != GL_BGRA) SwapRedBlue(reinterpret_cast<std::uint8_t*>(image->pixels.data()), image->pixels.size());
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
    const PixelFormat f = ReadFormat();
    ReadTextureLevel(store->Name(), static_cast<GLint>(s->Level()), static_cast<GLint>(s->Face()),
                     static_cast<GLsizei>(image->width), static_cast<GLsizei>(image->height), f.format, f.type,
                     static_cast<GLsizei>(image->pixels.size() * 4), image->pixels.data());
    if (f.format != GL_BGRA) SwapRedBlue(reinterpret_cast<std::uint8_t*>(image->pixels.data()), image->pixels.size());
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

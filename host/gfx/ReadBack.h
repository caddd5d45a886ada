// Pixels back from the device: the back buffer (what the last Present showed) or a render-target
// surface, as ARGB words with row 0 at the top, and PNG output of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/D3D9.h"

namespace host::gfx {

struct Image {
    UINT width = 0, height = 0;
    std::vector<D3DCOLOR> pixels;   // row-major, row 0 at the top

    D3DCOLOR At(UINT x, UINT y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool ReadBackBuffer(IDirect3DDevice9* device, Image* image);
// A surface of a render-target or lockable texture, or the back buffer.
bool ReadSurface(IDirect3DSurface9* surface, Image* image);
// Writes the image as an 8-bit RGB PNG (alpha dropped: the back buffer has none), through PATH.part
// renamed into place. False with errno set when the file could not be written whole; nothing is then left
// under either name.
bool SavePng(const Image& image, const std::string& path);

}  // namespace host::gfx

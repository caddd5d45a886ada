// A reader of DDS files: the classic uncompressed formats (32-bit RGB with or without alpha, 24-bit RGB
// widened to 32 bits, 16-bit RGB, luminance, alpha), DXT1/3/5, and BC4/BC5, BC7 (to A8R8G8B8) and BC6H (to
// A16B16G16R16F) expanded to formats the device has, from the plain or the extended header, as 2D
// textures or cube maps with their mip levels. Volume textures and texture arrays are refused.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/D3D9.h"

namespace platform::gfx {

struct DdsImage {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0, height = 0;
    UINT levels = 1;
    bool cube = false;
    // By face (+X, −X, +Y, −Y, +Z, −Z for a cube; one face otherwise), then level: packed rows (rows of
    // 4 × 4 blocks for DXT), top row first. A face the file leaves out of a cube map holds zeros.
    std::vector<std::vector<std::uint8_t>> data;

    const std::vector<std::uint8_t>& Level(UINT face, UINT level) const { return data[face * levels + level]; }
};

bool IsDds(std::span<const unsigned char> bytes);
// False, with the reason in *error, when the data are not a DDS file of a supported format or are cut short.
bool ReadDds(std::span<const unsigned char> bytes, DdsImage* image, std::string* error);

}  // namespace platform::gfx

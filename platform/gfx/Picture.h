// Pictures other than DDS, decoded to BGRA rows, top row first: BMP after our own check of its headers,
// bit-field pixels (16 and 32 bits, masks of any place and width, alpha as the file holds it) by our own
// reader and the rest through SDL2 (every header kind, palettes, RLE4/RLE8, either row order), the other
// formats through stb_image. The image-information call and the texture loader both read pictures here,
// so they take and refuse the same files.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/ImageLoader.h"

namespace platform::gfx {

struct Picture {
    UINT width = 0, height = 0;
    bool alpha = false;                // A8R8G8B8 rather than X8R8G8B8
    std::vector<std::uint8_t> bgra;    // D3D's A8R8G8B8 in memory
};

D3DXIMAGE_FILEFORMAT PictureFileFormat(std::span<const unsigned char> bytes);

// False, with the reason in *why, for a picture that cannot be read whole and right.
bool ReadPicture(std::span<const unsigned char> bytes, Picture* picture, std::string* why);

// Where the texture loader looks first for a picture already decoded from these bytes (a decoder working
// ahead of the loading): true when it gave one, with ReadPicture's result in `read`; false, touching
// nothing, when it holds none for them and the loader decodes them itself. Null (the default): none.
using DecodedPictureSource = bool (*)(std::span<const unsigned char> bytes, Picture* picture, bool* read, std::string* why);
void SetDecodedPictureSource(DecodedPictureSource source);

}  // namespace platform::gfx

// Bitmap resources as pictures: a BMP file, or a bare DIB as Windows stores bitmap resources (no file
// header; the pixels follow the header and the palette).
#pragma once
#include <cstddef>
#include <vector>

namespace platform::win {

// A 32-bit picture, rows top first, RGBA.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// Empty on failure.
Picture DecodeBitmap(const unsigned char* data, std::size_t size);

}  // namespace platform::win

/*
 * Turns BMP bytes into an RGBA picture through stb_image. Data lacking the BM signature is treated
 * as a bare DIB: a 14-byte file header is built in front of a copy, and both kinds then share one
 * decoding path.
 */
#include "platform/win/Bitmap.h"

#include <stb_image.h>

#include <cstdint>

namespace platform::win {

Picture DecodeBitmap(const unsigned char* data, std::size_t size) {
    Picture p;
    if (!data || size < 16) return p;
    std::vector<unsigned char> file;
    if (data[0] != 'B' || data[1] != 'M') {
        // A bare DIB: put the file header in front, with the pixel offset after the header and the palette.
        const std::uint32_t header = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        if (header < 12 || header > size) return p;
        std::uint32_t paletteBytes = 0;
        // The header size is at most size, so bytes up to 35 can be read here.
        if (header >= 40) {
            const unsigned bits = data[14] | data[15] << 8;
            std::uint32_t used = data[32] | data[33] << 8 | data[34] << 16 | static_cast<std::uint32_t>(data[35]) << 24;
            // Zero means the full palette: 8 bits give 256 entries of 4 bytes, so after a 40-byte
            // header the pixels start at 14 + 40 + 1024 = 1078.
            if (used == 0 && bits <= 8) used = 1u << bits;
            const std::uint32_t compression = data[16] | data[17] << 8;
            // With a 40-byte header the three colour masks follow it as 12 extra bytes; longer
            // headers contain them.
            paletteBytes = used * 4 + (compression == 3 && header == 40 ? 12 : 0);
        } else {
            const unsigned bits = data[10] | data[11] << 8;
            paletteBytes = bits <= 8 ? (1u << bits) * 3 : 0;
        }
        const std::uint32_t total = static_cast<std::uint32_t>(size) + 14, offset = 14 + header + paletteBytes;
        file = {'B', 'M',
                static_cast<unsigned char>(total), static_cast<unsigned char>(total >> 8),
                static_cast<unsigned char>(total >> 16), static_cast<unsigned char>(total >> 24),
                0, 0, 0, 0,
                static_cast<unsigned char>(offset), static_cast<unsigned char>(offset >> 8),
                static_cast<unsigned char>(offset >> 16), static_cast<unsigned char>(offset >> 24)};
        file.insert(file.end(), data, data + size);
        data = file.data();
        size = file.size();
    }
    int w = 0, h = 0, n = 0;
    // The final 4 forces four channels, whatever n reports.
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (!pixels) return p;
    p.width = w;
    p.height = h;
    p.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return p;
}

}  // namespace platform::win

#include "platform/gfx/Picture.h"

#include <SDL.h>
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gfx/Dds.h"

namespace platform::gfx {

namespace {

using Bytes = std::span<const unsigned char>;

// Bounds the decoded pixels as well: 8192 * 8192 * 4 bytes is 256 MiB.
constexpr int kMaxEdge = 8192;   // the device's largest texture

// Reads a little-endian number of up to four bytes, from its last byte down: 36 04 00 00 gives
// 0x436. The caller must have checked that the bytes are there.
std::uint32_t Le(Bytes b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Returns false so that a caller can report and leave in one statement; `why` may be null.
bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

std::string Size(long long w, long long h) { return std::to_string(w) + " x " + std::to_string(h); }

// What a BMP's headers say, checked against each other and against the file's length.
struct BmpHeader {
    std::uint32_t headerSize = 0, bits = 0, compression = 0, offset = 0;
    int width = 0, height = 0;   // height negative: top row first
    std::uint32_t paletteCount = 0, paletteEntry = 4;
    std::size_t paletteAt = 0;
    std::uint32_t masks[4] = {};   // bit fields only: red, green, blue, alpha (0: the file has no such mask)
};

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// True means a bad index, with the message already written, so callers return false on it.
bool IndexFails(unsigned index, const BmpHeader& h, std::string* why) {
    if (index < h.paletteCount) return false;
    Fail(why, "BMP pixel index " + std::to_string(index) + " lies past its palette of " + std::to_string(h.paletteCount) +
                  " colours");
    return true;
}

// Walks RLE4/RLE8 data: every index within the palette, every literal run within the file.
bool CheckRunLengths(Bytes b, const BmpHeader& h, std::string* why) {
    const bool four = h.compression == kBiRle4;
    std::size_t at = h.offset;
    // Data that runs out without an end mark is accepted. The pair 0, 0 ends a line, names no
    // index and so matches no branch below.
    while (at + 1 < b.size()) {
        const unsigned count = b[at], value = b[at + 1];
        at += 2;
        if (count > 0) {   // a run of one index, or of two alternating ones
            // In RLE4 the pair 03 12 stands for the indices 1, 2, 1, so both halves are checked.
            // With a count of one the low half is never drawn and may hold anything.
            if (IndexFails(four ? value >> 4 : value, h, why) || (four && count > 1 && IndexFails(value & 15, h, why)))
                return false;
        } else if (value == 1) {
            return true;   // end of the picture
        } else if (value == 2) {
            // The two bytes skipped are the distances right and up, not indices.
            at += 2;       // a move
        } else if (value > 2) {   // literals, padded to a whole word
            // Five RLE4 literals take 3 bytes, and the step below rounds that up to 4. In each
            // byte the high half comes first.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > b.size()) return Fail(why, "BMP run-length data cut short");
            for (std::size_t i = 0; i < value; ++i)
                if (IndexFails(four ? (b[at + i / 2] >> (i % 2 ? 0 : 4)) & 15 : b[at + i], h, why)) return false;
            at += (bytes + 1) & ~std::size_t{1};
        }
    }
    return true;
}

bool ReadBmpHeader(Bytes b, BmpHeader* h, std::string* why) {
    if (b.size() < 18) return Fail(why, "BMP headers cut short");
    h->offset = Le(b, 10, 4);
    h->headerSize = Le(b, 14, 4);
    const std::uint32_t hs = h->headerSize;
    const bool core = hs == 12, os2 = hs == 16 || hs == 64;
    if (!core && !os2 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124)
        return Fail(why, "unknown BMP header size " + std::to_string(hs));
    if (b.size() < 14 + std::size_t{hs}) return Fail(why, "BMP headers cut short");
    std::uint32_t colorsUsed = 0;
    if (core) {
        h->width = static_cast<int>(Le(b, 18, 2));
        h->height = static_cast<std::int16_t>(Le(b, 20, 2));
        h->bits = Le(b, 24, 2);
        h->paletteEntry = 3;
    } else {
        h->width = static_cast<std::int32_t>(Le(b, 18, 4));
        h->height = static_cast<std::int32_t>(Le(b, 22, 4));
        h->bits = Le(b, 28, 2);
        h->compression = hs >= 20 ? Le(b, 30, 4) : 0;
        colorsUsed = hs >= 36 ? Le(b, 46, 4) : 0;
    }
    const std::uint32_t c = h->compression;
    if (os2 && (c == 3 || c == 4)) return Fail(why, "OS/2 BMP compression " + std::to_string(c) + " is not supported");
    if (c == 4 || c == 5) return Fail(why, "JPEG or PNG inside a BMP is not supported");
    if (c != kBiRgb && c != kBiRle8 && c != kBiRle4 && c != kBiBitfields && c != kBiAlphaBitfields)
        return Fail(why, "unknown BMP compression " + std::to_string(c));
    const std::uint32_t bits = h->bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(why, std::to_string(bits) + "-bit BMP pixels are not supported");
    if ((c == kBiRle8 && bits != 8) || (c == kBiRle4 && bits != 4) ||
        ((c == kBiBitfields || c == kBiAlphaBitfields) && bits != 16 && bits != 32))
        return Fail(why, "BMP compression " + std::to_string(c) + " does not go with " + std::to_string(bits) + "-bit pixels");
    if (h->width <= 0 || h->height == 0 || h->height == INT_MIN)
        return Fail(why, "bad BMP size " + Size(h->width, h->height));
    if (h->width > kMaxEdge || std::abs(h->height) > kMaxEdge)
        return Fail(why, "BMP of " + Size(h->width, std::abs(h->height)) + " is larger than the largest texture (8192)");
    if (h->height < 0 && (c == kBiRle8 || c == kBiRle4)) return Fail(why, "a top-down BMP cannot be run-length compressed");

    // Masks follow a 40-byte header; a palette (used below 16 bits, allowed and ignored above) follows them.
    const std::size_t masks = hs == 40 && c == kBiBitfields ? 12 : hs == 40 && c == kBiAlphaBitfields ? 16 : 0;
    h->paletteAt = 14 + std::size_t{hs} + masks;
    if (bits <= 8 && core) {
        // An OS/2 palette has as many entries as fit before the pixels.
        if (h->offset < h->paletteAt) return Fail(why, "BMP pixels start inside its headers");
        h->paletteCount = static_cast<std::uint32_t>(std::min<std::size_t>(1u << bits, (h->offset - h->paletteAt) / 3));
        if (h->paletteCount == 0) return Fail(why, "BMP palette is empty");
    } else if (bits <= 8) {
        if (colorsUsed > (1u << bits))
            return Fail(why, "palette of " + std::to_string(colorsUsed) + " colours for " + std::to_string(bits) +
                                 "-bit pixels");
        h->paletteCount = colorsUsed ? colorsUsed : 1u << bits;
        const std::size_t paletteEnd = h->paletteAt + std::size_t{h->paletteCount} * h->paletteEntry;
        if (paletteEnd > b.size()) return Fail(why, "BMP palette cut short");
        if (h->offset < paletteEnd) return Fail(why, "BMP pixels start inside its palette");
    } else if (h->offset < h->paletteAt) {
        return Fail(why, "BMP pixels start inside its headers");
    }
    if (h->offset >= b.size()) return Fail(why, "BMP pixel offset lies past the end of the file");

    // Bit-field masks start right after the first 40 bytes of the info header, inside a longer header or
    // after a 40-byte one: three of them, four where the header reaches that far or the compression says so.
    if (c == kBiBitfields || c == kBiAlphaBitfields) {
        const int count = hs >= 56 || (hs == 40 && c == kBiAlphaBitfields) ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t m = h->masks[i] = Le(b, 14 + 40 + 4 * static_cast<std::size_t>(i), 4);
            if (m & (m + (m & (~m + 1)))) {
                char hex[11];
                std::snprintf(hex, sizeof hex, "0x%08X", m);
                return Fail(why, std::string("BMP bit-field mask ") + hex + " is not one run of bits");
            }
        }
    }

    const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(h->height));
    const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(h->width)} * bits + 31) / 32 * 4;
    const std::uint64_t held = b.size() - h->offset;
    if ((c == kBiRgb || c == kBiBitfields || c == kBiAlphaBitfields) && stride * rows > held)
        return Fail(why, "BMP scan lines cut short");
    // Two bytes of run-length data give at most 255 pixels.
    if ((c == kBiRle8 || c == kBiRle4) && std::uint64_t{static_cast<std::uint32_t>(h->width)} * rows / 255 * 2 > held)
        return Fail(why, "BMP run-length data cut short");

    // An index past a short palette would read colours the file does not have.
    if (c == kBiRgb && bits <= 8 && h->paletteCount < (1u << bits)) {
        for (std::uint64_t r = 0; r < rows; ++r)
            for (int x = 0; x < h->width; ++x) {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                const unsigned byte = b[h->offset + r * stride + bit / 8];
                if (IndexFails((byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1), *h, why)) return false;
            }
    }
    if ((c == kBiRle8 || c == kBiRle4) && !CheckRunLengths(b, *h, why)) return false;
    return true;
}

// One channel of bit-field texels, scaled so that the mask's largest value becomes 255.
struct BitField {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 1;

    explicit BitField(std::uint32_t m) : mask(m), shift(m ? __builtin_ctz(m) : 0), max(m ? m >> shift : 1) {}
    std::uint8_t operator()(std::uint32_t texel, std::uint8_t absent) const {
        if (!mask) return absent;
        return static_cast<std::uint8_t>((((texel & mask) >> shift) * std::uint64_t{255} + max / 2) / max);
    }
};

// Bit-field pixels (16 or 32 bits, masks of any place and width), read here rather than by SDL, which
// reads only the masks of the formats it knows and no alpha-bit-field files at all. Alpha is the file's
// own, all zero included; a file without an alpha mask is opaque.
void DecodeBitFields(Bytes b, const BmpHeader& h, Picture* picture) {
    const UINT w = static_cast<UINT>(h.width), rows = static_cast<UINT>(std::abs(h.height));
    const std::size_t bytes = h.bits / 8, stride = (std::size_t{w} * h.bits + 31) / 32 * 4;
    const BitField fields[4] = {BitField(h.masks[2]), BitField(h.masks[1]), BitField(h.masks[0]), BitField(h.masks[3])};
    picture->width = w, picture->height = rows;
    picture->bgra.resize(std::size_t{w} * rows * 4);
    bool allOpaque = true;
    for (UINT y = 0; y < rows; ++y) {
        const std::size_t src = h.offset + (h.height > 0 ? rows - 1 - y : y) * stride;
        std::uint8_t* dst = picture->bgra.data() + std::size_t{y} * w * 4;
        for (UINT x = 0; x < w; ++x, dst += 4) {
            const std::uint32_t texel = Le(b, src + x * bytes, static_cast<int>(bytes));
            for (int k = 0; k < 4; ++k) dst[k] = fields[k](texel, k == 3 ? 0xFF : 0);
            allOpaque = allOpaque && dst[3] == 0xFF;
        }
    }
    picture->alpha = !allOpaque;
}

bool DecodeBmp(Bytes b, Picture* picture, std::string* why) {
    BmpHeader header;
    if (!ReadBmpHeader(b, &header, why)) return false;
    if (header.compression == kBiBitfields || header.compression == kBiAlphaBitfields) {
        DecodeBitFields(b, header, picture);
        return true;
    }
    // SDL reads no 16-byte OS/2 header: it is the start of a 40-byte one, the rest of which reads as zeros.
    std::vector<unsigned char> widened;
    if (header.headerSize == 16) {
        widened.assign(b.begin(), b.begin() + 30);
        widened.resize(14 + 40, 0);
        widened[14] = 40;
        const std::uint32_t offset = header.offset + 24;
        for (int i = 0; i < 4; ++i) widened[10 + i] = static_cast<unsigned char>(offset >> (8 * i));
        widened.insert(widened.end(), b.begin() + 30, b.end());
        b = widened;
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(b.data(), static_cast<int>(b.size())), 1);
    if (!loaded) return Fail(why, std::string("BMP not read: ") + SDL_GetError());
    const SDL_PixelFormat& f = *loaded->format;   // 16 and 32 bits: SDL's fixed masks of uncompressed pixels
    const bool alphaMask = f.Amask != 0;
    picture->width = static_cast<UINT>(loaded->w);
    picture->height = static_cast<UINT>(loaded->h);
    picture->bgra.resize(static_cast<std::size_t>(loaded->w) * loaded->h * 4);
    const std::size_t row = static_cast<std::size_t>(loaded->w) * 4;
    if (!f.palette && (f.BytesPerPixel == 2 || f.BytesPerPixel == 4)) {
        // Each channel scaled to 0..255 exactly, as for bit fields.
        const BitField fields[4] = {BitField(f.Bmask), BitField(f.Gmask), BitField(f.Rmask), BitField(f.Amask)};
        for (int y = 0; y < loaded->h; ++y) {
            const auto* src = static_cast<const std::uint8_t*>(loaded->pixels) + static_cast<std::size_t>(y) * loaded->pitch;
            std::uint8_t* dst = picture->bgra.data() + y * row;
            for (int x = 0; x < loaded->w; ++x, dst += 4) {
                std::uint32_t texel = 0;
                std::memcpy(&texel, src + static_cast<std::size_t>(x) * f.BytesPerPixel, f.BytesPerPixel);
                for (int k = 0; k < 4; ++k) dst[k] = fields[k](texel, k == 3 ? 0xFF : 0);
            }
        }
        SDL_FreeSurface(loaded);
    } else {
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        if (!argb) return Fail(why, std::string("BMP not converted: ") + SDL_GetError());
        for (int y = 0; y < argb->h; ++y)
            std::memcpy(picture->bgra.data() + y * row, static_cast<const std::uint8_t*>(argb->pixels) + y * argb->pitch, row);
        SDL_FreeSurface(argb);
    }
    // Uncompressed 32-bit pixels hold no alpha mask, yet writers put alpha in the fourth bytes: all zero
    // there means written without alpha, so opaque. All opaque: no alpha needed.
    bool allZero = true, allOpaque = true;
    for (std::size_t i = 3; i < picture->bgra.size(); i += 4)
        allZero = allZero && picture->bgra[i] == 0, allOpaque = allOpaque && picture->bgra[i] == 0xFF;
    picture->alpha = alphaMask && !allZero && !allOpaque;
    if (!picture->alpha)
        for (std::size_t i = 3; i < picture->bgra.size(); i += 4) picture->bgra[i] = 0xFF;
    return true;
}

// True when a TGA header promises more pixel bytes than the file can hold even at its densest: stb_image
// would read the missing ones as zeros and make a picture of nothing, however large.
bool TgaPromisesMoreThanItHolds(Bytes b, UINT width, UINT height) {
    if (b.size() < 18) return true;
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // Bits are rounded up to whole bytes, so 15-bit pixels take (15 + 7) / 8 = 2.
    const std::uint32_t type = b[2], bytesPerPixel = (b[16] + 7u) / 8;
    // Stays zero for other type codes, which leaves the verdict on them to stb_image. An
    // uncompressed 100 x 100 picture of 24 bits needs at least 30000 bytes.
    std::uint64_t least = 0;
    if (type >= 1 && type <= 3) least = pixels * bytesPerPixel;
    else if (type >= 9 && type <= 11) least = pixels / 128;   // a run packet is at least one byte
    // Compares the whole file, header included, with the least its pixels could take, so a
    // complete file is not refused.
    return b.size() < least;
}

bool DecodeWithStb(Bytes bytes, Picture* picture, std::string* why) {
    const D3DXIMAGE_FILEFORMAT format = PictureFileFormat(bytes);
    int w = 0, h = 0, n = 0;
    // A few bytes can promise gigabytes of pixels: look at the size before decoding.
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n))
        return Fail(why, std::string("not a picture (") + stbi_failure_reason() + ")");
    if (w <= 0 || h <= 0) return Fail(why, "bad picture size " + Size(w, h));
    if (w > kMaxEdge || h > kMaxEdge) return Fail(why, "picture of " + Size(w, h) + " is larger than the largest texture (8192)");
    if (format == D3DXIFF_TGA && TgaPromisesMoreThanItHolds(bytes, static_cast<UINT>(w), static_cast<UINT>(h)))
        return Fail(why, "TGA pixels cut short");
    // The 4 asks for RGBA whatever the file holds, while `n` still reports the file's own channel
    // count.
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!rgba) return Fail(why, std::string("picture not decoded (") + stbi_failure_reason() + ")");
    picture->width = static_cast<UINT>(w);
    picture->height = static_cast<UINT>(h);
    // Two channels are grey and alpha, four are colour and alpha. Unlike the BMP route, the alpha
    // values themselves are not looked at.
    picture->alpha = n == 2 || n == 4;
    picture->bgra.assign(rgba, rgba + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(rgba);
    // Swaps red and blue, turning stb_image's RGBA into BGRA.
    for (std::size_t i = 0; i < picture->bgra.size(); i += 4) std::swap(picture->bgra[i], picture->bgra[i + 2]);
    // stb_image follows a TGA's bottom-to-top bit but not its right-to-left one.
    if (format == D3DXIFF_TGA && (bytes[17] & 0x10)) {
        // Mirrors each row in whole 32-bit pixels, so the channels within a pixel keep their
        // order. The descriptor byte at 17 exists, as TGAs under 18 bytes were refused above.
        auto* texels = reinterpret_cast<std::uint32_t*>(picture->bgra.data());
        for (int y = 0; y < h; ++y) std::reverse(texels + static_cast<std::size_t>(y) * w, texels + static_cast<std::size_t>(y + 1) * w);
    }
    return true;
}

}  // namespace

// Goes by the first bytes only, testing the length before each. TGA has no signature at its start,
// so it is the answer for whatever is left, empty input included.
D3DXIMAGE_FILEFORMAT PictureFileFormat(Bytes b) {
    if (IsDds(b)) return D3DXIFF_DDS;
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return D3DXIFF_BMP;
    if (b.size() >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return D3DXIFF_PNG;
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) return D3DXIFF_JPG;
    if (b.size() >= 2 && b[0] == 'P' && (b[1] == '5' || b[1] == '6')) return D3DXIFF_PPM;
    return D3DXIFF_TGA;   // stb_image tells TGA by trying it
}

bool ReadPicture(Bytes bytes, Picture* picture, std::string* why) {
    // Decoded into a local picture and moved out only on success, since the decoders fill in size
    // and pixels step by step and may fail midway.
    Picture read;
    if (!(PictureFileFormat(bytes) == D3DXIFF_BMP ? DecodeBmp(bytes, &read, why) : DecodeWithStb(bytes, &read, why)))
        return false;
    *picture = std::move(read);
    return true;
}

}  // namespace platform::gfx

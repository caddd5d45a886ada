// Every kind of picture header, compression and row order the loader takes, built here byte by byte and
// compared with the texels they hold; the files it refuses, each with its reason in the log; and the
// image-information call agreeing with the loader on every one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "GfxTestDevice.h"
#include "platform/gfx/ImageLoader.h"
#include "platform/win/Platform.h"
#include "tests/support/Fixtures.h"

using fixtures::Argb;
using fixtures::Bytes;
using fixtures::Put16;
using fixtures::Put32;
using gfxtest::TestDevice;

namespace {

constexpr Argb R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000, Y = 0xFFFFFF00;

// The 3 × 2 picture most fixtures hold: top row red, green, blue; bottom row white, black, yellow.
const std::vector<Argb> kPicture = {R, G, B, W, K, Y};
const std::vector<Argb> kPalette = {K, R, G, B, W, Y};                     // index of each colour
const std::vector<unsigned> kIndices = {1, 2, 3, 4, 0, 5};                  // kPicture through kPalette

// A BMP: file header, an info header of `headerSize` bytes (its fields as far as it reaches), masks after
// a 40-byte header when `masksAfter`, the palette, `gap` spare bytes, then `rows` bottom row first.
struct BmpSpec {
    std::uint32_t headerSize = 40;
    int width = 3, height = 2;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::vector<Argb> palette = {};
    std::int64_t colorsUsed = -1;   // -1: the palette's length
    std::vector<std::uint32_t> masks = {};
    bool masksAfter = false;
    std::size_t gap = 0;
    Bytes pixels = {};
};

Bytes MakeBmp(const BmpSpec& s) {
    const bool core = s.headerSize == 12;
    const std::size_t entry = core ? 3 : 4;
    const std::size_t masksBytes = s.masksAfter ? s.masks.size() * 4 : 0;
    const std::size_t offset = 14 + s.headerSize + masksBytes + s.palette.size() * entry + s.gap;
    Bytes b(offset, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 10, static_cast<std::uint32_t>(offset));
    Put32(b, 14, s.headerSize);
    if (core) {
        Put16(b, 18, static_cast<std::uint16_t>(s.width));
        Put16(b, 20, static_cast<std::uint16_t>(s.height));
        Put16(b, 22, 1);
        Put16(b, 24, s.bits);
    } else {
        Bytes header(s.headerSize, 0);
        Put32(header, 4, static_cast<std::uint32_t>(s.width));
        Put32(header, 8, static_cast<std::uint32_t>(s.height));
        Put16(header, 12, 1);
        Put16(header, 14, s.bits);
        if (s.headerSize >= 20) Put32(header, 16, s.compression);
        if (s.headerSize >= 36)
            Put32(header, 32, static_cast<std::uint32_t>(s.colorsUsed >= 0 ? s.colorsUsed : static_cast<std::int64_t>(s.palette.size())));
        if (!s.masksAfter)
            for (std::size_t i = 0; i < s.masks.size() && 40 + i * 4 + 4 <= s.headerSize; ++i)
                Put32(header, 40 + i * 4, s.masks[i]);
        std::copy(header.begin() + 4, header.end(), b.begin() + 18);
    }
    std::size_t at = 14 + s.headerSize;
    if (s.masksAfter)
        for (std::uint32_t m : s.masks) Put32(b, at, m), at += 4;
    for (Argb c : s.palette) {
        b[at] = c & 0xFF, b[at + 1] = (c >> 8) & 0xFF, b[at + 2] = (c >> 16) & 0xFF;
        at += entry;
    }
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// Rows of the 3 × 2 picture, bottom row first unless `topDown`, each padded to 4 bytes.
Bytes Rows(const std::function<void(Bytes&, int x, int y)>& put, int bitsPerPixel, bool topDown = false) {
    const std::size_t stride = (3 * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
    Bytes out;
    for (int i = 0; i < 2; ++i) {
        const int y = topDown ? i : 1 - i;
        Bytes row;
        for (int x = 0; x < 3; ++x) put(row, x, y);
        row.resize(stride, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Argb At(int x, int y) { return kPicture[static_cast<std::size_t>(y * 3 + x)]; }
unsigned IndexAt(int x, int y) { return kIndices[static_cast<std::size_t>(y * 3 + x)]; }

Bytes Bgr24Rows(bool topDown = false) {
    return Rows([](Bytes& r, int x, int y) { const Argb c = At(x, y); r.insert(r.end(), {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c >> 16)}); }, 24, topDown);
}
Bytes Index8Rows() { return Rows([](Bytes& r, int x, int y) { r.push_back(static_cast<unsigned char>(IndexAt(x, y))); }, 8); }
Bytes Index4Rows() {
    return Rows([](Bytes& r, int x, int y) {
        if (x % 2 == 0) r.push_back(static_cast<unsigned char>(IndexAt(x, y) << 4));
        else r.back() |= static_cast<unsigned char>(IndexAt(x, y));
    }, 4);
}
// 16-bit texels from a packing of ARGB.
Bytes Packed16Rows(std::uint16_t (*pack)(Argb)) {
    return Rows([pack](Bytes& r, int x, int y) { const std::uint16_t v = pack(At(x, y)); r.push_back(v & 0xFF), r.push_back(v >> 8); }, 16);
}
Bytes Packed32Rows(std::uint32_t (*pack)(Argb), bool topDown = false) {
    return Rows([pack](Bytes& r, int x, int y) { const std::uint32_t v = pack(At(x, y)); for (int k = 0; k < 4; ++k) r.push_back(static_cast<unsigned char>(v >> (8 * k))); }, 32, topDown);
}
std::uint16_t Pack555(Argb c) { return static_cast<std::uint16_t>(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31)); }
std::uint16_t Pack565(Argb c) { return fixtures::Rgb565(c); }
// Alpha 8 of 15 everywhere: 0x88.
std::uint16_t Pack4444(Argb c) { return static_cast<std::uint16_t>(8 << 12 | ((c >> 20) & 15) << 8 | ((c >> 12) & 15) << 4 | ((c >> 4) & 15)); }
// Alpha 0x80 everywhere, red in the low byte: masks no writer would choose by default.
std::uint32_t PackAbgr(Argb c) { return 0x80000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// A channel of `c` (0 or 255 in every fixture colour) as the largest value of `bits` bits, or zero.
std::uint32_t Full(Argb c, int at, int bits) { return (c >> at & 0xFF) ? (1u << bits) - 1 : 0; }
// Red 6 bits at the top, green and blue 5: no layout SDL knows.
std::uint16_t Pack655(Argb c) { return static_cast<std::uint16_t>(Full(c, 16, 6) << 10 | Full(c, 8, 5) << 5 | Full(c, 0, 5)); }
// Ten bits a channel, red lowest, and junk in the two bits no mask covers.
std::uint32_t Pack1010102Junk(Argb c) { return 0x80000000u | Full(c, 0, 10) << 20 | Full(c, 8, 10) << 10 | Full(c, 16, 10); }
// Ten bits a colour channel, red highest, and alpha 1 of 3 in the top two bits.
std::uint32_t Pack2101010(Argb c) { return 1u << 30 | Full(c, 16, 10) << 20 | Full(c, 8, 10) << 10 | Full(c, 0, 10); }
// Blue in the top byte, green, red, alpha 0x40 in the low byte.
std::uint32_t PackBgra(Argb c) { return (c & 0xFF) << 24 | (c & 0xFF00) << 8 | (c & 0xFF0000) >> 8 | 0x40; }
// Plain A8R8G8B8 with alpha 0x40, and with alpha 0.
std::uint32_t PackArgb40(Argb c) { return (c & 0xFFFFFF) | 0x40000000u; }
std::uint32_t PackArgb0(Argb c) { return c & 0xFFFFFF; }

// Run-length rows of the 3 × 2 picture, bottom row first: runs, then the top row as literals (RLE8) or
// as a run of two alternating indices and a run of one (RLE4).
Bytes Rle8() {
    return {1, 4, 1, 0, 1, 5, 0, 0,   // runs of one: W K Y; end of line
            0, 3, 1, 2, 3, 0, 0, 0,   // three literals R G B, padded to a word; end of line
            0, 1};                    // end of bitmap
}
Bytes Rle4() {
    return {1, 0x40, 2, 0x05, 0, 0,   // W, then K Y alternating; end of line
            2, 0x12, 1, 0x30, 0, 0,   // R G alternating, then B; end of line
            0, 1};
}

std::vector<Argb> WithAlpha(Argb alpha) {
    std::vector<Argb> out;
    for (Argb c : kPicture) out.push_back((c & 0xFFFFFF) | alpha << 24);
    return out;
}

struct Taken {
    const char* name;
    Bytes bytes;
    D3DFORMAT format;
    std::vector<Argb> texels;   // 3 × 2, top row first
};

std::vector<Taken> TakenPictures() {
    std::vector<Taken> t;
    t.push_back({"BMP 40, 24-bit, bottom-up", MakeBmp({.pixels = Bgr24Rows()}), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, 24-bit, top-down", MakeBmp({.height = -2, .pixels = Bgr24Rows(true)}), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, 24-bit, palette kept and a gap before the pixels",
                 MakeBmp({.palette = {B, B}, .gap = 10, .pixels = Bgr24Rows()}), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, 8-bit palette", MakeBmp({.bits = 8, .palette = kPalette, .pixels = Index8Rows()}), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, 4-bit palette", MakeBmp({.bits = 4, .palette = kPalette, .pixels = Index4Rows()}), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, 1-bit palette",
                 MakeBmp({.bits = 1, .palette = {K, W}, .pixels = Rows([](Bytes& r, int x, int y) {
                              if (x == 0) r.push_back(0);
                              if ((x + y) % 2) r.back() |= static_cast<unsigned char>(0x80 >> x);
                          }, 1)}),
                 D3DFMT_X8R8G8B8, {K, W, K, W, K, W}});
    t.push_back({"BMP 40, RLE8 with a gap", MakeBmp({.bits = 8, .compression = 1, .palette = kPalette, .gap = 6, .pixels = Rle8()}),
                 D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, RLE4", MakeBmp({.bits = 4, .compression = 2, .palette = kPalette, .pixels = Rle4()}), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 12 (OS/2), 8-bit, short palette", MakeBmp({.headerSize = 12, .bits = 8, .palette = kPalette, .pixels = Index8Rows()}),
                 D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 12 (OS/2), 24-bit", MakeBmp({.headerSize = 12, .pixels = Bgr24Rows()}), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 16 (OS/2 2), 24-bit", MakeBmp({.headerSize = 16, .pixels = Bgr24Rows()}), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 64 (OS/2 2), 8-bit palette", MakeBmp({.headerSize = 64, .bits = 8, .palette = kPalette, .pixels = Index8Rows()}),
                 D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, 16-bit 5-5-5", MakeBmp({.bits = 16, .pixels = Packed16Rows(Pack555)}), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, 16-bit 5-6-5 bit fields and a palette",
                 MakeBmp({.bits = 16, .compression = 3, .palette = {B, G}, .masks = {0xF800, 0x7E0, 0x1F}, .masksAfter = true,
                          .pixels = Packed16Rows(Pack565)}),
                 D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 56, 16-bit 4-4-4-4 with alpha",
                 MakeBmp({.headerSize = 56, .bits = 16, .compression = 3, .masks = {0xF00, 0xF0, 0xF, 0xF000},
                          .pixels = Packed16Rows(Pack4444)}),
                 D3DFMT_A8R8G8B8, WithAlpha(0x88)});
    t.push_back({"BMP 52, 16-bit 5-6-5 bit fields", MakeBmp({.headerSize = 52, .bits = 16, .compression = 3, .masks = {0xF800, 0x7E0, 0x1F}, .pixels = Packed16Rows(Pack565)}),
                 D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 108, 32-bit, red in the low byte, alpha",
                 MakeBmp({.headerSize = 108, .bits = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
                          .pixels = Packed32Rows(PackAbgr)}),
                 D3DFMT_A8R8G8B8, WithAlpha(0x80)});
    // Bit fields in layouts SDL has no format for, and alpha bit fields: read by the reader's own masks.
    t.push_back({"BMP 52, 16-bit 6-5-5 bit fields", MakeBmp({.headerSize = 52, .bits = 16, .compression = 3, .masks = {0xFC00, 0x3E0, 0x1F}, .pixels = Packed16Rows(Pack655)}),
                 D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, 32-bit 10-10-10 bit fields red lowest, no alpha mask",
                 MakeBmp({.bits = 32, .compression = 3, .masks = {0x3FF, 0xFFC00, 0x3FF00000}, .masksAfter = true, .pixels = Packed32Rows(Pack1010102Junk)}),
                 D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 124, 32-bit 2-10-10-10 bit fields, alpha 1 of 3",
                 MakeBmp({.headerSize = 124, .bits = 32, .compression = 3, .masks = {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, .pixels = Packed32Rows(Pack2101010)}),
                 D3DFMT_A8R8G8B8, WithAlpha(0x55)});
    t.push_back({"BMP 108, 32-bit bit fields, top-down, every alpha zero",
                 MakeBmp({.headerSize = 108, .height = -2, .bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                          .pixels = Packed32Rows(PackArgb0, true)}),
                 D3DFMT_A8R8G8B8, WithAlpha(0)});
    t.push_back({"BMP 40, 32-bit alpha bit fields after the header",
                 MakeBmp({.bits = 32, .compression = 6, .masks = {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, .masksAfter = true, .pixels = Packed32Rows(PackBgra)}),
                 D3DFMT_A8R8G8B8, WithAlpha(0x40)});
    t.push_back({"BMP 56, 32-bit alpha bit fields",
                 MakeBmp({.headerSize = 56, .bits = 32, .compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = Packed32Rows(PackArgb40)}),
                 D3DFMT_A8R8G8B8, WithAlpha(0x40)});
    t.push_back({"BMP 108, 32-bit alpha bit fields, blue on top",
                 MakeBmp({.headerSize = 108, .bits = 32, .compression = 6, .masks = {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, .pixels = Packed32Rows(PackBgra)}),
                 D3DFMT_A8R8G8B8, WithAlpha(0x40)});
    t.push_back({"BMP 56, 16-bit 1-5-5-5 alpha bit fields, alpha bits clear",
                 MakeBmp({.headerSize = 56, .bits = 16, .compression = 6, .masks = {0x7C00, 0x3E0, 0x1F, 0x8000}, .pixels = Packed16Rows(Pack555)}),
                 D3DFMT_A8R8G8B8, WithAlpha(0)});
    t.push_back({"BMP 124, 24-bit with a palette", MakeBmp({.headerSize = 124, .palette = {R}, .pixels = Bgr24Rows()}),
                 D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"BMP 40, 32-bit, fourth bytes zero",
                 MakeBmp({.bits = 32, .pixels = Packed32Rows([](Argb c) { return c & 0xFFFFFFu; })}), D3DFMT_X8R8G8B8, kPicture});

    // TGA, uncompressed 24-bit and run-length 32-bit, from each corner.
    auto tga = [](std::uint8_t type, std::uint8_t descriptor, bool flipX, bool flipY) {
        Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, static_cast<unsigned char>(type == 10 ? 32 : 24), descriptor};
        for (int row = 0; row < 2; ++row) {
            const int y = flipY ? 1 - row : row;
            for (int col = 0; col < 3; ++col) {
                const Argb c = At(flipX ? 2 - col : col, y);
                if (type == 10) b.push_back(0);   // a raw packet of one pixel
                b.insert(b.end(), {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c >> 16)});
                if (type == 10) b.push_back(0xFF);
            }
        }
        return b;
    };
    t.push_back({"TGA from the bottom left", tga(2, 0x00, false, true), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"TGA from the top left", tga(2, 0x20, false, false), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"TGA from the bottom right", tga(2, 0x10, true, true), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"TGA from the top right", tga(2, 0x30, true, false), D3DFMT_X8R8G8B8, kPicture});
    t.push_back({"TGA run-length 32-bit from the top right", tga(10, 0x38, true, false), D3DFMT_A8R8G8B8, kPicture});
    return t;
}

struct Refused {
    const char* name;
    Bytes bytes;
    const char* why;
};

std::vector<Refused> RefusedPictures() {
    std::vector<Refused> r;
    Bytes cut = MakeBmp({.pixels = Bgr24Rows()});
    cut.resize(cut.size() - 3);
    r.push_back({"BMP with its last scan line cut short", cut, "BMP scan lines cut short"});
    r.push_back({"BMP with a palette larger than 8 bits can index",
                 MakeBmp({.bits = 8, .palette = kPalette, .colorsUsed = 300, .pixels = Index8Rows()}), "palette of 300 colours for 8-bit pixels"});
    r.push_back({"BMP with a pixel index past its palette",
                 MakeBmp({.bits = 8, .palette = {K, R, G, B}, .pixels = Index8Rows()}), "BMP pixel index 4 lies past its palette of 4 colours"});
    r.push_back({"BMP whose palette claims more than the file holds",
                 [] { Bytes b = MakeBmp({.bits = 8, .palette = kPalette, .pixels = {}}); Put32(b, 46, 200); return b; }(), "BMP palette cut short"});
    r.push_back({"RLE8 BMP stored top-down", MakeBmp({.height = -2, .bits = 8, .compression = 1, .palette = kPalette, .pixels = Rle8()}),
                 "a top-down BMP cannot be run-length compressed"});
    r.push_back({"RLE8 BMP with an index past its palette", MakeBmp({.bits = 8, .compression = 1, .palette = {K, R, G}, .pixels = Rle8()}),
                 "BMP pixel index 4 lies past its palette of 3 colours"});
    r.push_back({"BMP with a 20-byte header", MakeBmp({.headerSize = 20, .pixels = Bgr24Rows()}), "unknown BMP header size 20"});
    r.push_back({"BMP of 2-bit pixels", MakeBmp({.bits = 2, .palette = {K, W}, .pixels = Bytes(8, 0)}), "2-bit BMP pixels are not supported"});
    r.push_back({"BMP holding a JPEG", MakeBmp({.compression = 4, .pixels = Bytes(16, 0)}), "JPEG or PNG inside a BMP is not supported"});
    r.push_back({"OS/2 BMP with Huffman compression", MakeBmp({.headerSize = 64, .bits = 1, .compression = 3, .palette = {K, W}, .pixels = Bytes(8, 0)}),
                 "OS/2 BMP compression 3 is not supported"});
    r.push_back({"BMP whose pixels would start past its end", [] { Bytes b = MakeBmp({.pixels = Bgr24Rows()}); Put32(b, 10, 4000); return b; }(),
                 "BMP pixel offset lies past the end of the file"});
    r.push_back({"BMP 3000000 x 2000000", [] { Bytes b = MakeBmp({.pixels = Bgr24Rows()}); Put32(b, 18, 3000000); Put32(b, 22, 2000000); return b; }(),
                 "BMP of 3000000 x 2000000 is larger than the largest texture (8192)"});
    r.push_back({"BMP with a bit-field mask of two runs",
                 MakeBmp({.bits = 16, .compression = 3, .masks = {0xF00F, 0x7E0, 0x1F}, .masksAfter = true, .pixels = Packed16Rows(Pack565)}),
                 "BMP bit-field mask 0x0000F00F is not one run of bits"});
    r.push_back({"BMP of width -127", [] { Bytes b = MakeBmp({.pixels = Bgr24Rows()}); Put32(b, 18, static_cast<std::uint32_t>(-127)); return b; }(),
                 "bad BMP size -127 x 2"});
    return r;
}

std::vector<Argb> Level0(IDirect3DTexture9* t) {
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    D3DLOCKED_RECT r{};
    std::vector<Argb> out;
    if (FAILED(t->LockRect(0, &r, nullptr, D3DLOCK_READONLY))) return out;
    for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x)
            out.push_back(*reinterpret_cast<const Argb*>(static_cast<const unsigned char*>(r.pBits) + y * r.Pitch + x * 4));
    t->UnlockRect(0);
    return out;
}

// Collects what the platform layer reports while it lives.
struct DebugOutput {
    std::vector<std::string> lines;
    DebugOutput() { platform::win::SetDebugOutput([this](const char* s) { lines.emplace_back(s); }); }
    ~DebugOutput() { platform::win::SetDebugOutput({}); }
};

TEST(PictureReaders, EveryHeaderKindCompressionAndOriginGivesItsTexelsTopRowFirst) {
    TestDevice t;
    for (const Taken& c : TakenPictures()) {
        SCOPED_TRACE(c.name);
        DebugOutput out;
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(t.dev, c.bytes.data(), static_cast<UINT>(c.bytes.size()), &tex), D3D_OK)
            << (out.lines.empty() ? "" : out.lines[0]);
        if (!tex) continue;   // the other cases still run
        D3DSURFACE_DESC d{};
        tex->GetLevelDesc(0, &d);
        EXPECT_EQ(d.Format, c.format);
        std::vector<Argb> texels = Level0(tex);
        if (c.format == D3DFMT_X8R8G8B8)
            for (Argb& v : texels) v |= 0xFF000000;
        EXPECT_EQ(texels, c.texels);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(c.bytes.data(), static_cast<UINT>(c.bytes.size()), &info), D3D_OK);
        EXPECT_EQ(info.Width, d.Width);
        EXPECT_EQ(info.Height, d.Height);
        EXPECT_EQ(info.Format, d.Format);
        tex->Release();
    }
}

TEST(PictureReaders, BrokenAndUnsupportedPicturesAreRefusedByBothCallsWithTheReasonInTheLog) {
    TestDevice t;
    for (const Refused& c : RefusedPictures()) {
        SCOPED_TRACE(c.name);
        DebugOutput out;
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(t.dev, c.bytes.data(), static_cast<UINT>(c.bytes.size()), &tex),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(tex, nullptr);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_NE(out.lines[0].find(std::string("D3DX: can't load picture in memory: ") + c.why), std::string::npos) << out.lines[0];
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(c.bytes.data(), static_cast<UINT>(c.bytes.size()), &info), D3DXERR_INVALIDDATA);
    }
}

TEST(PictureReaders, AnAlphaBitFieldBitmapResourceHasItsPixelsAfterItsFourMasks) {
    TestDevice t;
    const Bytes file = MakeBmp({.bits = 32, .compression = 6, .masks = {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, .masksAfter = true,
                                .pixels = Packed32Rows(PackBgra)});
    fixtures::Embed("BITMAP", 9301, Bytes(file.begin() + 14, file.end()));   // a DIB: no file header
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromResourceA(t.dev, nullptr, MAKEINTRESOURCE(9301), &tex), D3D_OK);
    EXPECT_EQ(Level0(tex), WithAlpha(0x40));
    tex->Release();
}

TEST(PictureReaders, ARefusedFileIsNamedInTheLog) {
    TestDevice t;
    const std::string path = "/tmp/lumaris_readers_" + std::to_string(getpid()) + ".bmp";
    const Bytes bytes = RefusedPictures()[0].bytes;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    DebugOutput out;
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileA(t.dev, path.c_str(), &tex), D3DXERR_INVALIDDATA);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], "D3DX: can't load " + path + ": BMP scan lines cut short");
    std::remove(path.c_str());
}

}  // namespace

namespace {

// A DDS file: the plain header, the extended one when `dxgi` is set, then `data`.
struct DdsSpec {
    std::uint32_t width = 2, height = 2;
    std::uint32_t pfFlags = 0x40;   // RGB
    const char* fourCC = nullptr;
    std::uint32_t bits = 32, r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0;
    std::uint32_t flags = 0x1007, caps = 0x1000, caps2 = 0, depth = 0, mipCount = 0;
    std::uint32_t dxgi = 0, dimension = 3, misc = 0, arraySize = 1;
    Bytes data = {};
};

Bytes MakeDds(const DdsSpec& s) {
    Bytes b(128, 0);
    Put32(b, 0, 0x20534444);
    Put32(b, 4, 124);
    Put32(b, 8, s.flags);
    Put32(b, 12, s.height);
    Put32(b, 16, s.width);
    Put32(b, 24, s.depth);
    Put32(b, 28, s.mipCount);
    Put32(b, 76, 32);
    Put32(b, 80, s.dxgi ? 0x4 : s.pfFlags);
    if (s.dxgi || s.fourCC) std::memcpy(&b[84], s.dxgi ? "DX10" : s.fourCC, 4);
    Put32(b, 88, s.bits);
    Put32(b, 92, s.r), Put32(b, 96, s.g), Put32(b, 100, s.b), Put32(b, 104, s.a);
    Put32(b, 108, s.caps);
    Put32(b, 112, s.caps2);
    if (s.dxgi) {
        Bytes x(20, 0);
        Put32(x, 0, s.dxgi), Put32(x, 4, s.dimension), Put32(x, 8, s.misc), Put32(x, 12, s.arraySize);
        b.insert(b.end(), x.begin(), x.end());
    }
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

Bytes Seq(std::size_t n, unsigned char first = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(first + i * 37);
    return b;
}
Bytes SwapRedBlue(Bytes b) {
    for (std::size_t i = 0; i + 3 < b.size(); i += 4) std::swap(b[i], b[i + 2]);
    return b;
}
// A one-channel block: end points a0, a1, then sixteen 3-bit indices.
Bytes ChannelBlock(unsigned char a0, unsigned char a1, const std::vector<unsigned>& indices) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 16; ++i) bits |= std::uint64_t{i < indices.size() ? indices[i] : 0u} << (3 * i);
    Bytes b = {a0, a1};
    for (int i = 0; i < 6; ++i) b.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    return b;
}

// A 128-bit BC7 or BC6H block written field by field, lowest bit first, as the formats lay them out.
struct Block {
    Bytes bytes = Bytes(16, 0);
    int at = 0;

    Block& operator()(unsigned value, int bits) {
        for (int i = 0; i < bits; ++i, ++at)
            if (value >> i & 1) bytes[static_cast<std::size_t>(at / 8)] |= static_cast<unsigned char>(1 << (at % 8));
        return *this;
    }
    Block& operator()(std::initializer_list<unsigned> values, int bits) {
        for (unsigned v : values) (*this)(v, bits);
        return *this;
    }
    // Bits `from` down to `to` of `value`, the highest first: BC6H's reversed fields.
    Block& Reversed(unsigned value, int from, int to) {
        for (int bit = from; bit >= to; --bit) (*this)(value >> bit & 1, 1);
        return *this;
    }
    // Sixteen indices of `bits` bits, texel by texel, those of the anchor texels a bit shorter.
    Block& Indices(const std::array<unsigned, 16>& indices, int bits, std::initializer_list<int> anchors) {
        for (int t = 0; t < 16; ++t)
            (*this)(indices[static_cast<std::size_t>(t)], std::find(anchors.begin(), anchors.end(), t) != anchors.end() ? bits - 1 : bits);
        return *this;
    }
    Bytes Done() const {
        EXPECT_EQ(at, 128) << "a block holds 128 bits";
        return bytes;
    }
};

using Rgba = std::array<int, 4>;
// Sixteen texels given as R, G, B, A, stored as A8R8G8B8 is in memory.
Bytes Bgra(const std::array<Rgba, 16>& texels) {
    Bytes out;
    for (const Rgba& t : texels) out.insert(out.end(), {static_cast<unsigned char>(t[2]), static_cast<unsigned char>(t[1]), static_cast<unsigned char>(t[0]), static_cast<unsigned char>(t[3])});
    return out;
}
// Sixteen texels of half floats R, G, B, A as A16B16G16R16F is in memory.
using Half4 = std::array<std::uint16_t, 4>;
Bytes Halves(const std::array<Half4, 16>& texels) {
    Bytes out;
    for (const Half4& t : texels)
        for (std::uint16_t h : t) out.insert(out.end(), {static_cast<unsigned char>(h), static_cast<unsigned char>(h >> 8)});
    return out;
}

// One BC7 block of every mode, its end points and indices chosen so that each texel's colour follows by
// hand from the format's rules: end points widened to 8 bits by their P-bit and then their top bits
// again, texel = ((64 − w) · e0 + w · e1 + 32) >> 6 with w from the weights in 64ths for 2-bit (0 21 43
// 64), 3-bit (0 9 18 27 37 46 55 64) and 4-bit (0 4 9 13 17 21 26 30 34 38 43 47 51 55 60 64) indices.
struct Bc7Case {
    const char* name;
    Bytes block;
    Bytes texels;
};
std::vector<Bc7Case> Bc7Blocks() {
    std::vector<Bc7Case> c;
    {   // Mode 0: three subsets (partition 0: 0011 0011 0211 2222, anchors 0, 3, 15), 4-bit colours and a P-bit
        // for each end point, so 5 bits: 31 -> 255, 30 -> 247, 15 -> 123, 1 -> 8.
        const Rgba a0 = {0, 0, 0, 255}, a1 = {255, 8, 8, 255}, b0 = {0, 247, 0, 255}, b1 = {8, 255, 8, 255};
        const Rgba c0 = {0, 0, 247, 255}, c1 = {123, 123, 123, 255};
        const Rgba mid = {108, 3, 3, 255};   // a0 to a1 at 27/64: (27·255 + 32) >> 6, (27·8 + 32) >> 6
        c.push_back({"BC7 mode 0", Block()(1, 1)(0, 4)({0, 15, 0, 0, 0, 7}, 4)({0, 0, 15, 15, 0, 7}, 4)({0, 0, 0, 0, 15, 7}, 4)({0, 1, 0, 1, 0, 1}, 1)
                                       .Indices({0, 3, 7, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0}, 3, {0, 3, 15}).Done(),
                     Bgra({a0, mid, b1, b0, a1, a1, b1, b1, a1, c1, c1, b1, c1, c1, c1, c0})});
    }
    {   // Mode 1: two subsets (partition 13: top two rows, bottom two; anchors 0, 15), 6-bit colours and a
        // P-bit shared by a subset's end points, so 7 bits: p 1: 0 -> 2, 63 -> 255, 32 -> 131; p 0: 63 -> 253,
        // 10 -> 40, 20 -> 80, 30 -> 120.
        const Rgba a0 = {2, 2, 2, 255}, a1 = {255, 131, 2, 255}, b0 = {0, 0, 253, 255}, b1 = {40, 80, 120, 255};
        const Rgba mid = {148, 77, 2, 255};   // a0 to a1 at 37/64: (27·2 + 37·255 + 32) >> 6 ...
        c.push_back({"BC7 mode 1", Block()(2, 2)(13, 6)({0, 63, 0, 10}, 6)({0, 32, 0, 20}, 6)({0, 0, 63, 30}, 6)({1, 0}, 1)
                                       .Indices({0, 4, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0}, 3, {0, 15}).Done(),
                     Bgra({a0, mid, a1, a1, a1, a1, a1, a1, b1, b1, b1, b1, b1, b1, b1, b0})});
    }
    {   // Mode 2: three subsets (partition 11: columns 0 and 1, 2, 3; anchors 0, 6, 15), 5-bit colours, no
        // P-bits: 31 -> 255, 16 -> 132, 1 -> 8, 2 -> 16, 3 -> 24.
        const Rgba a0 = {255, 0, 0, 255}, a1 = {0, 255, 0, 255}, b0 = {0, 0, 255, 255}, b1 = {132, 132, 132, 255};
        const Rgba c0 = {8, 16, 24, 255}, c1 = {255, 255, 255, 255};
        const Rgba a21 = {171, 84, 0, 255}, b43 = {89, 89, 172, 255}, b21 = {43, 43, 215, 255}, c21 = {89, 94, 100, 255};
        c.push_back({"BC7 mode 2", Block()(4, 3)(11, 6)({31, 0, 0, 16, 1, 31}, 5)({0, 31, 0, 16, 2, 31}, 5)({0, 0, 31, 16, 3, 31}, 5)
                                       .Indices({0, 3, 2, 3, 1, 3, 1, 0, 0, 0, 3, 3, 3, 3, 0, 1}, 2, {0, 6, 15}).Done(),
                     Bgra({a0, a1, b43, c1, a21, a1, b21, c0, a0, a0, b1, c1, a1, a1, b0, c21})});
    }
    {   // Mode 3: two subsets (partition 0: columns 0 and 1, 2 and 3; anchors 0, 15), 7-bit colours and a
        // P-bit for each end point: exact 8-bit values.
        const Rgba a1 = {255, 129, 1, 255}, b0 = {20, 40, 60, 255};
        const Rgba a21 = {84, 42, 0, 255}, b43 = {178, 184, 191, 255}, b21 = {97, 111, 124, 255};
        c.push_back({"BC7 mode 3", Block()(8, 4)(0, 6)({0, 127, 10, 127}, 7)({0, 64, 20, 127}, 7)({0, 0, 30, 127}, 7)({0, 1, 0, 1}, 1)
                                       .Indices({1, 3, 0, 0, 3, 3, 0, 0, 3, 3, 0, 0, 3, 3, 2, 1}, 2, {0, 15}).Done(),
                     Bgra({a21, a1, b0, b0, a1, a1, b0, b0, a1, a1, b0, b0, a1, a1, b43, b21})});
    }
    {   // Mode 4: one subset, 5-bit colour (31 16 8 -> 255 132 66), 6-bit alpha (0, 63 -> 255); the index
        // selector set, so colour takes the 3-bit indices and alpha the 2-bit ones; rotation 1 swaps alpha
        // and red.
        const Rgba zero = {0, 0, 0, 0}, full = {255, 132, 66, 255};
        const Rgba alpha21 = {84, 132, 66, 255};    // alpha at 21/64 = 84, then swapped with red
        const Rgba colour37 = {255, 76, 38, 147};   // colour at 37/64: 147 76 38, red then swapped with alpha
        c.push_back({"BC7 mode 4, index selector and rotation", Block()(16, 5)(1, 2)(1, 1)({0, 31}, 5)({0, 16}, 5)({0, 8}, 5)({0, 63}, 6)
                                       .Indices({0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 2, {0})
                                       .Indices({0, 7, 4, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 3, {0}).Done(),
                     Bgra({zero, alpha21, colour37, full, full, full, full, full, full, full, full, full, full, full, full, full})});
    }
    {   // Mode 5: one subset, 7-bit colour (127 64 1 -> 255 129 2), 8-bit alpha 255 to 0, 2-bit indices for
        // each; rotation 3 swaps alpha and blue.
        const Rgba first = {0, 0, 255, 0};        // colour 0, alpha 255, swapped
        const Rgba alpha21 = {255, 129, 171, 2};  // alpha at 21/64 of 255 to 0: 171
        const Rgba colour43 = {171, 87, 0, 1};    // colour at 43/64: 171 87 1; alpha 0
        const Rgba last = {255, 129, 0, 2};
        c.push_back({"BC7 mode 5, rotation", Block()(32, 6)(3, 2)({0, 127}, 7)({0, 64}, 7)({0, 1}, 7)({255, 0}, 8)
                                       .Indices({0, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 2, {0})
                                       .Indices({0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 2, {0}).Done(),
                     Bgra({first, alpha21, colour43, last, last, last, last, last, last, last, last, last, last, last, last, last})});
    }
    {   // Mode 6: one subset, 7-bit RGBA and a P-bit for each end point: (16 32 64 128) to (255 129 65 255),
        // 4-bit indices.
        const Rgba e0 = {16, 32, 64, 128}, e1 = {255, 129, 65, 255};
        const Rgba w30 = {128, 77, 64, 188}, w34 = {143, 84, 65, 195};
        c.push_back({"BC7 mode 6", Block()(64, 7)({8, 127}, 7)({16, 64}, 7)({32, 32}, 7)({64, 127}, 7)({0, 1}, 1)
                                       .Indices({0, 15, 7, 8, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, 4, {0}).Done(),
                     Bgra({e0, e1, w30, w34, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1})});
    }
    {   // Mode 7: two subsets (partition 13; anchors 0, 15), 5-bit RGBA and a P-bit for each end point, so 6
        // bits: 63 -> 255, 1 -> 4, 32 -> 130, 16 -> 65, 8 -> 32, 4 -> 16.
        const Rgba a0 = {0, 0, 0, 0}, a1 = {255, 255, 4, 255}, b0 = {130, 65, 32, 16};
        const Rgba a21 = {84, 84, 1, 84}, b43 = {214, 193, 182, 177}, b21 = {171, 127, 105, 94};
        c.push_back({"BC7 mode 7", Block()(128, 8)(13, 6)({0, 31, 16, 31}, 5)({0, 31, 8, 31}, 5)({0, 0, 4, 31}, 5)({0, 31, 2, 31}, 5)({0, 1, 0, 1}, 1)
                                       .Indices({0, 3, 1, 3, 3, 3, 3, 3, 0, 2, 0, 0, 0, 0, 0, 1}, 2, {0, 15}).Done(),
                     Bgra({a0, a1, a21, a1, a1, a1, a1, a1, b0, b43, b0, b0, b0, b0, b0, b21})});
    }
    {   // A first byte of zero is no mode: the block reads as transparent black.
        Bytes reserved(16, 0xFF);
        reserved[0] = 0;
        c.push_back({"BC7 reserved mode", reserved, Bytes(64, 0)});
    }
    return c;
}

// BC6H blocks whose halves follow by hand: end points unquantized (unsigned, 10 bits: 0 -> 0, 1023 ->
// 0xFFFF, else 64·x + 32; signed: |x| widened the same way, the top of the range to 0x7FFF), interpolated
// as BC7's, then 31/64 of the unsigned value or 31/32 of the signed one's magnitude, with its sign.
struct Bc6hCase {
    const char* name;
    unsigned dxgi;
    Bytes block;
    Bytes texels;
};
std::vector<Bc6hCase> Bc6hBlocks() {
    std::vector<Bc6hCase> c;
    constexpr std::uint16_t kOne = 0x3C00;
    {   // Mode 3: one subset, two 10-bit end points as they are: (0 512 1023) and (1023 0 256).
        const Half4 e0 = {0x0000, 0x3E0F, 0x7BFF, kOne}, e1 = {0x7BFF, 0x0000, 0x1F0F, kOne};
        const Half4 w34 = {0x41DF, 0x1D17, 0x4AA0, kOne};
        c.push_back({"BC6H unsigned, mode 3", 95,
                     Block()(3, 5)({0, 512, 1023}, 10)({1023, 0, 256}, 10).Indices({0, 15, 8, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, 4, {0}).Done(),
                     Halves({e0, e1, w34, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1})});
    }
    {   // The same mode signed: (−256 100 511) and (0 −1 −512) in two's complement.
        const Half4 e0 = {0xBE1F, 0x1857, 0x7BFF, kOne}, e1 = {0x0000, 0x805D, 0xFBFF, kOne};
        const Half4 w34 = {0x9D1E, 0x0B37, 0x87C0, kOne};
        c.push_back({"BC6H signed, mode 3", 96,
                     Block()(3, 5)({0x300, 100, 511}, 10)({0, 0x3FF, 0x200}, 10).Indices({0, 15, 8, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, 4, {0}).Done(),
                     Halves({e0, e1, w34, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1})});
    }
    {   // Mode 0: two subsets (partition 13: top two rows, bottom two; anchors 0, 15), a 10-bit base (100 200
        // 300) and 5-bit signed differences from it: (+15 −16 0), (+1 −1 +2), (−2 0 +3), spread over the
        // block as the mode lays them out.
        const unsigned r1 = 15, g1 = 16, b1 = 0, r2 = 1, g2 = 31, b2 = 2, r3 = 30, g3 = 0, b3 = 3;
        const Half4 e0 = {0x0C2B, 0x1847, 0x2463, kOne}, e1 = {0x0DFC, 0x1657, 0x2463, kOne};
        const Half4 e2 = {0x0C4A, 0x1828, 0x24A1, kOne}, e3 = {0x0BED, 0x1847, 0x24C0, kOne};
        const Half4 w37 = {0x0D38, 0x1728, 0x2463, kOne};
        c.push_back({"BC6H unsigned, mode 0, two subsets of differences", 95,
                     Block()(0, 2)(g2 >> 4, 1)(b2 >> 4, 1)(b3 >> 4, 1)(100, 10)(200, 10)(300, 10)(r1, 5)(g3 >> 4, 1)(g2 & 15, 4)(g1, 5)(b3 & 1, 1)
                         (g3 & 15, 4)(b1, 5)(b3 >> 1 & 1, 1)(b2 & 15, 4)(r2, 5)(b3 >> 2 & 1, 1)(r3, 5)(b3 >> 3 & 1, 1)(13, 5)
                         .Indices({0, 4, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 7, 0}, 3, {0, 15}).Done(),
                     Halves({e0, w37, e1, e1, e1, e1, e1, e1, e2, e2, e2, e2, e2, e2, e3, e2})});
    }
    {   // Mode 15: a 16-bit base whose top six bits are stored highest first, and 4-bit differences:
        // red 0x4400 + 7, green 0 − 1 (wrapping to 0xFFFF), blue 0x3FF + 0.
        const Half4 e0 = {0x20F0, 0x0000, 0x01EF, kOne}, e1 = {0x20F3, 0x7BFF, 0x01EF, kOne};
        c.push_back({"BC6H unsigned, mode 15, reversed bits", 95,
                     Block()(15, 5)(0x4400 & 0x3FF, 10)(0, 10)(0x3FF, 10)(7, 4).Reversed(0x4400, 15, 10)(15, 4).Reversed(0, 15, 10)(0, 4).Reversed(0x3FF, 15, 10)
                         .Indices({0, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, 4, {0}).Done(),
                     Halves({e0, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1, e1})});
    }
    {   // Mode 19 is reserved: opaque black.
        Bytes reserved(16, 0xA5);
        reserved[0] = 19;
        const Half4 black = {0, 0, 0, kOne};
        c.push_back({"BC6H reserved mode", 95, reserved, Halves({black, black, black, black, black, black, black, black, black, black, black, black, black, black, black, black})});
    }
    return c;
}

// Level `level` of a texture as packed rows of `rowBytes`, `rows` of them.
Bytes RawLevel(IDirect3DTexture9* t, UINT level, std::size_t rowBytes, UINT rows) {
    D3DLOCKED_RECT r{};
    Bytes out;
    if (FAILED(t->LockRect(level, &r, nullptr, D3DLOCK_READONLY))) return out;
    for (UINT y = 0; y < rows; ++y) {
        const auto* row = static_cast<const unsigned char*>(r.pBits) + static_cast<std::size_t>(y) * r.Pitch;
        out.insert(out.end(), row, row + rowBytes);
    }
    t->UnlockRect(level);
    return out;
}

struct TakenDds {
    const char* name;
    Bytes bytes;
    D3DFORMAT format;
    UINT levels;
    std::size_t rowBytes;   // of level 0
    UINT rows;
    Bytes level0;
};

std::vector<TakenDds> TakenDdsFiles() {
    std::vector<TakenDds> t;
    const Bytes px16 = Seq(16), px12 = Seq(12), px8 = Seq(8), px4 = Seq(4);
    t.push_back({"A8R8G8B8", MakeDds({.pfFlags = 0x41, .a = 0xFF000000, .data = px16}), D3DFMT_A8R8G8B8, 1, 8, 2, px16});
    t.push_back({"X8R8G8B8", MakeDds({.data = px16}), D3DFMT_X8R8G8B8, 1, 8, 2, px16});
    t.push_back({"A8B8G8R8", MakeDds({.pfFlags = 0x41, .r = 0xFF, .b = 0xFF0000, .a = 0xFF000000, .data = px16}), D3DFMT_A8R8G8B8, 1, 8, 2,
                 SwapRedBlue(px16)});
    Bytes widened;
    for (int i = 0; i < 4; ++i) widened.insert(widened.end(), {px12[i * 3], px12[i * 3 + 1], px12[i * 3 + 2], 0xFF});
    t.push_back({"R8G8B8", MakeDds({.bits = 24, .data = px12}), D3DFMT_X8R8G8B8, 1, 8, 2, widened});
    t.push_back({"R5G6B5", MakeDds({.bits = 16, .r = 0xF800, .g = 0x7E0, .b = 0x1F, .data = px8}), D3DFMT_R5G6B5, 1, 4, 2, px8});
    t.push_back({"X1R5G5B5", MakeDds({.bits = 16, .r = 0x7C00, .g = 0x3E0, .b = 0x1F, .data = px8}), D3DFMT_X1R5G5B5, 1, 4, 2, px8});
    t.push_back({"A1R5G5B5", MakeDds({.pfFlags = 0x41, .bits = 16, .r = 0x7C00, .g = 0x3E0, .b = 0x1F, .a = 0x8000, .data = px8}),
                 D3DFMT_A1R5G5B5, 1, 4, 2, px8});
    t.push_back({"A4R4G4B4", MakeDds({.pfFlags = 0x41, .bits = 16, .r = 0xF00, .g = 0xF0, .b = 0xF, .a = 0xF000, .data = px8}),
                 D3DFMT_A4R4G4B4, 1, 4, 2, px8});
    t.push_back({"L8", MakeDds({.pfFlags = 0x20000, .bits = 8, .r = 0xFF, .g = 0, .b = 0, .data = px4}), D3DFMT_L8, 1, 2, 2, px4});
    t.push_back({"A8L8", MakeDds({.pfFlags = 0x20001, .bits = 16, .r = 0xFF, .g = 0, .b = 0, .a = 0xFF00, .data = px8}), D3DFMT_A8L8, 1,
                 4, 2, px8});
    t.push_back({"A8", MakeDds({.pfFlags = 0x2, .bits = 8, .r = 0, .g = 0, .b = 0, .a = 0xFF, .data = px4}), D3DFMT_A8, 1, 2, 2, px4});
    t.push_back({"DXT1", MakeDds({.pfFlags = 0x4, .fourCC = "DXT1", .data = px8}), D3DFMT_DXT1, 1, 8, 1, px8});
    t.push_back({"extended BC1", MakeDds({.dxgi = 71, .data = px8}), D3DFMT_DXT1, 1, 8, 1, px8});
    t.push_back({"extended BC3 (sRGB)", MakeDds({.dxgi = 78, .data = Seq(16)}), D3DFMT_DXT5, 1, 16, 1, Seq(16)});
    t.push_back({"extended R8G8B8A8", MakeDds({.dxgi = 28, .data = px16}), D3DFMT_A8R8G8B8, 1, 8, 2, SwapRedBlue(px16)});
    t.push_back({"extended B8G8R8A8", MakeDds({.dxgi = 87, .data = px16}), D3DFMT_A8R8G8B8, 1, 8, 2, px16});
    t.push_back({"extended B8G8R8X8", MakeDds({.dxgi = 88, .data = px16}), D3DFMT_X8R8G8B8, 1, 8, 2, px16});
    // BC4, 4 × 2: 200 and 40 at the ends, then 86 (two sevenths of the way) and, with a0 <= a1, 0 and 255.
    const Bytes bc4 = ChannelBlock(200, 40, {0, 1, 6, 0, 1, 0, 1, 0});
    t.push_back({"ATI1 to L8", MakeDds({.width = 4, .pfFlags = 0x4, .fourCC = "ATI1", .data = bc4}), D3DFMT_L8, 1, 4, 2,
                 {200, 40, 86, 200, 40, 200, 40, 200}});
    const Bytes bc4b = ChannelBlock(10, 20, {6, 7, 0, 1});
    t.push_back({"extended BC4 to L8", MakeDds({.width = 4, .height = 1, .dxgi = 80, .data = bc4b}), D3DFMT_L8, 1, 4, 1, {0, 255, 10, 20}});
    // BC5, 5 × 1: two blocks across, the second cut to one column. Red and green become R and G.
    Bytes bc5 = ChannelBlock(255, 0, {}), green = ChannelBlock(0, 0, {});
    bc5.insert(bc5.end(), green.begin(), green.end());
    const Bytes red2 = ChannelBlock(0, 0, {}), green2 = ChannelBlock(128, 0, {});
    bc5.insert(bc5.end(), red2.begin(), red2.end());
    bc5.insert(bc5.end(), green2.begin(), green2.end());
    t.push_back({"ATI2 to X8R8G8B8", MakeDds({.width = 5, .height = 1, .pfFlags = 0x4, .fourCC = "ATI2", .data = bc5}), D3DFMT_X8R8G8B8, 1, 20,
                 1, {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 128, 0, 255}});
    for (const Bc7Case& b : Bc7Blocks())
        t.push_back({b.name, MakeDds({.width = 4, .height = 4, .dxgi = 98, .data = b.block}), D3DFMT_A8R8G8B8, 1, 16, 4, b.texels});
    for (const Bc6hCase& b : Bc6hBlocks())
        t.push_back({b.name, MakeDds({.width = 4, .height = 4, .dxgi = b.dxgi, .data = b.block}), D3DFMT_A16B16G16R16F, 1, 32, 4, b.texels});
    {   // sRGB BC7 reads as BC7; a level 6 × 2 keeps the first two rows of two blocks, the second cut to two columns.
        const std::vector<Bc7Case> blocks = Bc7Blocks();
        Bytes two = blocks[6].block, texels;
        two.insert(two.end(), blocks[0].block.begin(), blocks[0].block.end());
        for (int y = 0; y < 2; ++y) {
            texels.insert(texels.end(), blocks[6].texels.begin() + y * 16, blocks[6].texels.begin() + y * 16 + 16);
            texels.insert(texels.end(), blocks[0].texels.begin() + y * 16, blocks[0].texels.begin() + y * 16 + 8);
        }
        t.push_back({"BC7 sRGB, 6 x 2", MakeDds({.width = 6, .height = 2, .dxgi = 99, .data = two}), D3DFMT_A8R8G8B8, 1, 24, 2, texels});
    }
    // Mipmap caps without the count flag: the chain the file holds (16 + 4 + 4 + 4 bytes for 2 × 2, 1 × 1).
    Bytes chain = px16;
    chain.insert(chain.end(), {9, 8, 7, 6});
    t.push_back({"mipmap caps, count but no count flag", MakeDds({.caps = 0x401008, .mipCount = 2, .data = chain}), D3DFMT_X8R8G8B8, 2, 8, 2, px16});
    t.push_back({"mipmap caps, no count at all", MakeDds({.caps = 0x401008, .data = chain}), D3DFMT_X8R8G8B8, 2, 8, 2, px16});
    t.push_back({"mipmap caps, one level in the file", MakeDds({.caps = 0x401008, .mipCount = 2, .data = px16}), D3DFMT_X8R8G8B8, 1, 8, 2, px16});
    return t;
}

TEST(DdsReaders, EveryFormatAndHeaderKindGivesItsTexelsAndTheInfoCallAgrees) {
    TestDevice t;
    for (const TakenDds& c : TakenDdsFiles()) {
        SCOPED_TRACE(c.name);
        DebugOutput out;
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(t.dev, c.bytes.data(), static_cast<UINT>(c.bytes.size()), &tex), D3D_OK)
            << (out.lines.empty() ? "" : out.lines[0]);
        D3DSURFACE_DESC d{};
        tex->GetLevelDesc(0, &d);
        EXPECT_EQ(d.Format, c.format);
        EXPECT_EQ(tex->GetLevelCount(), c.levels);
        EXPECT_EQ(RawLevel(tex, 0, c.rowBytes, c.rows), c.level0);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(c.bytes.data(), static_cast<UINT>(c.bytes.size()), &info), D3D_OK);
        EXPECT_EQ(info.Width, d.Width);
        EXPECT_EQ(info.Height, d.Height);
        EXPECT_EQ(info.Format, d.Format);
        EXPECT_EQ(info.MipLevels, tex->GetLevelCount());
        tex->Release();
    }
}

TEST(DdsReaders, TheSecondLevelOfAChainFoundByItsCapsIsTheFilesOwn) {
    TestDevice t;
    Bytes chain = Seq(16);
    chain.insert(chain.end(), {9, 8, 7, 6});
    const Bytes dds = MakeDds({.caps = 0x401008, .data = chain});
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(t.dev, dds.data(), static_cast<UINT>(dds.size()), &tex), D3D_OK);
    EXPECT_EQ(RawLevel(tex, 1, 4, 1), Bytes({9, 8, 7, 6}));
    tex->Release();
}

TEST(DdsReaders, ExtendedCubeMapsHoldAllSixFaces) {
    TestDevice t;
    Bytes faces;
    for (unsigned char f = 0; f < 6; ++f) faces.insert(faces.end(), {f, f, f, 0xFF});
    const Bytes dds = MakeDds({.width = 1, .height = 1, .dxgi = 87, .misc = 0x4, .data = faces});
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(t.dev, dds.data(), static_cast<UINT>(dds.size()), &cube), D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<const unsigned char*>(r.pBits), 5);
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0);
    cube->Release();
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(dds.data(), static_cast<UINT>(dds.size()), &info), D3D_OK);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
}

TEST(DdsReaders, VolumesArraysAndFormatsWithoutATwinAreRefusedWithTheirReason) {
    TestDevice t;
    const Bytes px = Seq(64);
    const Refused cases[] = {
        {"volume by caps", MakeDds({.flags = 0x801007, .caps2 = 0x200000, .depth = 2, .data = px}), "DDS volume textures are not supported"},
        {"volume by depth", MakeDds({.flags = 0x801007, .depth = 4, .data = px}), "DDS volume textures are not supported"},
        {"extended volume", MakeDds({.dxgi = 87, .dimension = 4, .data = px}), "DDS volume textures are not supported"},
        {"extended array", MakeDds({.dxgi = 87, .arraySize = 3, .data = px}), "DDS texture arrays are not supported"},
        {"extended float format", MakeDds({.dxgi = 2, .data = px}), "DXGI format 2 has no Direct3D 9 twin"},
        {"extended header cut short", [] { Bytes b = MakeDds({.dxgi = 87}); b.resize(140); return b; }(), "DDS data cut short"},
        {"premultiplied DXT2", MakeDds({.pfFlags = 0x4, .fourCC = "DXT2", .data = px}), "unsupported DDS compression"},
        {"16-bit masks of no known format", MakeDds({.bits = 16, .r = 0xF, .g = 0xF0, .b = 0xF00, .data = px}), "unsupported DDS pixel format"},
        {"BC5 cut short", MakeDds({.width = 8, .height = 12, .pfFlags = 0x4, .fourCC = "ATI2", .data = px}), "DDS data cut short"},
        {"BC7 cut short", MakeDds({.width = 8, .height = 12, .dxgi = 98, .data = px}), "DDS data cut short"},
        {"BC6H cut short", MakeDds({.width = 8, .height = 12, .dxgi = 96, .data = px}), "DDS data cut short"},
        {"typeless BC7", MakeDds({.width = 4, .height = 4, .dxgi = 97, .data = px}), "DXGI format 97 has no Direct3D 9 twin"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        DebugOutput out;
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(t.dev, c.bytes.data(), static_cast<UINT>(c.bytes.size()), &tex), D3DXERR_INVALIDDATA);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_EQ(out.lines[0], std::string("D3DX: can't load picture in memory: ") + c.why);
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(c.bytes.data(), static_cast<UINT>(c.bytes.size()), &info), D3DXERR_INVALIDDATA);
    }
}

}  // namespace

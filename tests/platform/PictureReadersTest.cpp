// Every kind of picture header, compression and row order the loader takes, built here byte by byte and
// compared with the texels they hold; the files it refuses, each with its reason in the log; and the
// image-information call agreeing with the loader on every one of them.
#include <gtest/gtest.h>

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

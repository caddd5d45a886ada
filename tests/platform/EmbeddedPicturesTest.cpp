// The embedded pictures and cube maps as the loaders receive them: format, size and levels read from the
// bytes, and the properties the scenes rely on (normal maps of unit normals, a white logo on black,
// a white-centred border, six different faces per sky box, cube maps that match their sky boxes).
#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/res/Resource.h"

namespace {

using Bytes = std::span<const unsigned char>;

// The top byte is widened to unsigned before the shift, because 0x80 or more moved up by 24 would
// reach the sign bit of an int. None of these readers checks bounds; the caller must know that the
// bytes exist.
std::uint32_t Le32(Bytes b, std::size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24); }
std::uint16_t Le16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
// PNG stores its numbers with the high byte first: 00 00 02 00 is 512.
std::uint32_t Be32(Bytes b, std::size_t at) { return (std::uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; }

// Unknown is also the result for a recognised container whose pixel layout is not among these.
enum class Format { PngRgb, PngPalette, Bmp8, Dib4, DdsCubeRgb32, DdsCubeDxt1, Unknown };

struct Info {
    Format format = Format::Unknown;
    int width = 0, height = 0, levels = 0;
    int paletteEntries = 0;
    bool sizeConsistent = false;  // the byte count is exactly what the header describes
};

// DXT1 stores blocks of 4 × 4 texels in 8 bytes, with partial blocks rounded up. A 512 × 512 level
// takes 128 × 128 × 8 = 131072 bytes, and the 2 × 2 and 1 × 1 levels still take 8 each.
std::size_t DxtLevelSize(int w, int h) { return std::size_t(std::max(1, (w + 3) / 4)) * std::max(1, (h + 3) / 4) * 8; }

// Reads headers without decoding pixels, trying PNG, BMP file, bare bitmap and DDS in turn. Each
// branch checks the size before it reads a header, so an empty span falls through them all and
// comes back as Unknown.
Info Probe(Bytes b) {
    Info info;
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature takes 8 bytes and the IHDR chunk 25, which makes 33. IHDR must come first, so
    // its fields lie at fixed offsets.
    if (b.size() > 33 && std::memcmp(b.data(), kPng, 8) == 0 && std::memcmp(&b[12], "IHDR", 4) == 0) {
        info.width = static_cast<int>(Be32(b, 16));
        info.height = static_cast<int>(Be32(b, 20));
        const int depth = b[24], colour = b[25];
        info.levels = 1;
        // Colour type 2 is plain RGB and 3 is indexed by a palette; other combinations leave the
        // format Unknown.
        if (depth == 8 && colour == 2) info.format = Format::PngRgb;
        if (depth == 8 && colour == 3) info.format = Format::PngPalette;
        // Walk the chunks: they must end exactly with IEND, and a palette picture must have its PLTE.
        std::size_t at = 8;
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes
        // plus the data. IHDR at 8 holds 13 bytes, which puts the next chunk at 33. If the data
        // runs out before IEND, sizeConsistent stays false.
        while (at + 12 <= b.size()) {
            const std::uint32_t len = Be32(b, at);
            if (std::memcmp(&b[at + 4], "PLTE", 4) == 0) info.paletteEntries = static_cast<int>(len / 3);
            if (std::memcmp(&b[at + 4], "IEND", 4) == 0) {
                info.sizeConsistent = at + 12 == b.size();
                break;
            }
            at += 12 + len;
        }
        return info;
    }
    // Shared by both bitmap kinds: `at` is where the info header starts, 14 behind a file header
    // and 0 in a bitmap resource. It fills `info` by reference.
    auto dib = [&](std::size_t at, bool fileHeader) {
        info.width = static_cast<int>(Le32(b, at + 4));
        info.height = static_cast<int>(Le32(b, at + 8));
        const int bits = Le16(b, at + 14);
        info.paletteEntries = static_cast<int>(Le32(b, at + 32));
        // A stored count of zero means the full palette: 16 entries for 4 bits, 256 for 8.
        if (info.paletteEntries == 0) info.paletteEntries = 1 << bits;
        // Rows are padded to whole groups of 4 bytes. At 350 pixels of 4 bits, 1400 bits round up
        // to 44 groups, or 176 bytes.
        const std::size_t stride = ((std::size_t(info.width) * bits + 31) / 32) * 4;
        const std::size_t total = at + Le32(b, at) + 4u * info.paletteEntries + stride * info.height;
        // A file header also states the total size, at offset 2, and that must agree as well.
        info.sizeConsistent = total == b.size() && (!fileHeader || Le32(b, 2) == b.size());
        info.levels = 1;
        if (bits == 8 && fileHeader) info.format = Format::Bmp8;
        if (bits == 4 && !fileHeader) info.format = Format::Dib4;
    };
    if (b.size() > 54 && b[0] == 'B' && b[1] == 'M') {
        dib(14, true);
        return info;
    }
    // A bitmap resource has no signature; it is recognised by its info header, which begins with
    // its own size, 40.
    if (b.size() > 40 && Le32(b, 0) == 40) {
        dib(0, false);
        return info;
    }
    // The magic word and a header of 124 bytes make 128, where the pixels begin.
    if (b.size() > 128 && std::memcmp(b.data(), "DDS ", 4) == 0 && Le32(b, 4) == 124) {
        info.height = static_cast<int>(Le32(b, 12));
        info.width = static_cast<int>(Le32(b, 16));
        // The level count is valid only if its flag is set; without the flag there is a single
        // level.
        info.levels = (Le32(b, 8) & 0x20000) ? static_cast<int>(Le32(b, 28)) : 1;
        // The mask combines the cube map bit 0x200 with the six face bits 0x400 to 0x8000, so a
        // cube lacking a face does not pass.
        const bool cube = (Le32(b, 112) & 0xFE00) == 0xFE00;
        const bool dxt1 = (Le32(b, 80) & 0x4) && std::memcmp(&b[84], "DXT1", 4) == 0;
        const bool rgb32 = (Le32(b, 80) & 0x40) && Le32(b, 88) == 32 && Le32(b, 92) == 0xFF0000 && Le32(b, 96) == 0xFF00 && Le32(b, 100) == 0xFF;
        std::size_t face = 0;
        // Adds up one face's levels, halving each side but never below 1. One level of 256 × 256
        // at 4 bytes is 262144, so six faces and the header must come to 1572992 bytes.
        for (int l = 0, w = info.width, h = info.height; l < info.levels; ++l, w = std::max(1, w / 2), h = std::max(1, h / 2))
            face += dxt1 ? DxtLevelSize(w, h) : std::size_t(w) * h * 4;
        info.sizeConsistent = b.size() == 128 + 6 * face;
        if (cube && dxt1) info.format = Format::DdsCubeDxt1;
        if (cube && rgb32) info.format = Format::DdsCubeRgb32;
    }
    return info;
}

// A missing resource is recorded as a failure without stopping the test, and an empty span is
// returned. The span is a view, not a copy.
Bytes Resource(const char* type, int number) {
    const auto bytes = platform::res::Find(type, number);
    if (!bytes) ADD_FAILURE() << "no " << type << " resource " << number;
    return bytes.value_or(Bytes{});
}

// Pixels are stored row by row from the top with three floats each, and At does no range check.
struct Picture {
    int w = 0, h = 0;
    std::vector<float> rgb;  // 0..1
    float At(int x, int y, int c) const { return rgb[(std::size_t(y) * w + x) * 3 + c]; }
};

// Asking stb for 3 channels turns palette pictures into RGB too, so the tests can treat all
// formats alike. A failed decode is recorded and yields a picture without pixels.
Picture Decode(Bytes b) {
    Picture p;
    int n = 0;
    unsigned char* px = stbi_load_from_memory(b.data(), static_cast<int>(b.size()), &p.w, &p.h, &n, 3);
    if (!px) {
        ADD_FAILURE() << "stb cannot decode the picture: " << stbi_failure_reason();
        return p;
    }
    p.rgb.assign(px, px + std::size_t(p.w) * p.h * 3);
    for (float& v : p.rgb) v /= 255.0f;
    stbi_image_free(px);
    return p;
}

TEST(EmbeddedPictures, EveryEntryHasItsFormatSizeAndLevels) {
    // `type` comes last with a default, so that only the one BITMAP entry has to name it. The ten
    // levels of 134 are the full chain from 512 down to 1.
    struct Expect {
        int number;
        Format format;
        int width, height, levels;
        const char* type = "RCDATA";
    } table[] = {
        {132, Format::PngPalette, 512, 512, 1},   {133, Format::DdsCubeRgb32, 256, 256, 1},
        {134, Format::DdsCubeDxt1, 512, 512, 10}, {135, Format::PngRgb, 200, 200, 1},
        {136, Format::Bmp8, 256, 256, 1},         {138, Format::Bmp8, 800, 600, 1},
        {139, Format::PngRgb, 800, 600, 1},       {140, Format::Bmp8, 64, 64, 1},
        {141, Format::PngRgb, 500, 500, 1},       {118, Format::Dib4, 350, 112, 1, "BITMAP"},
    };
    for (const Expect& e : table) {
        const Info info = Probe(Resource(e.type, e.number));
        EXPECT_EQ(info.format, e.format) << "resource " << e.number;
        EXPECT_EQ(info.width, e.width) << "resource " << e.number;
        EXPECT_EQ(info.height, e.height) << "resource " << e.number;
        EXPECT_EQ(info.levels, e.levels) << "resource " << e.number;
        EXPECT_TRUE(info.sizeConsistent) << "resource " << e.number << " has bytes its header does not account for";
    }
    for (int number : {143, 144, 145, 146, 147, 148, 150, 151, 152, 153, 154, 155}) {
        const Info info = Probe(Resource("RCDATA", number));
        // The faces numbered below 150 belong to the box with 256-pixel pictures, the others to
        // the one with 512.
        const int size = number < 150 ? 256 : 512;
        EXPECT_EQ(info.format, Format::PngRgb) << "face " << number;
        EXPECT_EQ(info.width, size) << "face " << number;
        EXPECT_EQ(info.height, size) << "face " << number;
        EXPECT_TRUE(info.sizeConsistent) << "face " << number;
    }
}

TEST(EmbeddedPictures, PalettesHaveTheirColourCounts) {
    EXPECT_EQ(Probe(Resource("BITMAP", 118)).paletteEntries, 16);
    EXPECT_EQ(Probe(Resource("RCDATA", 136)).paletteEntries, 256);
    const Info stones = Probe(Resource("RCDATA", 132));
    EXPECT_GT(stones.paletteEntries, 64);
    EXPECT_LE(stones.paletteEntries, 256);
    // The stripe picture's palette is greys only.
    const Bytes stripe = Resource("RCDATA", 136);
    for (int i = 0; i < 256; ++i) {
        // The palette follows the 14 + 40 header bytes, with 4 bytes per entry. The first three
        // are the colour channels, and they are equal for a grey.
        const std::size_t at = 54 + 4 * std::size_t(i);
        EXPECT_TRUE(stripe[at] == stripe[at + 1] && stripe[at + 1] == stripe[at + 2]) << "palette entry " << i;
    }
}

TEST(EmbeddedPictures, BumpMapsHoldUnitNormalsFacingOut) {
    for (int number : {132, 135}) {
        const Picture p = Decode(Resource("RCDATA", number));
        ASSERT_GT(p.w, 0);
        double sumZ = 0;
        int offUnit = 0, tilted = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                // Maps a channel from 0..1 to -1..1: the bytes 128, 128, 255 become about 0.004,
                // 0.004, 1, a normal straight out of the surface.
                const float nx = p.At(x, y, 0) * 2 - 1, ny = p.At(x, y, 1) * 2 - 1, nz = p.At(x, y, 2) * 2 - 1;
                const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
                if (std::fabs(len - 1) > 0.08f) ++offUnit;
                // A z of 0.97 corresponds to a tilt of about 14 degrees.
                if (nz < 0.97f) ++tilted;
                EXPECT_GT(nz, 0.0f) << "resource " << number << " points into the surface at " << x << "," << y;
                sumZ += nz;
            }
        // Held as a double so that the divisions below give fractions and not whole numbers.
        const double n = double(p.w) * p.h;
        EXPECT_LT(offUnit / n, 0.01) << "resource " << number << ": normals not of unit length";
        EXPECT_GT(sumZ / n, 0.8) << "resource " << number << ": mostly facing out";
        EXPECT_GT(tilted / n, 0.15) << "resource " << number << ": a bump map needs bumps";
    }
}

TEST(EmbeddedPictures, TitleIsAWhiteLogoOnBlackInsideTheMiddle) {
    const Picture p = Decode(Resource("RCDATA", 139));
    ASSERT_EQ(p.w, 800);
    int white = 0, black = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const float v = (p.At(x, y, 0) + p.At(x, y, 1) + p.At(x, y, 2)) / 3;
            if (v > 0.9f) ++white;
            if (v < 0.03f) ++black;
            // Zoomed to twice the window and pushed back, only the middle of the picture stays in view.
            if (v > 0.5f) {
                // On 800 × 600 the bright pixels must lie within x 120 to 680 and y 150 to 450.
                EXPECT_GT(x, p.w * 0.15f) << y;
                EXPECT_LT(x, p.w * 0.85f) << y;
                EXPECT_GT(y, p.h * 0.25f) << x;
                EXPECT_LT(y, p.h * 0.75f) << x;
            }
        }
    // Of 480000 pixels, more than 4800 must be white and more than 384000 black.
    EXPECT_GT(white, p.w * p.h / 100);
    EXPECT_GT(black, p.w * p.h * 8 / 10);
}

TEST(EmbeddedPictures, BorderIsWhiteInsideAndDarkAtTheEdge) {
    const Picture p = Decode(Resource("RCDATA", 141));
    ASSERT_EQ(p.w, 500);
    for (int c = 0; c < 3; ++c) {
        // Exact comparison is sound here, because the byte 255 divided by 255.0f is exactly 1.
        EXPECT_EQ(p.At(250, 250, c), 1.0f);
        EXPECT_EQ(p.At(100, 400, c), 1.0f);
        EXPECT_LT(p.At(1, 1, c), 0.25f);
        EXPECT_LT(p.At(498, 250, c), 0.25f);
    }
}

TEST(EmbeddedPictures, WhitePictureIsWhiteEverywhere) {
    const Picture p = Decode(Resource("RCDATA", 140));
    ASSERT_EQ(p.w, 64);
    for (float v : p.rgb) ASSERT_EQ(v, 1.0f);
}

// The order matters: the tests below use the same index for this list and for the faces in the
// cube map file.
constexpr int kSpaceFaces[6] = {144, 145, 146, 147, 148, 143};  // cube faces +X, -X, +Y, -Y, +Z, -Z
constexpr int kDuskFaces[6] = {151, 152, 153, 154, 155, 150};

TEST(EmbeddedPictures, EverySkyBoxFaceIsADifferentPicture) {
    for (const int* faces : {kSpaceFaces, kDuskFaces}) {
        std::vector<Picture> p;
        for (int i = 0; i < 6; ++i) p.push_back(Decode(Resource("RCDATA", faces[i])));
        for (int i = 0; i < 6; ++i)
            for (int j = i + 1; j < 6; ++j) {
                double diff = 0;
                // Compares the pictures value by value, which needs equal sizes. The mean
                // difference has to exceed 0.01, about 2.5 steps of 255.
                for (std::size_t k = 0; k < p[i].rgb.size(); ++k) diff += std::fabs(p[i].rgb[k] - p[j].rgb[k]);
                EXPECT_GT(diff / p[i].rgb.size(), 0.01) << "faces " << faces[i] << " and " << faces[j] << " look alike";
            }
    }
}

TEST(EmbeddedPictures, SharpCubeMapIsTheSpaceSkyBox) {
    const Bytes cube = Resource("RCDATA", 133);
    ASSERT_EQ(Probe(cube).format, Format::DdsCubeRgb32);
    for (int f = 0; f < 6; ++f) {
        const Picture face = Decode(Resource("RCDATA", kSpaceFaces[f]));
        ASSERT_EQ(face.w, 256);
        int worst = 0;
        for (int i = 0; i < 256 * 256; ++i) {
            // The faces follow one another directly, as this map has one level. Face 1 starts at
            // 128 + 65536 × 4 = 262272.
            const std::size_t at = 128 + (std::size_t(f) * 256 * 256 + i) * 4;  // B, G, R, X
            // The file has blue first and the decoded picture red first, so channel c is found at
            // offset 2 - c. Multiplying by 255 and rounding gets the original byte back.
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(cube[at + 2 - c] - int(std::lround(face.rgb[i * 3 + c] * 255))));
        }
        EXPECT_LE(worst, 1) << "cube face " << f << " differs from sky face " << kSpaceFaces[f];
    }
}

// The colour of texel (0, 0) of a DXT1 block.
std::array<float, 3> FirstTexel(Bytes b, std::size_t at) {
    // A block starts with two 16-bit colours, followed by 2-bit indices; the first texel has the
    // lowest two bits of byte 4.
    const std::uint16_t c0 = Le16(b, at), c1 = Le16(b, at + 2);
    auto rgb = [](std::uint16_t c) { return std::array<float, 3>{((c >> 11) & 31) / 31.0f, ((c >> 5) & 63) / 63.0f, (c & 31) / 31.0f}; };
    const auto a = rgb(c0), z = rgb(c1);
    const int index = b[at + 4] & 3;
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c) {
        // The order of the two colours selects the mode. If c0 is greater, the other two entries
        // lie at thirds: 1 and 0 give 2/3 and 1/3. Otherwise the third entry is the midpoint and
        // the fourth is black.
        const float mix[4] = {a[c], z[c], c0 > c1 ? (2 * a[c] + z[c]) / 3 : (a[c] + z[c]) / 2, c0 > c1 ? (a[c] + 2 * z[c]) / 3 : 0};
        out[c] = mix[index];
    }
    return out;
}

TEST(EmbeddedPictures, BlurredCubeMapMatchesTheDuskSkyBox) {
    const Bytes cube = Resource("RCDATA", 134);
    ASSERT_EQ(Probe(cube).format, Format::DdsCubeDxt1);
    std::size_t faceSize = 0;
    // Ten levels from 131072 bytes down to three of 8 add up to 174776 per face.
    for (int w = 512; w >= 1; w /= 2) faceSize += DxtLevelSize(w, w);
    for (int f = 0; f < 6; ++f) {
        // The 1 × 1 level is the face's average colour; the sky face must average to about the same.
        const std::size_t last = 128 + (f + 1) * faceSize - 8;
        const auto mean = FirstTexel(cube, last);
        const Picture face = Decode(Resource("RCDATA", kDuskFaces[f]));
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int i = 0; i < face.w * face.h; ++i) sum += face.rgb[i * 3 + c];
            EXPECT_NEAR(mean[c], sum / (face.w * face.h), 0.06) << "face " << f << " channel " << c;
        }
    }
}

}  // namespace

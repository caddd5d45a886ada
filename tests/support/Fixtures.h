// Small picture, cube map and mesh files written by the tests themselves, and a way to give the program
// an embedded resource for the length of a test.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/res/Resource.h"

namespace fixtures {

using Bytes = std::vector<unsigned char>;
using Argb = std::uint32_t;

inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A bottom-up BMP of 24 bits per pixel (bits 8: with the palette given, pixel(x, y) an index into it).
inline Bytes Bmp(int w, int h, const std::function<Argb(int, int)>& pixel, const std::vector<Argb>& palette = {}) {
    const bool indexed = !palette.empty();
    const int rowBytes = ((indexed ? w : w * 3) + 3) & ~3;
    const std::size_t paletteBytes = palette.size() * 4, offset = 54 + paletteBytes;
    Bytes b(offset + static_cast<std::size_t>(rowBytes) * h, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, static_cast<std::uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(w));
    Put32(b, 22, static_cast<std::uint32_t>(h));
    Put16(b, 26, 1);
    Put16(b, 28, indexed ? 8 : 24);
    Put32(b, 46, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) Put32(b, 54 + i * 4, palette[i] & 0xFFFFFF);
    for (int y = 0; y < h; ++y) {
        unsigned char* row = &b[offset + static_cast<std::size_t>(h - 1 - y) * rowBytes];
        for (int x = 0; x < w; ++x) {
            const Argb c = pixel(x, y);
            if (indexed) {
                row[x] = static_cast<unsigned char>(c);
            } else {
                row[x * 3] = c & 0xFF, row[x * 3 + 1] = (c >> 8) & 0xFF, row[x * 3 + 2] = (c >> 16) & 0xFF;
            }
        }
    }
    return b;
}

inline Bytes SolidBmp(int w, int h, Argb color) {
    return Bmp(w, h, [color](int, int) { return color; });
}

// DDS files: a cube map of 32-bit texels (texel(face, x, y)), or DXT1 with `levels` mip levels of one
// solid colour per face and level (color(face, level)); `cube` false writes a 2D texture (face 0).
inline Bytes DdsHeader(std::uint32_t edge, std::uint32_t levels, bool dxt1, bool cube) {
    Bytes b(128, 0);
    Put32(b, 0, 0x20534444);
    Put32(b, 4, 124);
    Put32(b, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0));
    Put32(b, 12, edge);
    Put32(b, 16, edge);
    Put32(b, 28, levels);
    Put32(b, 76, 32);
    if (dxt1) {
        Put32(b, 80, 0x4);
        b[84] = 'D', b[85] = 'X', b[86] = 'T', b[87] = '1';
    } else {
        Put32(b, 80, 0x40);
        Put32(b, 88, 32);
        Put32(b, 92, 0xFF0000), Put32(b, 96, 0xFF00), Put32(b, 100, 0xFF);
    }
    Put32(b, 108, 0x1000 | (levels > 1 ? 0x400008 : 0) | (cube ? 0x8 : 0));
    if (cube) Put32(b, 112, 0x200 | 0xFC00);
    return b;
}

inline Bytes DdsCubeRgb32(std::uint32_t edge, const std::function<Argb(int, int, int)>& texel) {
    Bytes b = DdsHeader(edge, 1, false, true);
    for (int f = 0; f < 6; ++f)
        for (std::uint32_t y = 0; y < edge; ++y)
            for (std::uint32_t x = 0; x < edge; ++x) {
                const Argb c = texel(f, static_cast<int>(x), static_cast<int>(y));
                for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(c >> (8 * k)));
            }
    return b;
}

inline std::uint16_t Rgb565(Argb c) {
    return static_cast<std::uint16_t>((((c >> 16) & 0xFF) >> 3) << 11 | (((c >> 8) & 0xFF) >> 2) << 5 | ((c & 0xFF) >> 3));
}

inline Bytes DdsDxt1(std::uint32_t edge, std::uint32_t levels, bool cube, const std::function<Argb(int, int)>& color) {
    Bytes b = DdsHeader(edge, levels, true, cube);
    for (int f = 0; f < (cube ? 6 : 1); ++f)
        for (std::uint32_t l = 0, e = edge; l < levels; ++l, e = e > 1 ? e / 2 : 1) {
            const std::uint32_t blocks = ((e + 3) / 4) * ((e + 3) / 4);
            const std::uint16_t c0 = Rgb565(color(f, static_cast<int>(l)));
            for (std::uint32_t k = 0; k < blocks; ++k) {
                const unsigned char block[8] = {static_cast<unsigned char>(c0), static_cast<unsigned char>(c0 >> 8), 0, 0, 0, 0, 0, 0};
                b.insert(b.end(), block, block + 8);   // colour 1 black, every index 0: colour 0
            }
        }
    return b;
}

// A text X file: one quad per material, the i-th quad (x from 2i to 2i + 1, y from 0 to 1, z = 0) with
// material i naming textures[i] ("" for none). Faces are listed clockwise seen from −z, D3D's front.
inline std::string XQuads(const std::vector<std::string>& textures) {
    const std::size_t n = textures.size();
    std::string x = "xof 0303txt 0032\n";
    for (std::size_t i = 0; i < n; ++i) {
        x += "Material M" + std::to_string(i) + " {\n 1.000000;1.000000;1.000000;1.000000;;\n 8.000000;\n"
             " 0.250000;0.250000;0.250000;;\n 0.000000;0.000000;0.000000;;\n";
        if (!textures[i].empty()) x += " TextureFilename {\n  \"" + textures[i] + "\";\n }\n";
        x += "}\n";
    }
    x += "Frame Root {\n FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n";
    x += " Mesh Quads {\n  " + std::to_string(4 * n) + ";\n";
    for (std::size_t i = 0; i < n; ++i) {
        const int x0 = static_cast<int>(2 * i), x1 = x0 + 1;
        const std::string sep = i + 1 == n ? ";\n" : ",\n";
        x += "  " + std::to_string(x0) + ".0;1.0;0.0;,\n  " + std::to_string(x1) + ".0;1.0;0.0;,\n  " + std::to_string(x1) +
             ".0;0.0;0.0;,\n  " + std::to_string(x0) + ".0;0.0;0.0;" + sep;
    }
    x += "  " + std::to_string(2 * n) + ";\n";
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t b = 4 * i;
        const std::string sep = i + 1 == n ? ";;\n" : ";,\n";
        x += "  3;" + std::to_string(b) + "," + std::to_string(b + 1) + "," + std::to_string(b + 2) + ";,\n";
        x += "  3;" + std::to_string(b) + "," + std::to_string(b + 2) + "," + std::to_string(b + 3) + sep;
    }
    x += "  MeshNormals {\n   1;\n   0.0;0.0;-1.0;;\n   " + std::to_string(2 * n) + ";\n";
    for (std::size_t f = 0; f < 2 * n; ++f) x += std::string("   3;0,0,0;") + (f + 1 == 2 * n ? ";\n" : ",\n");
    x += "  }\n  MeshTextureCoords {\n   " + std::to_string(4 * n) + ";\n";
    for (std::size_t i = 0; i < n; ++i)
        x += std::string("   0.0;0.0;,\n   1.0;0.0;,\n   1.0;1.0;,\n   0.0;1.0;") + (i + 1 == n ? ";\n" : ",\n");
    x += "  }\n  MeshMaterialList {\n   " + std::to_string(n) + ";\n   " + std::to_string(2 * n) + ";\n";
    for (std::size_t f = 0; f < 2 * n; ++f) x += "   " + std::to_string(f / 2) + (f + 1 == 2 * n ? ";;\n" : ",\n");
    for (std::size_t i = 0; i < n; ++i) x += "   { M" + std::to_string(i) + " }\n";
    x += "  }\n }\n}\n";
    return x;
}

// Gives the program a resource of `type` and `number` unless it already carries one; the bytes stay
// alive for the rest of the process. Returns whether the fixture is the one in force.
inline bool Embed(const char* type, int number, const Bytes& bytes) {
    if (platform::res::Find(type, number)) return false;
    static std::deque<Bytes> kept;
    static std::deque<platform::res::Registration> registrations;
    kept.push_back(bytes);
    registrations.emplace_back(type, number, kept.back().data(), kept.back().data() + kept.back().size());
    return true;
}

inline bool Embed(const char* type, int number, const std::string& text) {
    return Embed(type, number, Bytes(text.begin(), text.end()));
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace fixtures

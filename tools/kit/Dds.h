// DDS cube maps: six faces in the order +X, -X, +Y, -Y, +Z, -Z, each followed by its smaller levels.
// Written as 32-bit X8R8G8B8 (no smaller levels) or as DXT1 with a full chain; read back for reviewing.
#pragma once
#include <array>
#include <vector>

#include "tools/kit/Image.h"

namespace kit {

using CubeFaces = std::array<Image, 6>;
using CubeChain = std::array<std::vector<Image>, 6>;  // per face: level 0 first, each half the one before

Bytes EncodeDdsCubeRgb32(const CubeFaces& faces);
Bytes EncodeDdsCubeDxt1(const CubeChain& chain);

struct DdsInfo {
    int width = 0, height = 0, levels = 0;
    bool cube = false, dxt1 = false;
};
// Reads the header; false when the bytes are not a DDS picture this module writes.
bool ParseDds(const Bytes& bytes, DdsInfo& info);
// Level 0 of every face.
CubeFaces DecodeDdsCube(const Bytes& bytes);

// The full chain of a face: level 0 and box-filtered halves down to 1 × 1.
std::vector<Image> MipChain(const Image& level0);

}  // namespace kit

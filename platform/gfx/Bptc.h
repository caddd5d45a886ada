// BC7 and BC6H blocks, the two block-partition formats: 4 × 4 texels in 16 bytes, split into up to three
// subsets with end points of their own. Decoded bit for bit as the formats define them, so a file reads
// the same here as on a GPU that samples it compressed.
#pragma once
#include <cstdint>

namespace platform::gfx {

// The sixteen texels of a BC7 block, row by row, as B, G, R, A bytes (A8R8G8B8 in memory): 64 bytes.
void DecodeBc7Block(const unsigned char* block, std::uint8_t* bgra);

// The sixteen texels of a BC6H block, row by row, as half floats R, G, B and an alpha of 1
// (A16B16G16R16F in memory): 128 bytes. `isSigned` for the signed format, else the unsigned one.
void DecodeBc6hBlock(const unsigned char* block, bool isSigned, std::uint8_t* rgbaHalf);

}  // namespace platform::gfx

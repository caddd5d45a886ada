/*
 * Turns one 16-byte BC7 or BC6H block into sixteen texels. Both decoders read the block front to
 * back through one bit reader: the mode first, then partition and end points in the format's
 * order, then the texel indices, so a field taken with the wrong width shifts everything behind
 * it. The end points are widened and then blended by each texel's index within its subset. The two
 * formats share the partition, anchor and weight tables but store their end points differently.
 * Apart from the BC6H layouts, parsed once on first use, no state outlives a call.
 */
#include "platform/gfx/Bptc.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace platform::gfx {

namespace {

// A block as one 128-bit little-endian number, read from bit 0 up.
class BlockBits {
public:
    // Copies the block, so the reader does not depend on the caller's memory after construction.
    explicit BlockBits(const unsigned char* block) { std::memcpy(m_bytes, block, sizeof m_bytes); }
    // The first bit read becomes bit 0 of the result. A count of 0 returns 0 and moves nothing,
    // which lets the decoders take fields that a mode does not have without a test. Past bit 128
    // the remaining bits read as zero.
    unsigned Take(int count) {
        unsigned v = 0;
        for (int i = 0; i < count && m_at < 128; ++i, ++m_at) v |= (m_bytes[m_at >> 3] >> (m_at & 7) & 1u) << i;
        return v;
    }

private:
    unsigned char m_bytes[16];
    // Next bit to read: the byte is m_at >> 3, the bit within it m_at & 7. Bit 10, for example, is
    // bit 2 of byte 1.
    int m_at = 0;
};

// The subset of each texel, row by row, in the 64 partitions of two subsets and of three.
constexpr const char* kTwoSubsets[64] = {
    "0011001100110011", "0001000100010001", "0111011101110111", "0001001100110111",
    "0000000100010011", "0011011101111111", "0001001101111111", "0000000100110111",
    "0000000000010011", "0011011111111111", "0000000101111111", "0000000000010111",
    "0001011111111111", "0000000011111111", "0000111111111111", "0000000000001111",
    "0000100011101111", "0111000100000000", "0000000010001110", "0111001100010000",
    "0011000100000000", "0000100011001110", "0000000010001100", "0111001100110001",
    "0011000100010000", "0000100010001100", "0110011001100110", "0011011001101100",
    "0001011111101000", "0000111111110000", "0111000110001110", "0011100110011100",
    "0101010101010101", "0000111100001111", "0101101001011010", "0011001111001100",
    "0011110000111100", "0101010110101010", "0110100101101001", "0101101010100101",
    "0111001111001110", "0001001111001000", "0011001001001100", "0011101111011100",
    "0110100110010110", "0011110011000011", "0110011010011001", "0000011001100000",
    "0100111001000000", "0010011100100000", "0000001001110010", "0000010011100100",
    "0110110010010011", "0011011011001001", "0110001110011100", "0011100111000110",
    "0110110011001001", "0110001100111001", "0111111010000001", "0001100011100111",
    "0000111100110011", "0011001111110000", "0010001011101110", "0100010001110111",
};
constexpr const char* kThreeSubsets[64] = {
    "0011001102212222", "0001001122112221", "0000200122112211", "0222002200110111",
    "0000000011221122", "0011001100220022", "0022002211111111", "0011001122112211",
    "0000000011112222", "0000111111112222", "0000111122222222", "0012001200120012",
    "0112011201120112", "0122012201220122", "0011011211221222", "0011200122002220",
    "0001001101121122", "0111001120012200", "0000112211221122", "0022002200221111",
    "0111011102220222", "0001000122212221", "0000001101220122", "0000110022102210",
    "0122012200110000", "0012001211222222", "0110122112210110", "0000011012211221",
    "0022110211020022", "0110011020022222", "0011012201220011", "0000200022112221",
    "0000000211221222", "0222002200120011", "0011001200220222", "0120012001200120",
    "0000111122220000", "0120120120120120", "0120201212010120", "0011220011220011",
    "0011112222000011", "0101010122222222", "0000000021212121", "0022112200221122",
    "0022001100220011", "0220122102201221", "0101222222220101", "0000212121212121",
    "0101010101012222", "0222011102220111", "0002111200021112", "0000211221122112",
    "0222011101110222", "0002111211120002", "0110011001102222", "0000000021122112",
    "0110011022222222", "0022001100110022", "0022112211220022", "0000000000002112",
    "0002000100020001", "0222122202221222", "0101222222222222", "0111201122012220",
};
// The anchor texel of the second subset of each two-subset partition, and of the second and the third
// subset of each three-subset one (the first subset's is texel 0): its index is a bit shorter, the top
// bit being zero by the choice of which end point comes first.
constexpr std::uint8_t kAnchorOfTwo[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15,
};
constexpr std::uint8_t kAnchorOfThreeSecond[64] = {
    3,  3,  15, 15, 8,  3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,
    3,  3,  8,  15, 3,  3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,
    8,  15, 3,  5,  6,  10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,
    3,  15, 5,  5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,
};
constexpr std::uint8_t kAnchorOfThreeThird[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
    15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
    15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
    15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// Interpolation weights in 64ths, by index width.
constexpr std::uint8_t kWeights2[4] = {0, 21, 43, 64};
// The weights mirror each other: entry i and its counterpart from the end add up to 64 (9 + 55, 18
// + 46). Swapping two end points and inverting the indices therefore gives the same colours, which
// is what allows an anchor's top bit to be zero.
constexpr std::uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr std::uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// The + 32 rounds to nearest before the division by 64. With end points 0 and 255 and 2-bit index
// 1 the weight is 21, so (21 × 255 + 32) >> 6 = 84. BC6H passes negative end points too, so the
// shift has to keep the sign.
int Interpolate(int e0, int e1, int indexBits, int index) {
    const int w = (indexBits == 2 ? kWeights2 : indexBits == 3 ? kWeights3 : kWeights4)[index];
    return ((64 - w) * e0 + w * e1 + 32) >> 6;
}

// With one subset the partition is not looked at. Otherwise it must be below 64, and the table's
// digit character becomes the number 0, 1 or 2.
int SubsetOf(int subsets, unsigned partition, int texel) {
    return subsets == 1 ? 0 : (subsets == 2 ? kTwoSubsets : kThreeSubsets)[partition][texel] - '0';
}

// Texel 0 belongs to subset 0 in every partition, so that anchor needs no table. In two-subset
// partition 17 the second subset starts at texel 1, yet its anchor is texel 2: anchors have to be
// looked up, not derived from the first texel.
int AnchorOf(int subsets, unsigned partition, int subset) {
    if (subset == 0) return 0;
    if (subsets == 2) return kAnchorOfTwo[partition];
    return subset == 1 ? kAnchorOfThreeSecond[partition] : kAnchorOfThreeThird[partition];
}

// Sixteen indices of `bits` bits, texel by texel, each subset's anchor a bit shorter.
void ReadIndices(BlockBits& in, int bits, int subsets, unsigned partition, int out[16]) {
    // A texel is an anchor when it is the anchor of its own subset, so one bit is saved per
    // subset. Three subsets with 3-bit indices take 16 × 3 − 3 = 45 bits. The missing top bit
    // stays zero in the result.
    for (int t = 0; t < 16; ++t)
        out[t] = static_cast<int>(in.Take(t == AnchorOf(subsets, partition, SubsetOf(subsets, partition, t)) ? bits - 1 : bits));
}

// Field widths of one BC7 mode; 0 means that the mode lacks the field. alphaBits 0 makes the block
// opaque, and secondIndexBits is nonzero where colour and alpha have indices of their own.
struct Bc7Mode {
    int subsets, partitionBits, rotationBits, selectorBits, colorBits, alphaBits;
    int endPBits;      // a low bit for each end point of each subset
    int sharedPBits;   // a low bit for both end points of each subset
    int indexBits, secondIndexBits;
};
// Indexed by the mode number. Each row fills the block exactly, which is a quick check after an
// edit. Mode 0: 1 mode bit, 4 partition bits, 3 × 2 × 3 × 4 = 72 colour bits, 6 P-bits and 45
// index bits make 128.
constexpr Bc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// BC6H: the modes by the number their low bits give, and where each bit of the end points lies, lowest
// bit of the block first. `v[a:b]` takes |a − b| + 1 bits into v, the first at bit b; `m` is the mode.
struct Bc6hMode {
    // Two bits wide for 0 and 1, five bits for the others, as the m field of the layout shows.
    unsigned number;
    bool transformed;   // end points after the first are differences from it
    int partitionBits;  // 5: two subsets; 0: one
    int endBits;
    int deltaBits[3];   // R, G, B widths of the differences
    const char* layout;
};
// The decoder searches by number, so the order of the rows is free. A layout must cover everything
// before the partition: in the first row that is 77 bits, and 5 partition bits and 46 index bits
// complete the 128.
constexpr Bc6hMode kBc6hModes[] = {
    {0, true, 5, 10, {5, 5, 5},
     "m[1:0],g2[4],b2[4],b3[4],r0[9:0],g0[9:0],b0[9:0],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {1, true, 5, 7, {6, 6, 6},
     "m[1:0],g2[5],g3[4],g3[5],r0[6:0],b3[0],b3[1],b2[4],g0[6:0],b2[5],b3[2],g2[4],b0[6:0],b3[3],b3[5],b3[4],"
     "r1[5:0],g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]"},
    {2, true, 5, 11, {5, 4, 4},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[4:0],r0[10],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[3:0],b0[10],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {6, true, 5, 11, {4, 5, 4},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],g3[4],g2[3:0],g1[4:0],g0[10],g3[3:0],b1[3:0],b0[10],b3[1],"
     "b2[3:0],r2[3:0],b3[0],b3[2],r3[3:0],g2[4],b3[3]"},
    {10, true, 5, 11, {4, 4, 5},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],b2[4],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[4:0],b0[10],"
     "b2[3:0],r2[3:0],b3[1],b3[2],r3[3:0],b3[4],b3[3]"},
    {14, true, 5, 9, {5, 5, 5},
     "m[4:0],r0[8:0],b2[4],g0[8:0],g2[4],b0[8:0],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {18, true, 5, 8, {6, 5, 5},
     "m[4:0],r0[7:0],g3[4],b2[4],g0[7:0],b3[2],g2[4],b0[7:0],b3[3],b3[4],r1[5:0],g2[3:0],g1[4:0],b3[0],g3[3:0],"
     "b1[4:0],b3[1],b2[3:0],r2[5:0],r3[5:0]"},
    {22, true, 5, 8, {5, 6, 5},
     "m[4:0],r0[7:0],b3[0],b2[4],g0[7:0],g2[5],g2[4],b0[7:0],g3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[5:0],g3[3:0],"
     "b1[4:0],b3[1],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {26, true, 5, 8, {5, 5, 6},
     "m[4:0],r0[7:0],b3[1],b2[4],g0[7:0],b2[5],g2[4],b0[7:0],b3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],"
     "g3[3:0],b1[5:0],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {30, false, 5, 6, {6, 6, 6},
     "m[4:0],r0[5:0],g3[4],b3[0],b3[1],b2[4],g0[5:0],g2[5],b2[5],b3[2],g2[4],b0[5:0],g3[5],b3[3],b3[5],b3[4],"
     "r1[5:0],g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]"},
    {3, false, 0, 10, {10, 10, 10}, "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[9:0],g1[9:0],b1[9:0]"},
    {7, true, 0, 11, {9, 9, 9}, "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[8:0],r0[10],g1[8:0],g0[10],b1[8:0],b0[10]"},
    {11, true, 0, 12, {8, 8, 8},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[7:0],r0[10:11],g1[7:0],g0[10:11],b1[7:0],b0[10:11]"},
    {15, true, 0, 16, {4, 4, 4},
     "m[4:0],r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10:15],g1[3:0],g0[10:15],b1[3:0],b0[10:15]"},
};
constexpr std::size_t kBc6hModeCount = sizeof kBc6hModes / sizeof kBc6hModes[0];

// One field of a layout: bits into end point `end` (0 to 3), channel `channel` (R, G, B), or the mode
// (end −1), from bit `first` towards bit `last`.
struct Field {
    int end, channel, first, last;
};

// Reads entries of the form name[a:b] or name[a], separated by commas. The text has to keep to
// that form exactly, since the parser steps over the brackets without looking at them.
std::vector<Field> ParseLayout(const char* text) {
    std::vector<Field> fields;
    for (const char* p = text; *p;) {
        Field f{-1, 0, 0, 0};
        // An m entry keeps end at −1 and does not advance here, so the step of 2 below lands
        // behind the bracket for both "m[" and "r0[".
        if (*p != 'm') f.channel = *p == 'r' ? 0 : *p == 'g' ? 1 : 2, f.end = p[1] - '0', ++p;
        p += 2;   // the name's last letter and '['
        int a = 0;
        while (*p >= '0' && *p <= '9') a = a * 10 + (*p++ - '0');
        int b = a;
        if (*p == ':') {
            b = 0, ++p;
            while (*p >= '0' && *p <= '9') b = b * 10 + (*p++ - '0');
        }
        // The right-hand number is the bit that comes first in the block. "r0[9:0]" fills bits 0
        // up to 9, while "r0[10:11]" starts at bit 11 and goes down to 10. A single number such as
        // "g2[4]" gives first = last = 4.
        f.first = b, f.last = a;
        fields.push_back(f);
        ++p;                  // past ']'
        if (*p == ',') ++p;
    }
    return fields;
}

const std::vector<Field>& LayoutOf(std::size_t mode) {
    // A function-local static is initialised once, even when several threads arrive together, and
    // lives until the program ends, so the returned reference stays valid. The index is the row in
    // kBc6hModes, not the mode's number.
    static const auto layouts = [] {
        std::array<std::vector<Field>, kBc6hModeCount> all;
        for (std::size_t i = 0; i < kBc6hModeCount; ++i) all[i] = ParseLayout(kBc6hModes[i].layout);
        return all;
    }();
    return layouts[mode];
}

// Bits above the width are dropped first, then the XOR and the subtraction move the upper half of
// the range below zero. With 5 bits, 19 becomes (19 ^ 16) − 16 = −13.
int SignExtend(int v, int bits) { return ((v & ((1 << bits) - 1)) ^ (1 << (bits - 1))) - (1 << (bits - 1)); }

// An end point spread over the 16 bits (17 with the sign) that interpolation works in.
int Unquantize(int v, int bits, bool isSigned) {
    if (!isSigned) {
        // 16-bit values already fill the range. Zero is returned as it is, because the rounding
        // term below would lift it above 0.
        if (bits >= 15 || v == 0) return v;
        // The largest value maps to the very top. With 10 bits, 512 becomes 512 × 64 + 32 = 32800,
        // but 1023 would only reach 65504 by that formula.
        if (v == (1 << bits) - 1) return 0xFFFF;
        return ((v << 15) + 0x4000) >> (bits - 1);
    }
    if (bits >= 16) return v;
    // Working on the magnitude keeps the scale symmetric about zero. With 10 bits, both −511 and
    // −512 end at −0x7FFF.
    const bool negative = v < 0;
    const int magnitude = negative ? -v : v;
    int u = 0;
    if (magnitude == 0) u = 0;
    else if (magnitude >= (1 << (bits - 1)) - 1) u = 0x7FFF;
    else u = ((magnitude << 15) + 0x4000) >> (bits - 1);
    return negative ? -u : u;
}

// An interpolated value as the bits of a half float: 31/64 of the unsigned range, 31/32 of the signed.
std::uint16_t ToHalf(int v, bool isSigned) {
    // The factor keeps the top of the range finite: 0xFFFF × 31 >> 6 = 0x7BFF, the largest finite
    // half float.
    if (!isSigned) return static_cast<std::uint16_t>((v * 31) >> 6);
    // Half floats store sign and magnitude, not two's complement, so a negative value is scaled by
    // its magnitude and then gets bit 15 set.
    return static_cast<std::uint16_t>(v < 0 ? ((-v * 31) >> 5) | 0x8000 : (v * 31) >> 5);
}

}  // namespace

void DecodeBc7Block(const unsigned char* block, std::uint8_t* bgra) {
    // This test must come before __builtin_ctz, whose result is undefined for 0. Such a block
    // decodes to transparent black.
    if (block[0] == 0) {   // the reserved mode
        std::memset(bgra, 0, 64);
        return;
    }
    // The mode is the number of zero bits below the lowest set bit: a first byte of 0x28 gives
    // mode 3. Taking mode + 1 bits then skips the zeros and the set bit.
    const int mode = __builtin_ctz(block[0]);
    const Bc7Mode& m = kBc7Modes[mode];
    BlockBits in(block);
    in.Take(mode + 1);
    const unsigned partition = in.Take(m.partitionBits);
    const unsigned rotation = in.Take(m.rotationBits);
    const unsigned selector = in.Take(m.selectorBits);
    int ends[3][2][4];   // subset, end point, R G B A
    // The block stores one channel after another: the reds of all end points, then the greens, the
    // blues and the alphas. Channel must stay the outer loop, and the P-bits follow only after the
    // last channel.
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < m.subsets; ++s)
            for (int e = 0; e < 2; ++e)
                ends[s][e][c] = c < 3 ? static_cast<int>(in.Take(m.colorBits)) : m.alphaBits ? static_cast<int>(in.Take(m.alphaBits)) : 255;
    int pBits[3][2] = {};
    for (int s = 0; s < m.subsets; ++s)
        for (int e = 0; e < 2 && m.endPBits; ++e) pBits[s][e] = static_cast<int>(in.Take(1));
    for (int s = 0; s < m.subsets && m.sharedPBits; ++s) pBits[s][0] = pBits[s][1] = static_cast<int>(in.Take(1));
    // Each value to 8 bits: the P-bit below it, then its top bits again below that.
    const bool hasP = m.endPBits || m.sharedPBits;
    for (int s = 0; s < m.subsets; ++s)
        for (int e = 0; e < 2; ++e)
            for (int c = 0; c < 4; ++c) {
                // The 255 filled in for a missing alpha is already 8 bits wide; widening it or
                // adding a P-bit would spoil it.
                if (c == 3 && !m.alphaBits) continue;
                int bits = c < 3 ? m.colorBits : m.alphaBits, v = ends[s][e][c];
                if (hasP) v = v << 1 | pBits[s][e], ++bits;
                // Example for 5 bits: 19 shifts to 152, and 152 | 152 >> 5 gives 156. Repeating
                // the top bits lets 31 reach 255 where the shift alone stops at 248.
                v <<= 8 - bits;
                ends[s][e][c] = v | v >> bits;
            }
    int primary[16], secondary[16] = {};
    ReadIndices(in, m.indexBits, m.subsets, partition, primary);
    // The modes with a second index set have a single subset, so only texel 0 is shortened in it.
    if (m.secondIndexBits) ReadIndices(in, m.secondIndexBits, 1, 0, secondary);
    for (int t = 0; t < 16; ++t) {
        const int s = SubsetOf(m.subsets, partition, t);
        int colorBits = m.indexBits, colorIndex = primary[t], alphaBits = m.indexBits, alphaIndex = primary[t];
        // By default the second set drives alpha. A set selector exchanges the roles, so in mode 4
        // colour gets the 3-bit indices and alpha the 2-bit ones.
        if (m.secondIndexBits && selector) colorBits = m.secondIndexBits, colorIndex = secondary[t];
        else if (m.secondIndexBits) alphaBits = m.secondIndexBits, alphaIndex = secondary[t];
        int rgba[4];
        for (int c = 0; c < 3; ++c) rgba[c] = Interpolate(ends[s][0][c], ends[s][1][c], colorBits, colorIndex);
        rgba[3] = Interpolate(ends[s][0][3], ends[s][1][3], alphaBits, alphaIndex);
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue. It has to follow interpolation,
        // so that the swapped channel is the one that used the separate alpha end points and
        // indices.
        if (rotation) std::swap(rgba[3], rgba[rotation - 1]);
        std::uint8_t* out = bgra + t * 4;
        out[0] = static_cast<std::uint8_t>(rgba[2]), out[1] = static_cast<std::uint8_t>(rgba[1]);
        out[2] = static_cast<std::uint8_t>(rgba[0]), out[3] = static_cast<std::uint8_t>(rgba[3]);
    }
}

void DecodeBc6hBlock(const unsigned char* block, bool isSigned, std::uint8_t* rgbaHalf) {
    // Low bits 00 and 01 are complete mode numbers, and the bits above them already belong to end
    // points. With 10 or 11 the number is five bits long: a byte ending in 00101 is mode 1, one
    // ending in 00110 is mode 6.
    const unsigned number = (block[0] & 3) < 2 ? block[0] & 3u : block[0] & 31u;
    std::size_t mode = 0;
    while (mode < kBc6hModeCount && kBc6hModes[mode].number != number) ++mode;
    std::uint16_t texels[16][4];
    if (mode == kBc6hModeCount) {   // a reserved mode: opaque black
        // 0x3C00 is 1.0 as a half float.
        for (auto& t : texels) t[0] = t[1] = t[2] = 0, t[3] = 0x3C00;
        std::memcpy(rgbaHalf, texels, sizeof texels);
        return;
    }
    const Bc6hMode& m = kBc6hModes[mode];
    BlockBits in(block);
    // Must start at zero, because the bits of one end point arrive scattered over the layout and
    // are ORed in.
    int ends[4][3] = {};   // end points 0 and 1 of the first subset, 2 and 3 of the second; R G B
    // The layout includes the mode bits. They are read again here and dropped (end −1), which
    // keeps the reader in step.
    for (const Field& f : LayoutOf(mode)) {
        const int step = f.first <= f.last ? 1 : -1;
        for (int bit = f.first;; bit += step) {
            const int v = static_cast<int>(in.Take(1));
            if (f.end >= 0) ends[f.end][f.channel] |= v << bit;
            if (bit == f.last) break;
        }
    }
    const int subsets = m.partitionBits ? 2 : 1;
    const unsigned partition = in.Take(m.partitionBits);
    const int mask = (1 << m.endBits) - 1;
    for (int c = 0; c < 3; ++c) {
        // The first end point is the base of the differences, so it is settled before the loop and
        // must not be unquantized until all the others have been added to it.
        if (isSigned) ends[0][c] = SignExtend(ends[0][c], m.endBits);
        for (int e = 1; e < subsets * 2; ++e) {
            int& v = ends[e][c];
            // The sum wraps within endBits. With 10 bits, base 1020 plus difference 5 gives 1025 &
            // 1023 = 1.
            if (m.transformed) v = (ends[0][c] + SignExtend(v, m.deltaBits[c])) & mask;
            if (isSigned) v = SignExtend(v, m.endBits);
        }
        for (int e = 0; e < subsets * 2; ++e) ends[e][c] = Unquantize(ends[e][c], m.endBits, isSigned);
    }
    const int indexBits = subsets == 2 ? 3 : 4;
    int indices[16];
    ReadIndices(in, indexBits, subsets, partition, indices);
    for (int t = 0; t < 16; ++t) {
        const int s = SubsetOf(subsets, partition, t);
        for (int c = 0; c < 3; ++c)
            texels[t][c] = ToHalf(Interpolate(ends[2 * s][c], ends[2 * s + 1][c], indexBits, indices[t]), isSigned);
        texels[t][3] = 0x3C00;
    }
    // Building the texels locally and copying the bytes puts no alignment demand on the output
    // pointer.
    std::memcpy(rgbaHalf, texels, sizeof texels);
}

}  // namespace platform::gfx

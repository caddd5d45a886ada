/*
 * Turns the bytes of a DDS file into a DdsImage. The header is first reduced to a Layout, which
 * holds the stored format, the conversion and the source size per texel or block; it comes from
 * FromDxgi for the extended header, FromFourCC for plain codes, or the kMasked table. ReadDds then
 * adds up the bytes that layout implies, compares them with what the file holds, and after that
 * allocates and walks the faces and levels in file order with one advancing pointer. Block formats
 * without a device twin go through ExpandBlocks, which takes a decoder for a single block. The
 * caller's image is assigned at the very end, so a failed read leaves it as it was.
 */
#include "platform/gfx/Dds.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/Bptc.h"

namespace platform::gfx {

namespace {

constexpr DWORD kMagic = 0x20534444;   // "DDS "
// The header size leaves out the four magic bytes, so texel data start at byte 128, or at 148
// behind the extended header.
constexpr std::size_t kHeaderSize = 124, kDx10HeaderSize = 20;
constexpr DWORD kFlagDepth = 0x800000, kFlagMipCount = 0x20000;
constexpr DWORD kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
constexpr DWORD kCapsMipmap = 0x400000;
constexpr DWORD kCaps2Cube = 0x200, kCaps2Volume = 0x200000;
// Indexed by face in the order of DdsImage::data. Together the six bits make 0xFC00, the mask that
// ReadDds tests for a cube that names no faces.
constexpr DWORD kCaps2Faces[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
constexpr DWORD kDx10Texture2D = 3, kDx10Texture3D = 4, kDx10MiscCube = 0x4;
constexpr DWORD kMaxEdge = 8192;   // the device's largest texture

// Copies instead of casting, since the bytes need not be aligned for a DWORD. The value is in the
// machine's byte order, which matches the constants above on a little-endian one. The caller must
// have checked that four bytes are there.
DWORD Word(const unsigned char* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

// How the file's texels become the stored format's.
enum class Convert { Copy, SwapRedBlue, Widen24, Bc4ToL8, Bc5ToXrgb, Bc7ToArgb, Bc6hToHalf, Bc6hSignedToHalf };

// A filled layout has exactly one of srcBytes and blockBytes above zero; srcSize in ReadDds picks
// its formula by blockBytes.
struct Layout {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    Convert convert = Convert::Copy;
    int srcBytes = 0;     // per texel in the file; 0 for blocks
    int blockBytes = 0;   // per 4 × 4 block in the file; 0 for texels
};

// The classic uncompressed formats by their masks (colour masks of RGB formats only: luminance writers
// often leave them empty). A mask of alpha counts only with an alpha flag.
struct MaskedFormat {
    DWORD pfFlag;   // kPfRgb, kPfLuminance or kPfAlpha
    DWORD bits, r, g, b, a;
    Layout layout;
};
// The alpha mask has to match exactly, so it alone separates the A and X variants: 16 bits with
// 0x7C00, 0x3E0, 0x1F is A1R5G5B5 with alpha 0x8000 and X1R5G5B5 with none.
constexpr MaskedFormat kMasked[] = {
    {kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {D3DFMT_A8R8G8B8, Convert::Copy, 4, 0}},
    {kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0, {D3DFMT_X8R8G8B8, Convert::Copy, 4, 0}},
    {kPfRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, {D3DFMT_A8R8G8B8, Convert::SwapRedBlue, 4, 0}},
    {kPfRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0, {D3DFMT_X8R8G8B8, Convert::SwapRedBlue, 4, 0}},
    {kPfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0, {D3DFMT_X8R8G8B8, Convert::Widen24, 3, 0}},
    {kPfRgb, 16, 0xF800, 0x7E0, 0x1F, 0, {D3DFMT_R5G6B5, Convert::Copy, 2, 0}},
    {kPfRgb, 16, 0x7C00, 0x3E0, 0x1F, 0, {D3DFMT_X1R5G5B5, Convert::Copy, 2, 0}},
    {kPfRgb, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, {D3DFMT_A1R5G5B5, Convert::Copy, 2, 0}},
    {kPfRgb, 16, 0xF00, 0xF0, 0xF, 0xF000, {D3DFMT_A4R4G4B4, Convert::Copy, 2, 0}},
    {kPfLuminance, 8, 0xFF, 0, 0, 0, {D3DFMT_L8, Convert::Copy, 1, 0}},
    {kPfLuminance, 16, 0xFF, 0, 0, 0xFF00, {D3DFMT_A8L8, Convert::Copy, 2, 0}},
    {kPfAlpha, 8, 0, 0, 0, 0xFF, {D3DFMT_A8, Convert::Copy, 1, 0}},
};

// Leaves *out untouched when it returns false. A block covers sixteen texels, so 8 bytes a block
// is half a byte per texel and 16 bytes is one.
bool FromFourCC(DWORD fourCC, Layout* out) {
    switch (fourCC) {
        case MAKEFOURCC('D', 'X', 'T', '1'): *out = {D3DFMT_DXT1, Convert::Copy, 0, 8}; return true;
        case MAKEFOURCC('D', 'X', 'T', '3'): *out = {D3DFMT_DXT3, Convert::Copy, 0, 16}; return true;
        case MAKEFOURCC('D', 'X', 'T', '5'): *out = {D3DFMT_DXT5, Convert::Copy, 0, 16}; return true;
        // One or two channels of DXT5-style alpha blocks: the device has no such format, so they are
        // expanded to grey or to red and green.
        case MAKEFOURCC('A', 'T', 'I', '1'):
        case MAKEFOURCC('B', 'C', '4', 'U'): *out = {D3DFMT_L8, Convert::Bc4ToL8, 0, 8}; return true;
        case MAKEFOURCC('A', 'T', 'I', '2'):
        case MAKEFOURCC('B', 'C', '5', 'U'): *out = {D3DFMT_X8R8G8B8, Convert::Bc5ToXrgb, 0, 16}; return true;
        default: return false;
    }
}

// The DXGI formats of the extended header that have a Direct3D 9 twin.
bool FromDxgi(DWORD dxgi, Layout* out) {
    // The block formats that have a four-character code are passed on to FromFourCC, so both
    // header kinds give the same layout. An sRGB variant loses that mark here, because Layout has
    // no field for it.
    switch (dxgi) {
        case 71: case 72: return FromFourCC(MAKEFOURCC('D', 'X', 'T', '1'), out);   // BC1 (sRGB too)
        case 74: case 75: return FromFourCC(MAKEFOURCC('D', 'X', 'T', '3'), out);   // BC2
        case 77: case 78: return FromFourCC(MAKEFOURCC('D', 'X', 'T', '5'), out);   // BC3
        case 80: return FromFourCC(MAKEFOURCC('A', 'T', 'I', '1'), out);             // BC4
        case 83: return FromFourCC(MAKEFOURCC('A', 'T', 'I', '2'), out);             // BC5
        // BC6H and BC7: Direct3D 9 has no such formats, so they are expanded here, as BC4/BC5 are.
        case 95: *out = {D3DFMT_A16B16G16R16F, Convert::Bc6hToHalf, 0, 16}; return true;         // BC6H UF16
        case 96: *out = {D3DFMT_A16B16G16R16F, Convert::Bc6hSignedToHalf, 0, 16}; return true;   // BC6H SF16
        case 98: case 99: *out = {D3DFMT_A8R8G8B8, Convert::Bc7ToArgb, 0, 16}; return true;      // BC7 (sRGB too)
        // These files store red first, while A8R8G8B8 lies in memory as blue, green, red, alpha;
        // hence the swap.
        case 28: case 29: *out = {D3DFMT_A8R8G8B8, Convert::SwapRedBlue, 4, 0}; return true;   // R8G8B8A8
        case 87: case 91: *out = {D3DFMT_A8R8G8B8, Convert::Copy, 4, 0}; return true;          // B8G8R8A8
        case 88: case 93: *out = {D3DFMT_X8R8G8B8, Convert::Copy, 4, 0}; return true;          // B8G8R8X8
        default: return false;
    }
}

// One channel of a 4 × 4 block (the alpha block of DXT5): two end points and sixteen 3-bit indices.
void DecodeChannelBlock(const unsigned char* block, std::uint8_t out[16]) {
    const unsigned a0 = block[0], a1 = block[1];
    std::uint8_t v[8] = {static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
    // The order of the end points chooses the palette: a0 above a1 gives six steps between them,
    // otherwise there are four steps plus fixed 0 and 255. Equal end points take the second
    // branch. Adding 3 before dividing by 7 rounds to nearest: 255 and 0 give v[2] = (6 * 255 + 3)
    // / 7 = 219.
    if (a0 > a1) {
        for (unsigned i = 1; i < 7; ++i) v[i + 1] = static_cast<std::uint8_t>(((7 - i) * a0 + i * a1 + 3) / 7);
    } else {
        // Here 0 and 100 give v[2] = (100 + 2) / 5 = 20.
        for (unsigned i = 1; i < 5; ++i) v[i + 1] = static_cast<std::uint8_t>(((5 - i) * a0 + i * a1 + 2) / 5);
        v[6] = 0, v[7] = 255;
    }
    std::uint64_t bits = 0;
    // Runs from the last byte down so that block[2] ends in the lowest bits. Texel 0 then reads
    // bits 0 to 2 and texel 15 bits 45 to 47.
    for (int i = 5; i >= 0; --i) bits = bits << 8 | block[2 + i];
    for (int i = 0; i < 16; ++i) out[i] = v[(bits >> (3 * i)) & 7];
}

// Expands a level of 4 × 4 blocks of `blockBytes` into packed texels of `texelBytes`: `decode` writes a
// block's sixteen texels row by row; those past the level's right or bottom edge are dropped.
template <class Decode>
void ExpandBlocks(const unsigned char* src, UINT w, UINT h, int blockBytes, int texelBytes, Decode decode,
                  std::uint8_t* dst) {
    // Rounds up, because a partly covered block is stored whole: a width of 5 takes two blocks.
    const UINT bw = (w + 3) / 4, bh = (h + 3) / 4;
    const auto texel = static_cast<std::size_t>(texelBytes);
    // Room for sixteen texels of 8 bytes, the largest texelBytes in use (the half-float format). A
    // wider texel would need a larger buffer.
    std::uint8_t block[16 * 8];
    for (UINT by = 0; by < bh; ++by)
        for (UINT bx = 0; bx < bw; ++bx, src += blockBytes) {
            // Decoding goes to the scratch block first, since a decoder writes all sixteen texels
            // and would run past dst at the edges. With a width of 5, the second block gives just
            // its column 0.
            decode(src, block);
            for (UINT y = 0; y < 4 && by * 4 + y < h; ++y)
                for (UINT x = 0; x < 4 && bx * 4 + x < w; ++x)
                    std::memcpy(dst + ((static_cast<std::size_t>(by) * 4 + y) * w + bx * 4 + x) * texel,
                                block + (y * 4 + x) * texel, texel);
        }
}

// BC5's two channels as X8R8G8B8's red and green.
void DecodeRedGreenBlock(const unsigned char* src, std::uint8_t* xrgb) {
    // The first 8 bytes hold red, the next 8 green. In memory the texel is blue, green, red,
    // filler, so green goes to byte 1 and red to byte 2.
    std::uint8_t red[16], green[16];
    DecodeChannelBlock(src, red);
    DecodeChannelBlock(src + 8, green);
    for (int i = 0; i < 16; ++i) xrgb[i * 4] = 0, xrgb[i * 4 + 1] = green[i], xrgb[i * 4 + 2] = red[i], xrgb[i * 4 + 3] = 0xFF;
}

}  // namespace

bool IsDds(std::span<const unsigned char> bytes) { return bytes.size() >= 4 && Word(bytes.data()) == kMagic; }

bool ReadDds(std::span<const unsigned char> bytes, DdsImage* image, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Once this passes, the fixed header offsets read below lie inside the data.
    if (!IsDds(bytes) || bytes.size() < 4 + kHeaderSize) return fail("not a DDS file");
    const unsigned char* h = bytes.data() + 4;
    // Offsets count from h, past the magic. The value at 72 is the pixel format structure's own
    // size.
    if (Word(h) != kHeaderSize || Word(h + 72) != 32) return fail("bad DDS header");
    const DWORD flags = Word(h + 4), height = Word(h + 8), width = Word(h + 12), depth = Word(h + 20);
    const DWORD pfFlags = Word(h + 76), fourCC = Word(h + 80), bits = Word(h + 84);
    const DWORD rMask = Word(h + 88), gMask = Word(h + 92), bMask = Word(h + 96), aMask = Word(h + 100);
    const DWORD caps = Word(h + 104), caps2 = Word(h + 108);
    // The limit also bounds the later sums: a cube of 8192 at 4 bytes a texel with full chains is
    // about 2 GiB, which still fits a 32-bit size_t.
    if (width == 0 || height == 0 || width > kMaxEdge || height > kMaxEdge) return fail("bad DDS size");
    // A depth of 0 or 1 with the depth flag set still passes as a flat texture.
    if ((caps2 & kCaps2Volume) || ((flags & kFlagDepth) && depth > 1))
        return fail("DDS volume textures are not supported");

    DdsImage out;
    out.width = width;
    out.height = height;
    out.cube = (caps2 & kCaps2Cube) != 0;
    std::size_t dataOffset = 4 + kHeaderSize;
    Layout layout;
    if ((pfFlags & kPfFourCC) && fourCC == MAKEFOURCC('D', 'X', '1', '0')) {
        if (bytes.size() < dataOffset + kDx10HeaderSize) return fail("DDS data cut short");
        const unsigned char* x = bytes.data() + dataOffset;
        const DWORD dxgi = Word(x), dimension = Word(x + 4), misc = Word(x + 8), arraySize = Word(x + 12);
        if (dimension == kDx10Texture3D) return fail("DDS volume textures are not supported");
        if (dimension != kDx10Texture2D) return fail("DDS resource dimension " + std::to_string(dimension) + " is not supported");
        if (arraySize > 1) return fail("DDS texture arrays are not supported");
        if (!FromDxgi(dxgi, &layout)) return fail("DXGI format " + std::to_string(dxgi) + " has no Direct3D 9 twin");
        // The extended header decides about the cube, replacing what caps2 said.
        out.cube = (misc & kDx10MiscCube) != 0;
        dataOffset += kDx10HeaderSize;
    } else if (pfFlags & kPfFourCC) {
        if (!FromFourCC(fourCC, &layout)) return fail("unsupported DDS compression");
    } else {
        // Without an alpha flag the mask is taken as 0, so a 32-bit file with a stray alpha mask
        // is read as X8R8G8B8.
        const DWORD alpha = (pfFlags & (kPfAlphaPixels | kPfAlpha)) ? aMask : 0;
        const MaskedFormat* found = nullptr;
        for (const MaskedFormat& m : kMasked)
            if ((pfFlags & m.pfFlag) && bits == m.bits && alpha == m.a &&
                (m.pfFlag != kPfRgb || (rMask == m.r && gMask == m.g && bMask == m.b)))
                found = &m;
        if (!found) return fail("unsupported DDS pixel format");
        layout = found->layout;
    }
    out.format = layout.format;
    if (out.cube && width != height) return fail("cube map faces are not square");

    UINT chain = 1;
    // Halves both edges, holding each at 1, until both are 1: 256 × 64 gives 9 levels, set by the
    // longer edge.
    for (UINT w = width, ht = height; w > 1 || ht > 1; w = std::max(1u, w / 2), ht = std::max(1u, ht / 2)) ++chain;
    const DWORD count = Word(h + 24);
    // Writers often set the mipmap caps without the count flag; the file then still holds the chain.
    const bool chainByCaps = !(flags & kFlagMipCount) && (caps & kCapsMipmap);
    // A count of 0 becomes 1, and one beyond the full chain is cut to it.
    out.levels = (flags & kFlagMipCount) ? std::clamp<UINT>(count, 1, chain) : 1;

    const unsigned char* p = bytes.data() + dataOffset;
    const unsigned char* end = bytes.data() + bytes.size();
    const UINT faces = out.cube ? 6 : 1;
    const bool extended = dataOffset > 4 + kHeaderSize;   // an extended cube map holds all six faces
    // A plain cube map may hold some of its faces; one that names none is taken to hold all six.
    auto present = [&](UINT f) { return !out.cube || extended || (caps2 & kCaps2Faces[f]) || (caps2 & 0xFC00) == 0; };
    auto srcSize = [&](UINT l) {
        const UINT w = std::max(1u, width >> l), ht = std::max(1u, height >> l);
        // Small levels still take a whole block: a 2 × 2 DXT1 level is 8 bytes, and 10 × 6 is 3 *
        // 2 * 8 = 48.
        return layout.blockBytes ? static_cast<std::size_t>((w + 3) / 4) * ((ht + 3) / 4) * layout.blockBytes
                                 : static_cast<std::size_t>(w) * ht * layout.srcBytes;
    };
    // A header may promise far more than the file holds: check before allocating anything.
    auto needed = [&](UINT levels) {
        std::size_t n = 0;
        for (UINT f = 0; f < faces; ++f)
            for (UINT l = 0; l < levels && present(f); ++l) n += srcSize(l);
        return n;
    };
    if (chainByCaps) {
        // Even without its flag, a count above 1 is believed; otherwise the full chain is tried.
        // If the file is too short for it, the image keeps one level: a 4 × 4 A8R8G8B8 chain needs
        // 64 + 16 + 4 = 84 bytes, so a file with just 64 loads without mips.
        const UINT promised = count > 1 ? std::min<UINT>(count, chain) : chain;
        if (needed(promised) <= static_cast<std::size_t>(end - p)) out.levels = promised;
    }
    if (static_cast<std::size_t>(end - p) < needed(out.levels)) return fail("DDS data cut short");

    out.data.resize(static_cast<std::size_t>(faces) * out.levels);
    for (UINT f = 0; f < faces; ++f) {
        for (UINT l = 0; l < out.levels; ++l) {
            const UINT w = std::max(1u, width >> l), ht = std::max(1u, height >> l);
            const std::size_t size = srcSize(l), texels = static_cast<std::size_t>(w) * ht;
            // The same index that DdsImage::Level computes.
            std::vector<std::uint8_t>& dst = out.data[f * out.levels + l];
            switch (layout.convert) {
                // Sizing comes before the check for a missing face, so such a face still gets
                // full-size levels of zeros.
                case Convert::Copy: case Convert::SwapRedBlue: dst.assign(size, 0); break;
                case Convert::Widen24: case Convert::Bc5ToXrgb: case Convert::Bc7ToArgb: dst.assign(texels * 4, 0); break;
                case Convert::Bc4ToL8: dst.assign(texels, 0); break;
                case Convert::Bc6hToHalf: case Convert::Bc6hSignedToHalf: dst.assign(texels * 8, 0); break;
            }
            // The file has no bytes for this face, so p must not move.
            if (!present(f)) continue;
            switch (layout.convert) {
                case Convert::Copy: std::memcpy(dst.data(), p, size); break;
                case Convert::SwapRedBlue:
                    std::memcpy(dst.data(), p, size);
                    for (std::size_t i = 0; i < size; i += 4) std::swap(dst[i], dst[i + 2]);
                    break;
                case Convert::Widen24:
                    // The source order is already blue, green, red; each texel just gains a fourth
                    // byte of 0xFF.
                    for (std::size_t i = 0; i < texels; ++i) {
                        dst[i * 4] = p[i * 3], dst[i * 4 + 1] = p[i * 3 + 1], dst[i * 4 + 2] = p[i * 3 + 2];
                        dst[i * 4 + 3] = 0xFF;
                    }
                    break;
                case Convert::Bc4ToL8: ExpandBlocks(p, w, ht, 8, 1, DecodeChannelBlock, dst.data()); break;
                case Convert::Bc5ToXrgb: ExpandBlocks(p, w, ht, 16, 4, DecodeRedGreenBlock, dst.data()); break;
                case Convert::Bc7ToArgb: ExpandBlocks(p, w, ht, 16, 4, DecodeBc7Block, dst.data()); break;
                case Convert::Bc6hToHalf: case Convert::Bc6hSignedToHalf: {
                    const bool isSigned = layout.convert == Convert::Bc6hSignedToHalf;
                    // The lambda carries the signedness, since ExpandBlocks calls its decoder with
                    // just the source block and the destination.
                    ExpandBlocks(p, w, ht, 16, 8, [isSigned](const unsigned char* b, std::uint8_t* t) { DecodeBc6hBlock(b, isSigned, t); },
                                 dst.data());
                    break;
                }
            }
            // Advances by the size in the file, not the expanded one: an 8 × 8 BC4 level takes 32
            // bytes here but fills 64 in dst.
            p += size;
        }
    }
    *image = std::move(out);
    return true;
}

}  // namespace platform::gfx

/*
 * Writes cube maps as DDS bytes and reads them back. Both encoders put a 128-byte header from
 * WriteHeader in front of the pixel data, face after face with no padding or offset table between
 * them. DecodeDdsCube therefore has to work out the size of every level to find where the next
 * face starts. It relies on ParseDds for the size, level count and format, and the fixed offsets
 * read there must match the order in which WriteHeader writes.
 */
#include "tools/kit/Dds.h"

#include <squish.h>

#include <cstring>
#include <stdexcept>

namespace kit {
namespace {

constexpr std::uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                        kMipMapCount = 0x20000, kLinearSize = 0x80000;
constexpr std::uint32_t kFourCC = 0x4, kRgb = 0x40;
constexpr std::uint32_t kComplex = 0x8, kTexture = 0x1000, kMipMap = 0x400000;
// The cube map bit together with the six face bits. ParseDds wants all of them set before it
// reports a cube.
constexpr std::uint32_t kCubeAllFaces = 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
constexpr std::uint32_t kDxt1 = 'D' | ('X' << 8) | ('T' << 16) | ('1' << 24);

void Put(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The bounds check comes before the reads, so a short file ends in an exception and not in a read
// past the buffer.
std::uint32_t Get(const Bytes& b, std::size_t at) {
    if (at + 4 > b.size()) throw std::runtime_error("DDS: truncated");
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The encoders fill this by position, so the order of the members matters; note that height comes
// before width.
struct Header {
    std::uint32_t flags, height, width, pitchOrLinear, mips;
    std::uint32_t pfFlags, fourCC, bits, rMask, gMask, bMask, aMask;
    std::uint32_t caps, caps2;
};

// The magic and the 124 bytes after it make 128. Adding or dropping a field here would shift the
// offsets ParseDds uses: flags at 8, mip count at 28, pixel format flags at 80, caps2 at 112.
Bytes WriteHeader(const Header& h) {
    Bytes out = {'D', 'D', 'S', ' '};
    Put(out, 124);
    Put(out, h.flags);
    Put(out, h.height);
    Put(out, h.width);
    Put(out, h.pitchOrLinear);
    Put(out, 0);  // depth
    Put(out, h.mips);
    for (int i = 0; i < 11; ++i) Put(out, 0);
    Put(out, 32);
    Put(out, h.pfFlags);
    Put(out, h.fourCC);
    Put(out, h.bits);
    Put(out, h.rMask);
    Put(out, h.gMask);
    Put(out, h.bMask);
    Put(out, h.aMask);
    Put(out, h.caps);
    Put(out, h.caps2);
    Put(out, 0);
    Put(out, 0);
    Put(out, 0);
    return out;
}

// Alpha has to be opaque: in DXT1 mode squish turns pixels with alpha below 128 into transparent
// ones.
Bytes Rgba8(const Image& img) {
    Bytes rgba;
    rgba.reserve(img.Pixels().size() * 4);
    for (const Rgb& p : img.Pixels()) rgba.insert(rgba.end(), {ToByte(p.r), ToByte(p.g), ToByte(p.b), 255});
    return rgba;
}

}  // namespace

// Stops when both sides have reached 1. An 8 x 8 face gives four levels: 8, 4, 2 and 1.
std::vector<Image> MipChain(const Image& level0) {
    std::vector<Image> chain{level0};
    while (chain.back().Width() > 1 || chain.back().Height() > 1) chain.push_back(Downsample(chain.back()));
    return chain;
}

Bytes EncodeDdsCubeRgb32(const CubeFaces& faces) {
    const int w = faces[0].Width(), h = faces[0].Height();
    // One level: the mip count flag stays clear and the count says 1, which every reader takes as one level.
    Bytes out = WriteHeader({kCaps | kHeight | kWidth | kPitch | kPixelFormat, static_cast<std::uint32_t>(h),
                             static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(w * 4), 1, kRgb, 0, 32,
                             0x00FF0000, 0x0000FF00, 0x000000FF, 0, kTexture | kComplex, kCubeAllFaces});
    for (const Image& face : faces) {
        if (face.Width() != w || face.Height() != h) throw std::runtime_error("DDS: faces differ in size");
        // Blue goes first because the masks describe a little-endian 32-bit value with red in bits
        // 16 to 23. The fourth byte is filler, as the alpha mask is 0.
        for (const Rgb& p : face.Pixels()) out.insert(out.end(), {ToByte(p.b), ToByte(p.g), ToByte(p.r), 255});
    }
    return out;
}

// Every face needs at least one level. Only the number of levels is compared between faces, so the
// caller must supply matching sizes.
Bytes EncodeDdsCubeDxt1(const CubeChain& chain) {
    const int w = chain[0][0].Width(), h = chain[0][0].Height();
    const int levels = static_cast<int>(chain[0].size());
    const int flags = squish::kDxt1 | squish::kColourClusterFit;
    Bytes out = WriteHeader({kCaps | kHeight | kWidth | kPixelFormat | kMipMapCount | kLinearSize,
                             static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(w),
                             static_cast<std::uint32_t>(squish::GetStorageRequirements(w, h, flags)),
                             static_cast<std::uint32_t>(levels), kFourCC, kDxt1, 0, 0, 0, 0, 0,
                             kTexture | kComplex | kMipMap, kCubeAllFaces});
    for (const auto& face : chain) {
        if (static_cast<int>(face.size()) != levels) throw std::runtime_error("DDS: faces differ in levels");
        for (const Image& level : face) {
            const Bytes rgba = Rgba8(level);
            // DXT1 stores 8 bytes per 4 x 4 block, and a smaller level still takes a whole block.
            // A full 8 x 8 chain needs 32 + 8 + 8 + 8 = 56 bytes per face.
            Bytes blocks(static_cast<std::size_t>(squish::GetStorageRequirements(level.Width(), level.Height(), flags)));
            squish::CompressImage(rgba.data(), level.Width(), level.Height(), blocks.data(), flags);
            out.insert(out.end(), blocks.begin(), blocks.end());
        }
    }
    return out;
}

bool ParseDds(const Bytes& b, DdsInfo& info) {
    // With the size tested first, none of the header reads below can throw.
    if (b.size() < 128 || std::memcmp(b.data(), "DDS ", 4) != 0 || Get(b, 4) != 124) return false;
    const std::uint32_t flags = Get(b, 8);
    info.height = static_cast<int>(Get(b, 12));
    info.width = static_cast<int>(Get(b, 16));
    // The count field is used only when its flag is set; otherwise the picture has one level.
    info.levels = (flags & kMipMapCount) ? static_cast<int>(Get(b, 28)) : 1;
    if (info.levels < 1) info.levels = 1;
    const std::uint32_t pfFlags = Get(b, 80);
    info.dxt1 = (pfFlags & kFourCC) && Get(b, 84) == kDxt1;
    const bool rgb32 = (pfFlags & kRgb) && Get(b, 88) == 32;
    info.cube = (Get(b, 112) & kCubeAllFaces) == kCubeAllFaces;
    return info.dxt1 || rgb32;
}

CubeFaces DecodeDdsCube(const Bytes& b) {
    DdsInfo info;
    if (!ParseDds(b, info) || !info.cube) throw std::runtime_error("DDS: not a cube map");
    CubeFaces faces;
    std::size_t at = 128;
    for (Image& face : faces) {
        face = Image(info.width, info.height);
        int w = info.width, h = info.height;
        // Smaller levels are not decoded, but their sizes must be added up to reach the next face.
        // A 4 x 4 face with three 32-bit levels takes 64 + 16 + 4 = 84 bytes.
        for (int level = 0; level < info.levels; ++level) {
            const std::size_t size = info.dxt1 ? static_cast<std::size_t>(squish::GetStorageRequirements(w, h, squish::kDxt1))
                                               : static_cast<std::size_t>(w) * h * 4;
            if (at + size > b.size()) throw std::runtime_error("DDS: truncated");
            if (level == 0) {
                Bytes rgba(static_cast<std::size_t>(w) * h * 4);
                if (info.dxt1) {
                    squish::DecompressImage(rgba.data(), w, h, &b[at], squish::kDxt1);
                } else {
                    // Swaps blue and red back to the RGB order that squish also delivers. Alpha is
                    // left alone, since it is not used below.
                    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
                        rgba[i * 4] = b[at + i * 4 + 2], rgba[i * 4 + 1] = b[at + i * 4 + 1], rgba[i * 4 + 2] = b[at + i * 4];
                }
                for (int i = 0; i < w * h; ++i)
                    face.Pixels()[i] = {rgba[i * 4] / 255.0f, rgba[i * 4 + 1] / 255.0f, rgba[i * 4 + 2] / 255.0f};
            }
            at += size;
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    }
    return faces;
}

}  // namespace kit

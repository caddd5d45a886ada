#include "platform/gfx/Dds.h"

#include <algorithm>
#include <cstring>

namespace platform::gfx {

namespace {

constexpr DWORD kMagic = 0x20534444;   // "DDS "
constexpr std::size_t kHeaderSize = 124;
constexpr DWORD kFlagMipCount = 0x20000;
constexpr DWORD kPfAlpha = 0x1, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
constexpr DWORD kCaps2Cube = 0x200;
constexpr DWORD kCaps2Faces[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
constexpr DWORD kMaxEdge = 8192;   // the device's largest texture

DWORD Word(const unsigned char* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

bool IsDds(std::span<const unsigned char> bytes) { return bytes.size() >= 4 && Word(bytes.data()) == kMagic; }

bool ReadDds(std::span<const unsigned char> bytes, DdsImage* image, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!IsDds(bytes) || bytes.size() < 4 + kHeaderSize) return fail("not a DDS file");
    const unsigned char* h = bytes.data() + 4;
    if (Word(h) != kHeaderSize || Word(h + 72) != 32) return fail("bad DDS header");
    const DWORD flags = Word(h + 4), height = Word(h + 8), width = Word(h + 12);
    const DWORD pfFlags = Word(h + 76), fourCC = Word(h + 80), bits = Word(h + 84);
    const DWORD rMask = Word(h + 88), gMask = Word(h + 92), bMask = Word(h + 96), aMask = Word(h + 100);
    const DWORD caps2 = Word(h + 108);
    if (width == 0 || height == 0 || width > kMaxEdge || height > kMaxEdge) return fail("bad DDS size");

    DdsImage out;
    out.width = width;
    out.height = height;
    out.cube = (caps2 & kCaps2Cube) != 0;
    if (out.cube && width != height) return fail("cube map faces are not square");
    DWORD levels = (flags & kFlagMipCount) ? Word(h + 24) : 1;
    UINT chain = 1;
    for (UINT w = width, ht = height; w > 1 || ht > 1; w = std::max(1u, w / 2), ht = std::max(1u, ht / 2)) ++chain;
    out.levels = std::clamp<UINT>(levels, 1, chain);

    // Source texel size and how a texel becomes one of the stored format.
    int srcBytes = 0, blockBytes = 0;
    bool widen = false, swapRB = false;
    if (pfFlags & kPfFourCC) {
        switch (fourCC) {
            case MAKEFOURCC('D', 'X', 'T', '1'): out.format = D3DFMT_DXT1, blockBytes = 8; break;
            case MAKEFOURCC('D', 'X', 'T', '3'): out.format = D3DFMT_DXT3, blockBytes = 16; break;
            case MAKEFOURCC('D', 'X', 'T', '5'): out.format = D3DFMT_DXT5, blockBytes = 16; break;
            default: return fail("unsupported DDS compression");
        }
    } else if ((pfFlags & kPfRgb) && bits == 32 && gMask == 0xFF00 &&
               ((rMask == 0xFF0000 && bMask == 0xFF) || (rMask == 0xFF && bMask == 0xFF0000))) {
        const bool alpha = (pfFlags & kPfAlpha) && aMask == 0xFF000000u;
        out.format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        srcBytes = 4;
        swapRB = rMask == 0xFF;
    } else if ((pfFlags & kPfRgb) && bits == 24 && rMask == 0xFF0000 && gMask == 0xFF00 && bMask == 0xFF) {
        out.format = D3DFMT_X8R8G8B8;
        srcBytes = 3;
        widen = true;
    } else if ((pfFlags & kPfLuminance) && bits == 8) {
        out.format = D3DFMT_L8;
        srcBytes = 1;
    } else {
        return fail("unsupported DDS pixel format");
    }

    const unsigned char* p = bytes.data() + 4 + kHeaderSize;
    const unsigned char* end = bytes.data() + bytes.size();
    const UINT faces = out.cube ? 6 : 1;
    auto present = [&](UINT f) { return !out.cube || (caps2 & kCaps2Faces[f]) || (caps2 & 0xFC00) == 0; };
    auto sizes = [&](UINT l, std::size_t* srcSize, std::size_t* dstSize) {
        const UINT w = std::max(1u, width >> l), ht = std::max(1u, height >> l);
        if (blockBytes) {
            *srcSize = *dstSize = static_cast<std::size_t>(std::max(1u, (w + 3) / 4)) * std::max(1u, (ht + 3) / 4) * blockBytes;
        } else {
            *srcSize = static_cast<std::size_t>(w) * ht * srcBytes;
            *dstSize = static_cast<std::size_t>(w) * ht * (widen ? 4 : srcBytes);
        }
    };
    // A header may promise far more than the file holds: check before allocating anything.
    std::size_t needed = 0;
    for (UINT f = 0; f < faces; ++f)
        for (UINT l = 0; l < out.levels && present(f); ++l) {
            std::size_t srcSize, dstSize;
            sizes(l, &srcSize, &dstSize);
            needed += srcSize;
        }
    if (static_cast<std::size_t>(end - p) < needed) return fail("DDS data cut short");
    out.data.resize(static_cast<std::size_t>(faces) * out.levels);
    for (UINT f = 0; f < faces; ++f) {
        for (UINT l = 0; l < out.levels; ++l) {
            std::size_t srcSize, dstSize;
            sizes(l, &srcSize, &dstSize);
            std::vector<std::uint8_t>& dst = out.data[f * out.levels + l];
            dst.assign(dstSize, 0);
            if (!present(f)) continue;
            if (widen) {
                for (std::size_t i = 0, n = srcSize / 3; i < n; ++i) {
                    dst[i * 4] = p[i * 3], dst[i * 4 + 1] = p[i * 3 + 1], dst[i * 4 + 2] = p[i * 3 + 2];
                    dst[i * 4 + 3] = 0xFF;
                }
            } else {
                std::memcpy(dst.data(), p, srcSize);
                if (swapRB)
                    for (std::size_t i = 0; i < dstSize; i += 4) std::swap(dst[i], dst[i + 2]);
            }
            p += srcSize;
        }
    }
    *image = std::move(out);
    return true;
}

}  // namespace platform::gfx

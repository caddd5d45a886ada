#include "render/WhiteArea.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The pixel range [first, last] along one axis whose texel coordinate (p + 0.5) × texels / pixels − 0.5
// keeps both texels of its linear read within [lo, hi).
void PixelRange(LONG lo, LONG hi, UINT uTexels, float fStart, float fPixels, LONG* pFirst, LONG* pLast) {
    const double scale = static_cast<double>(fPixels) / uTexels;
    // Texel coordinate c reads texels floor(c) and floor(c) + 1: both inside for lo <= c <= hi - 2.
    const double first = (lo + 0.5) * scale - 0.5, last = (hi - 1.5) * scale - 0.5;
    *pFirst = static_cast<LONG>(std::ceil(first + fStart)) + 1;   // one pixel kept clear: rounding
    *pLast = static_cast<LONG>(std::floor(last + fStart)) - 1;
}

}  // namespace

RECT WhiteTexels(IDirect3DTexture9* pTexture) {
    RECT none{};
    D3DSURFACE_DESC desc{};
    if (!pTexture || FAILED(pTexture->GetLevelDesc(0, &desc))) return none;
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return none;
    D3DLOCKED_RECT locked{};
    if (FAILED(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return none;
    const DWORD mask = desc.Format == D3DFMT_X8R8G8B8 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    auto white = [&](UINT x, UINT y) {
        const auto* row = static_cast<const unsigned char*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch;
        return (reinterpret_cast<const DWORD*>(row)[x] & mask) == mask;
    };
    const UINT w = desc.Width, h = desc.Height;
    if (!w || !h || !white(w / 2, h / 2)) {   // most pictures: no white middle, nothing to count
        pTexture->UnlockRect(0);
        return none;
    }
    // Counts of non-white texels above and left of each corner, so that any rectangle is checked at once.
    std::vector<std::uint32_t> dark(static_cast<std::size_t>(w + 1) * (h + 1), 0);
    auto at = [&](LONG x, LONG y) -> std::uint32_t& { return dark[static_cast<std::size_t>(y) * (w + 1) + x]; };
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            at(x + 1, y + 1) = at(x, y + 1) + at(x + 1, y) - at(x, y) + (white(x, y) ? 0 : 1);
    auto allWhite = [&](LONG left, LONG top, LONG right, LONG bottom) {
        return at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top) == 0;
    };
    // The white run through the middle column and row, then shrunk evenly until every texel is white.
    const LONG cx = static_cast<LONG>(w / 2), cy = static_cast<LONG>(h / 2);
    RECT r = none;
    LONG top = cy, bottom = cy + 1, left = cx, right = cx + 1;
    while (top > 0 && allWhite(cx, top - 1, cx + 1, top)) --top;
    while (bottom < static_cast<LONG>(h) && allWhite(cx, bottom, cx + 1, bottom + 1)) ++bottom;
    while (left > 0 && allWhite(left - 1, cy, left, cy + 1)) --left;
    while (right < static_cast<LONG>(w) && allWhite(right, cy, right + 1, cy + 1)) ++right;
    for (; left < right && top < bottom; ++left, ++top, --right, --bottom)
        if (allWhite(left, top, right, bottom)) {
            r = {left, top, right, bottom};
            break;
        }
    pTexture->UnlockRect(0);
    return r;
}

RECT PixelsReadingOnly(const RECT& white, UINT uTexWidth, UINT uTexHeight, float fX, float fY, float fW, float fH) {
    RECT none{};
    if (IsEmpty(white) || !uTexWidth || !uTexHeight || !(fW >= static_cast<float>(uTexWidth)) ||
        !(fH >= static_cast<float>(uTexHeight)) || !std::isfinite(fX) || !std::isfinite(fY))
        return none;
    RECT r{};
    LONG lastX = 0, lastY = 0;
    PixelRange(white.left, white.right, uTexWidth, fX, fW, &r.left, &lastX);
    PixelRange(white.top, white.bottom, uTexHeight, fY, fH, &r.top, &lastY);
    r.right = lastX + 1;
    r.bottom = lastY + 1;
    return IsEmpty(r) ? none : r;
}

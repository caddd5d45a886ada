#include "render/WhiteArea.h"

#include <algorithm>
#include <cmath>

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
    // The white run through the middle column and row, then shrunk evenly until every texel is white.
    const UINT cx = desc.Width / 2, cy = desc.Height / 2;
    RECT r = none;
    if (desc.Width && desc.Height && white(cx, cy)) {
        LONG top = static_cast<LONG>(cy), bottom = top + 1, left = static_cast<LONG>(cx), right = left + 1;
        while (top > 0 && white(cx, static_cast<UINT>(top - 1))) --top;
        while (bottom < static_cast<LONG>(desc.Height) && white(cx, static_cast<UINT>(bottom))) ++bottom;
        while (left > 0 && white(static_cast<UINT>(left - 1), cy)) --left;
        while (right < static_cast<LONG>(desc.Width) && white(static_cast<UINT>(right), cy)) ++right;
        for (; left < right && top < bottom; ++left, ++top, --right, --bottom) {
            bool all = true;
            for (LONG y = top; y < bottom && all; ++y)
                for (LONG x = left; x < right && all; ++x) all = white(static_cast<UINT>(x), static_cast<UINT>(y));
            if (all) {
                r = {left, top, right, bottom};
                break;
            }
        }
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

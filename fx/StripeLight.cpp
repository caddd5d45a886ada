#include "fx/StripeLight.h"

#include <algorithm>
#include <cmath>

namespace {

// A source s in [0, 1] adds s × s, which an 8-bit target keeps only from half a step on: s × s × 255 >= 0.5,
// that is s × 255 >= sqrt(127.5). The source is a linear read, never above its brightest texel M / 255,
// times the colour c / 255; turning it into 8 bits may round it up by half a step. So a row whose reads
// have M × c / 255 under sqrt(127.5) - 0.5 adds nothing.
bool AddsLight(unsigned uBrightest, unsigned uColorByte) {
    static const double kDarkestLit = std::sqrt(127.5) - 0.5;
    return uBrightest * uColorByte / 255.0 >= kDarkestLit;
}

// The texel index t wrapped into [0, n).
UINT Wrap(long long t, UINT n) { return static_cast<UINT>(((t % n) + n) % n); }

}  // namespace

TexelBrightness TexelBrightness::Of(IDirect3DTexture9* pTexture) {
    TexelBrightness t;
    D3DSURFACE_DESC desc{};
    if (!pTexture || FAILED(pTexture->GetLevelDesc(0, &desc))) return t;
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return t;
    D3DLOCKED_RECT locked{};
    if (FAILED(pTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return t;
    t.uWidth = desc.Width;
    t.uHeight = desc.Height;
    t.brightest.resize(static_cast<std::size_t>(t.uWidth) * t.uHeight);
    for (UINT y = 0; y < t.uHeight; ++y) {
        const auto* row = static_cast<const unsigned char*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch;
        for (UINT x = 0; x < t.uWidth; ++x) {
            const unsigned char* bgra = row + 4 * x;
            t.brightest[static_cast<std::size_t>(y) * t.uWidth + x] = std::max({bgra[0], bgra[1], bgra[2]});
        }
    }
    pTexture->UnlockRect(0);
    return t;
}

std::vector<RowRange> RowsAddingLight(const TexelBrightness& texels, float fTop, float fHeight, int iRows, float fU0,
                                      float fU1, unsigned uColorByte, int iJoin) {
    const UINT w = texels.uWidth, h = texels.uHeight;
    if (iRows <= 0) return {};
    if (texels.brightest.empty() || !(fHeight > 0.0f) || !std::isfinite(fTop) || !std::isfinite(fU0) ||
        !std::isfinite(fU1))
        return {{0, iRows}};
    // A texel coordinate c reads texels floor(c) and floor(c) + 1; one more on each side allows for the
    // rasterizer's rounding of the interpolated coordinate.
    const double u0 = std::floor(std::min(fU0, fU1) * static_cast<double>(w) - 0.5) - 1;
    const double u1 = std::floor(std::max(fU0, fU1) * static_cast<double>(w) - 0.5) + 2;
    std::vector<unsigned char> rowBrightest(h, 0);
    for (UINT y = 0; y < h; ++y)
        for (double u = u0; u <= u1 && u - u0 < w; ++u)
            rowBrightest[y] = std::max(rowBrightest[y], texels.At(Wrap(static_cast<long long>(u), w), y));

    std::vector<RowRange> rows;
    for (int p = 0; p < iRows; ++p) {
        const double c = (p + 0.5 - fTop) / fHeight * h - 0.5;
        const long long t = static_cast<long long>(std::floor(c));
        unsigned char m = 0;
        for (long long k = t - 1; k <= t + 2; ++k) m = std::max(m, rowBrightest[Wrap(k, h)]);
        if (!AddsLight(m, uColorByte)) continue;
        if (!rows.empty() && p - rows.back().last < iJoin)
            rows.back().last = p + 1;
        else
            rows.push_back({p, p + 1});
    }
    return rows;
}

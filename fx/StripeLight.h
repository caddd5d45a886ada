// Which screen rows a stripe can brighten. The stripe adds source × source onto an 8-bit target, so a
// row whose colour stays under sqrt(0.5 / 255), about 11.3 / 255, adds less than half a step: nothing.
// The stripe picture's grey ground is darker than that, so most rows can be left out. Only red, green and
// blue count: the targets' alpha, which the stripe also adds to, is read by nothing.
#pragma once
#include <vector>

#include "platform/gfx/D3D9.h"

// The brightest of red, green and blue of every texel of a picture's level 0, rows top first.
struct TexelBrightness {
    UINT uWidth = 0, uHeight = 0;
    std::vector<unsigned char> brightest;   // uWidth × uHeight; empty when the picture could not be read

    // Level 0 of an 8-bit RGB or ARGB texture; empty for any other.
    static TexelBrightness Of(IDirect3DTexture9* pTexture);
    unsigned char At(UINT x, UINT y) const { return brightest[static_cast<std::size_t>(y) * uWidth + x]; }
};

// A run of pixel rows [first, last).
struct RowRange {
    LONG first, last;
};

// The rows of a quad (top at fTop, fHeight pixels, in a target iRows high) whose texture coordinate v runs
// from 0 at its top edge to 1 at its bottom one and whose u stays within [fU0, fU1], read linearly with
// wrapping from `texels` and modulated by a colour whose largest component is uColorByte, that can add
// light; rows closer than iJoin to each other are joined into one run.
std::vector<RowRange> RowsAddingLight(const TexelBrightness& texels, float fTop, float fHeight, int iRows, float fU0,
                                      float fU1, unsigned uColorByte, int iJoin);

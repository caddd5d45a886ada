// Where a picture is pure white. Multiplied onto a target (source factor zero, destination factor the
// source colour), a white texel changes nothing, so a screen image can leave out the pixels that read
// only white texels.
#pragma once
#include "platform/gfx/D3D9.h"

// The largest rectangle of pure white texels, opaque, centred on level 0 of an 8-bit RGB or ARGB texture,
// [left, right) × [top, bottom); empty when there is none or the texture cannot be read.
RECT WhiteTexels(IDirect3DTexture9* pTexture);

// The pixels of a quad at (fX, fY), fW × fH pixels, showing the whole of a uTexWidth × uTexHeight texture
// magnified, whose linear reads take only texels of `white`, one pixel kept clear of its edge; empty when
// none.
RECT PixelsReadingOnly(const RECT& white, UINT uTexWidth, UINT uTexHeight, float fX, float fY, float fW, float fH);

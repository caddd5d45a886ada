// The blur passes of a pyramid that read their source texel for texel, at a fraction of the rasterizer's
// cost for linear reads. A source as large as the target puts every pixel centre on a texel centre:
// - a step of whole texels puts every tap on a texel centre too, where point reads give the linear taps'
//   pixels exactly;
// - a step under a texel makes each tap mix the same two texels for every pixel, so the pass is a fixed
//   kernel over the 13 texels around the pixel, equal to the linear taps but for their rounding to 8 bits.
#pragma once
#include <array>

#include "platform/gfx/D3D9.h"

class CEffect;
class CTextureImage;

// Steps within this many texels of a whole number read whole texels: a linear read that close to a texel
// centre weighs its neighbour below the filter's 8-bit precision.
inline constexpr float kWholeTexelSlack = 1.0f / 1024.0f;

// Whether taps `fStepTexels` texels apart fall on texel centres.
bool IsWholeTexelStep(float fStepTexels);

// The weights that the 13 taps, `fStepTexels` (under one) texels apart and each read linearly from a pixel
// on a texel centre, put on the texels -6 to 6 away.
std::array<float, 13> TexelKernel(float fStepTexels);

class CTexelTaps {
public:
    // bClamp: the passes clamp sampler 0 themselves rather than keep the addressing in force on the device.
    explicit CTexelTaps(bool bClamp);
    ~CTexelTaps();
    CTexelTaps(const CTexelTaps&) = delete;
    CTexelTaps& operator=(const CTexelTaps&) = delete;

    // Draws into the current target, iWidth × iHeight, the vertical (fStepU 0) or horizontal (fStepV 0) pass
    // of 13 taps (fStepU, fStepV) apart in texture coordinates over pSource. Draws nothing and returns false
    // unless pSource is as large as the target and the step is whole texels or under one.
    bool Draw(CTextureImage& image, IDirect3DTexture9* pSource, int iWidth, int iHeight, float fStepU, float fStepV,
              float fTime);

private:
    CEffect* m_pEffect;         // owned; "blur"
    CEffect* m_pKernelEffect;   // owned; "kernel"
    UINT m_uFirstPass;          // the vertical pass; the horizontal follows it
};

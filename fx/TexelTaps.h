// The blur passes of a pyramid that read their source texel for texel: a source as large as the target and
// a step of whole texels put every tap on a texel centre, where point reads give the linear taps' pixels
// at a fraction of the rasterizer's cost.
#pragma once
#include "platform/gfx/D3D9.h"

class CEffect;
class CTextureImage;

// Steps within this many texels of a whole number read whole texels: a linear read that close to a texel
// centre weighs its neighbour below the filter's 8-bit precision.
inline constexpr float kWholeTexelSlack = 1.0f / 1024.0f;

// Whether taps `fStepTexels` texels apart fall on texel centres.
bool IsWholeTexelStep(float fStepTexels);

class CTexelTaps {
public:
    // bClamp: the passes clamp sampler 0 themselves rather than keep the addressing in force on the device.
    explicit CTexelTaps(bool bClamp);
    ~CTexelTaps();
    CTexelTaps(const CTexelTaps&) = delete;
    CTexelTaps& operator=(const CTexelTaps&) = delete;

    // Draws into the current target, iWidth × iHeight, the vertical (fStepU 0) or horizontal (fStepV 0) pass
    // of 13 taps (fStepU, fStepV) apart in texture coordinates over pSource. Draws nothing and returns false
    // unless pSource is as large as the target and the step is whole texels.
    bool Draw(CTextureImage& image, IDirect3DTexture9* pSource, int iWidth, int iHeight, float fStepU, float fStepV,
              float fTime);

private:
    CEffect* m_pEffect;   // owned; "blur"
    UINT m_uFirstPass;    // the vertical pass; the horizontal follows it
};

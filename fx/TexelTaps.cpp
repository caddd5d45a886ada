/*
 * Draws blur passes with cheaper texel reads when source and step allow it, and otherwise declines
 * so that the caller draws the pass itself. CTexelTaps::Draw turns the step into texels, then
 * picks the point-read technique for whole steps or the weighted one, fed by TexelKernel, for
 * steps under one.
 */
#include "fx/TexelTaps.h"

#include <cmath>

#include "core/LastResult.h"
#include "fx/PyramidPasses.h"
#include "render/Effect.h"

namespace {

constexpr int kTexelTapsEffect = 156;

}  // namespace

std::array<float, 13> TexelKernel(float fStepTexels) {
    std::array<double, 13> weights{};
    for (int i = -6; i <= 6; ++i) {
        // Tap i reads at i × step texels: texel floor(o) weighed 1 - f, the next one f.
        const double o = i * static_cast<double>(fStepTexels), below = std::floor(o), f = o - below;
        const int k = static_cast<int>(below) + 6;
        const double w = kTapWeights[i < 0 ? -i : i];
        // At step 0.5 taps 1 and -1 each give half their weight to the centre, which totals
        // 0.199471 + 0.176033 = 0.375504. Under one texel the offsets stay inside -6 to 6, so
        // these bounds drop no weight.
        if (k >= 0 && k < 13) weights[k] += w * (1.0 - f);
        if (f > 0.0 && k + 1 >= 0 && k + 1 < 13) weights[k + 1] += w * f;
    }
    std::array<float, 13> kernel{};
    for (int k = 0; k < 13; ++k) kernel[k] = static_cast<float>(weights[k]);
    return kernel;
}

bool IsWholeTexelStep(float fStepTexels) {
    return std::isfinite(fStepTexels) && std::fabs(fStepTexels - std::round(fStepTexels)) < kWholeTexelSlack;
}

// Each technique has its own effect object, so Draw never has to switch techniques. Both are
// indexed with the same pass numbers.
CTexelTaps::CTexelTaps(bool bClamp)
    : m_pEffect(LoadEffectTechnique(kTexelTapsEffect, "blur")),
      m_pKernelEffect(LoadEffectTechnique(kTexelTapsEffect, "kernel")),
      m_uFirstPass(bClamp ? 2 : 0) {}

CTexelTaps::~CTexelTaps() {
    delete m_pEffect;
    delete m_pKernelEffect;
}

bool CTexelTaps::Draw(CTextureImage& image, IDirect3DTexture9* pSource, int iWidth, int iHeight, float fStepU,
                      float fStepV, float fTime) {
    D3DSURFACE_DESC desc{};
    if (!pSource || FAILED(pSource->GetLevelDesc(0, &desc)) || desc.Width != static_cast<UINT>(iWidth) ||
        desc.Height != static_cast<UINT>(iHeight))
        return false;
    const bool bVertical = fStepU == 0.0f;
    const float fStepTexels = bVertical ? fStepV * static_cast<float>(iHeight) : fStepU * static_cast<float>(iWidth);
    const UINT uPass = m_uFirstPass + (bVertical ? 0 : 1);
    // Tested first, so 0, and 0.9995 within the slack, take this path rather than the kernel.
    if (IsWholeTexelStep(fStepTexels)) {
        ID3DXEffect* pFx = m_pEffect->m_pEffect;
        g_hr = pFx->SetFloat("horizontalStepSize", fStepU);
        g_hr = pFx->SetFloat("verticalStepSize", fStepV);
        g_hr = pFx->SetTexture("firstTexture", pSource);
        DrawEffectQuad(image, m_pEffect, uPass, iWidth, iHeight, fTime);
        return true;
    }
    // The negated comparison also turns away NaN. A step of 1.5 texels ends here too.
    if (!(std::fabs(fStepTexels) < 1.0f)) return false;
    // The kernel steps one texel at a time; the taps' own step is in its weights.
    ID3DXEffect* pFx = m_pKernelEffect->m_pEffect;
    const std::array<float, 13> kernel = TexelKernel(fStepTexels);
    g_hr = pFx->SetFloat("horizontalStepSize", bVertical ? 0.0f : 1.0f / static_cast<float>(iWidth));
    g_hr = pFx->SetFloat("verticalStepSize", bVertical ? 1.0f / static_cast<float>(iHeight) : 0.0f);
    g_hr = pFx->SetFloatArray("texelWeights", kernel.data(), static_cast<UINT>(kernel.size()));
    g_hr = pFx->SetTexture("firstTexture", pSource);
    DrawEffectQuad(image, m_pKernelEffect, uPass, iWidth, iHeight, fTime);
    return true;
}

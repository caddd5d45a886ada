#include "fx/TexelTaps.h"

#include <cmath>

#include "core/LastResult.h"
#include "fx/BlurPyramid.h"
#include "render/Effect.h"

namespace {

constexpr int kTexelTapsEffect = 156;

}  // namespace

bool IsWholeTexelStep(float fStepTexels) {
    return std::isfinite(fStepTexels) && std::fabs(fStepTexels - std::round(fStepTexels)) < kWholeTexelSlack;
}

CTexelTaps::CTexelTaps(bool bClamp)
    : m_pEffect(LoadEffectTechnique(kTexelTapsEffect, "blur")), m_uFirstPass(bClamp ? 2 : 0) {}

CTexelTaps::~CTexelTaps() { delete m_pEffect; }

bool CTexelTaps::Draw(CTextureImage& image, IDirect3DTexture9* pSource, int iWidth, int iHeight, float fStepU,
                      float fStepV, float fTime) {
    D3DSURFACE_DESC desc{};
    if (!pSource || FAILED(pSource->GetLevelDesc(0, &desc)) || desc.Width != static_cast<UINT>(iWidth) ||
        desc.Height != static_cast<UINT>(iHeight))
        return false;
    const bool bVertical = fStepU == 0.0f;
    if (!IsWholeTexelStep(bVertical ? fStepV * static_cast<float>(iHeight) : fStepU * static_cast<float>(iWidth)))
        return false;
    ID3DXEffect* pFx = m_pEffect->m_pEffect;
    g_hr = pFx->SetFloat("horizontalStepSize", fStepU);
    g_hr = pFx->SetFloat("verticalStepSize", fStepV);
    g_hr = pFx->SetTexture("firstTexture", pSource);
    DrawEffectQuad(image, m_pEffect, m_uFirstPass + (bVertical ? 0 : 1), iWidth, iHeight, fTime);
    return true;
}

#include "fx/Blur2FX.h"

#include <algorithm>
#include <cmath>

#include "core/LastResult.h"
#include "core/Registry.h"
#include "fx/BlurPyramid.h"
#include "fx/TexelTaps.h"
#include "render/D3DX.h"
#include "render/StageProfile.h"

namespace {

constexpr int kDofEffect = 130;

}  // namespace

CBlur2FX::CBlur2FX()
    : m_iWidth(GetWindowWidth()),
      m_iHeight(GetWindowHeight()),
      m_fBlur(3.0f),
      m_fBrightness(1.0f),
      m_pSceneTarget(nullptr),
      m_pLevels{},
      m_pTempLevels{},
      m_pStates(nullptr),
      m_pDofEffect(nullptr),
      m_pTexelTaps(nullptr),
      m_pAnimators(nullptr) {
    CreatePyramidLevels(m_pLevels, m_pTempLevels, kLevels, 0, m_iWidth, m_iHeight, 1.0f, 10000.0f);
    m_pSceneTarget = new CRenderToTexture(m_iWidth, m_iHeight, 1.0f, 10000.0f);
    m_pStates = new CStateHolder();
    m_pStates->AddRenderState(D3DRS_ZENABLE, FALSE);
    m_pStates->AddSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_pStates->AddSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    m_pStates->AddSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    m_pDofEffect = LoadEffectTechnique(kDofEffect, "Dof");
    m_pTexelTaps = new CTexelTaps(true);
    m_pAnimators = new CAnimatorHolder();
    m_fBlur = 3.0f;
    m_fBrightness = 1.0f;
}

CBlur2FX::~CBlur2FX() {
    delete m_pSceneTarget;
    DeletePyramidLevels(m_pLevels, m_pTempLevels, kLevels);
    delete m_pStates;
    delete m_pDofEffect;
    delete m_pTexelTaps;
    delete m_pAnimators;
}

void CBlur2FX::BeginCapture() { m_pSceneTarget->BeginRender(); }

void CBlur2FX::EndCapture() { m_pSceneTarget->EndRender(); }

void CBlur2FX::AddEffectAnimator(CBaseAnimator* pAnimator) { m_pAnimators->AddAnimator(pAnimator); }

void CBlur2FX::ClearEffectAnimators() { m_pAnimators->ClearAnimators(); }

void CBlur2FX::Update(float fTime) {
    m_pAnimators->UpdateAnimators(fTime);
    m_pStates->PushStateStack();
    m_pStates->ApplyStates();
    bool bSourceAsIs = false;
    {
        CStageScope levels(STAGE_BLUR_LEVELS);
        // The merge weighs each of the five smaller levels by p * brightness / (1 + 5 p), p = min(1, blur).
        // Where that cannot move a pixel by a quarter of an 8-bit step they are not drawn: the merge reads what
        // they held. Scene four's blur stops just short of zero and stays there for 18 s.
        const float p = std::min(1.0f, m_fBlur);
        const float fRestWeight = 5.0f * p * m_fBrightness / (1.0f + 5.0f * p);
        const int iLevels = std::fabs(fRestWeight) < kNegligibleWeight ? 1 : kLevels;
        // And where level 0's taps lie on one point it is the capture times the taps' weight, twice: the
        // merge then reads the capture itself.
        bSourceAsIs = iLevels == 1 && BlurStepIsNegligible(m_fBlur, m_fBrightness);
        if (!bSourceAsIs)
            for (int i = 0; i < iLevels; ++i) BlurLevel(i, fTime);
    }

    CStageScope merge(STAGE_BLUR_MERGE);
    ID3DXEffect* pEffect = m_pDofEffect->m_pEffect;
    g_hr = pEffect->SetFloat("blur", m_fBlur);
    SetMergeInputs(pEffect, m_pLevels, kLevels, bSourceAsIs ? m_pSceneTarget : nullptr, m_fBrightness);
    DrawEffectQuad(*this, m_pDofEffect, 2, m_iWidth, m_iHeight, fTime);
    m_pStates->PopStateStack();
}

void CBlur2FX::BlurLevel(int iLevel, float fTime) {
    const int a = PyramidDivisor(iLevel);
    const int w = m_iWidth / a, h = m_iHeight / a;
    IDirect3DTexture9* pSource = iLevel == 0 ? m_pSceneTarget->m_pTexture : m_pLevels[iLevel - 1]->m_pTexture;
    // From the truncated level size, so the small levels of a size not divisible by 32 step a little further.
    const float fHorizontalStep = (1.0f / static_cast<float>(w)) * m_fBlur;
    const float fVerticalStep = (1.0f / static_cast<float>(h)) * m_fBlur;
    // Pass 0 (vertical) from the source into the temporary level, pass 1 (horizontal) from there into the level.
    BlurIntoLevel(*this, {m_pDofEffect, 0}, {m_pDofEffect, 1}, pSource, m_pTempLevels[iLevel], m_pLevels[iLevel], w,
                  h, fHorizontalStep, fVerticalStep, fTime, m_pTexelTaps, iLevel == 0);
}

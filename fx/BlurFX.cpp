#include "fx/BlurFX.h"

#include <algorithm>
#include <cmath>

#include "core/LastResult.h"
#include "core/Registry.h"
#include "fx/BlurPyramid.h"
#include "fx/TexelTaps.h"
#include "render/D3DX.h"
#include "render/StageProfile.h"

namespace {

constexpr int kBlurEffect = 129;

}  // namespace

CBlurFX::CBlurFX()
    : m_iWidth(GetWindowWidth()),
      m_iHeight(GetWindowHeight()),
      m_fBlur(3.0f),
      m_fBrightness(1.0f),
      m_pSceneTarget(nullptr),
      m_pLevels{},
      m_pTempLevels{},
      m_pStates(nullptr),
      m_pHorizontalEffect(nullptr),
      m_pVerticalEffect(nullptr),
      m_pMergeEffect(nullptr),
      m_pTexelTaps(nullptr),
      m_pAnimators(nullptr) {
    CreatePyramidLevels(m_pLevels, m_pTempLevels, kLevels, 0, m_iWidth, m_iHeight, 1.0f, 5000.0f);
    m_pSceneTarget = new CRenderToTexture(m_iWidth, m_iHeight, 1.0f, 5000.0f);
    m_pStates = new CStateHolder();
    m_pStates->AddRenderState(D3DRS_ZENABLE, FALSE);
    m_pHorizontalEffect = LoadEffectTechnique(kBlurEffect, "blur");
    m_pVerticalEffect = LoadEffectTechnique(kBlurEffect, "blur");
    m_pMergeEffect = LoadEffectTechnique(kBlurEffect, "merge");
    m_pTexelTaps = new CTexelTaps(false);
    m_pAnimators = new CAnimatorHolder();
    m_fBlur = 3.0f;
    m_fBrightness = 1.0f;
}

CBlurFX::~CBlurFX() {
    delete m_pSceneTarget;
    DeletePyramidLevels(m_pLevels, m_pTempLevels, kLevels);
    delete m_pStates;
    delete m_pHorizontalEffect;
    delete m_pVerticalEffect;
    delete m_pMergeEffect;
    delete m_pTexelTaps;
    delete m_pAnimators;
}

void CBlurFX::BeginCapture() { m_pSceneTarget->BeginRender(); }

void CBlurFX::EndCapture() { m_pSceneTarget->EndRender(); }

void CBlurFX::AddEffectAnimator(CBaseAnimator* pAnimator) { m_pAnimators->AddAnimator(pAnimator); }

void CBlurFX::ClearEffectAnimators() { m_pAnimators->ClearAnimators(); }

void CBlurFX::Update(float fTime) {
    m_pAnimators->UpdateAnimators(fTime);
    m_pStates->PushStateStack();
    m_pStates->ApplyStates();
    bool bSourceAsIs = false;
    {
        CStageScope levels(STAGE_BLUR_LEVELS);
        // The merge weighs each of the five smaller levels by blur / 8 * (1 + blur) * brightness. Where that
        // cannot move a pixel by a quarter of an 8-bit step they are not drawn: the merge reads what they held.
        const float fRestWeight = 5.0f * m_fBlur / 8.0f * (1.0f + m_fBlur) * m_fBrightness;
        const int iLevels = std::fabs(fRestWeight) < kNegligibleWeight ? 1 : kLevels;
        // And where level 0's taps lie on one point it is the capture times the taps' weight, twice: the
        // merge then reads the capture itself.
        bSourceAsIs = iLevels == 1 && BlurStepIsNegligible(m_fBlur, (1.0f + m_fBlur) * m_fBrightness);
        if (!bSourceAsIs)
            for (int i = 0; i < iLevels; ++i) BlurLevel(i, fTime);
    }

    CStageScope merge(STAGE_BLUR_MERGE);
    ID3DXEffect* pEffect = m_pMergeEffect->m_pEffect;
    g_hr = pEffect->SetFloat("blur", m_fBlur);
    SetMergeInputs(pEffect, m_pLevels, kLevels, bSourceAsIs ? m_pSceneTarget : nullptr, m_fBrightness);
    DrawEffectQuad(*this, m_pMergeEffect, 0, m_iWidth, m_iHeight, fTime);
    m_pStates->PopStateStack();
}

void CBlurFX::BlurLevel(int iLevel, float fTime) {
    const int a = PyramidDivisor(iLevel);
    IDirect3DTexture9* pSource = iLevel == 0 ? m_pSceneTarget->m_pTexture : m_pLevels[iLevel - 1]->m_pTexture;
    const float fHorizontalStep = (1.0f / (static_cast<float>(m_iWidth) / static_cast<float>(a))) * m_fBlur;
    const float fVerticalStep = (1.0f / (static_cast<float>(m_iHeight) / static_cast<float>(a))) * m_fBlur;
    // Pass 0 (vertical) from the source into the temporary level, pass 1 (horizontal) from there into the level.
    BlurIntoLevel(*this, {m_pVerticalEffect, 0}, {m_pHorizontalEffect, 1}, pSource, m_pTempLevels[iLevel],
                  m_pLevels[iLevel], m_iWidth / a, m_iHeight / a, fHorizontalStep, fVerticalStep, fTime, m_pTexelTaps,
                  iLevel == 0);
}

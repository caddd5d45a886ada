#include "fx/BlurPyramid.h"

#include <cmath>

#include "core/LastResult.h"
#include "core/Registry.h"
#include "fx/PyramidPasses.h"
#include "fx/TexelTaps.h"
#include "render/D3DX.h"
#include "render/StageProfile.h"

CBlurPyramid::CBlurPyramid(const SBlurDesign& design)
    : m_iWidth(GetWindowWidth()),
      m_iHeight(GetWindowHeight()),
      m_fBlur(3.0f),
      m_fBrightness(1.0f),
      m_pSceneTarget(nullptr),
      m_pLevels{},
      m_pTempLevels{},
      m_pStates(nullptr),
      m_pEffects{},
      m_pTexelTaps(nullptr),
      m_pAnimators(nullptr),
      m_Design(design) {
    CreatePyramidLevels(m_pLevels, m_pTempLevels, kLevels, 0, m_iWidth, m_iHeight, 1.0f, design.fFar);
    m_pSceneTarget = new CRenderToTexture(m_iWidth, m_iHeight, 1.0f, design.fFar);
    m_pStates = new CStateHolder();
    m_pStates->AddRenderState(D3DRS_ZENABLE, FALSE);
    if (design.bClamp)
        for (D3DSAMPLERSTATETYPE eAddress : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
            m_pStates->AddSamplerState(0, eAddress, D3DTADDRESS_CLAMP);
    for (int i = 0; i < SBlurDesign::kMaxEffects && design.szTechniques[i]; ++i)
        m_pEffects[i] = LoadEffectTechnique(design.iEffectResource, design.szTechniques[i]);
    m_pTexelTaps = new CTexelTaps(design.bClamp);
    m_pAnimators = new CAnimatorHolder();
    m_fBlur = 3.0f;
    m_fBrightness = 1.0f;
}

CBlurPyramid::~CBlurPyramid() {
    delete m_pSceneTarget;
    DeletePyramidLevels(m_pLevels, m_pTempLevels, kLevels);
    delete m_pStates;
    for (CEffect* pEffect : m_pEffects) delete pEffect;
    delete m_pTexelTaps;
    delete m_pAnimators;
}

void CBlurPyramid::BeginCapture() { m_pSceneTarget->BeginRender(); }

void CBlurPyramid::EndCapture() { m_pSceneTarget->EndRender(); }

void CBlurPyramid::AddEffectAnimator(CBaseAnimator* pAnimator) { m_pAnimators->AddAnimator(pAnimator); }

void CBlurPyramid::ClearEffectAnimators() { m_pAnimators->ClearAnimators(); }

void CBlurPyramid::Update(float fTime) {
    m_pAnimators->UpdateAnimators(fTime);
    m_pStates->PushStateStack();
    m_pStates->ApplyStates();
    bool bSourceAsIs = false;
    {
        CStageScope levels(STAGE_BLUR_LEVELS);
        // Where the merge's weight on the five smaller levels cannot move a pixel by a quarter of an 8-bit
        // step they are not drawn: the merge reads what they held.
        const float fRestWeight = m_Design.pfnRestWeight(m_fBlur, m_fBrightness);
        const int iLevels = std::fabs(fRestWeight) < kNegligibleWeight ? 1 : kLevels;
        // And where level 0's taps lie on one point it is the capture times the taps' weight, twice: the
        // merge then reads the capture itself.
        bSourceAsIs = iLevels == 1 && BlurStepIsNegligible(m_fBlur, m_Design.pfnLevelZeroGain(m_fBlur, m_fBrightness));
        if (!bSourceAsIs)
            for (int i = 0; i < iLevels; ++i) BlurLevel(i, fTime);
    }

    CStageScope merge(STAGE_BLUR_MERGE);
    CEffect* pMerge = m_pEffects[m_Design.merge.iEffect];
    ID3DXEffect* pEffect = pMerge->m_pEffect;
    g_hr = pEffect->SetFloat("blur", m_fBlur);
    SetMergeInputs(pEffect, m_pLevels, kLevels, bSourceAsIs ? m_pSceneTarget : nullptr, m_fBrightness);
    DrawEffectQuad(*this, pMerge, m_Design.merge.uPass, m_iWidth, m_iHeight, fTime);
    m_pStates->PopStateStack();
}

void CBlurPyramid::BlurLevel(int iLevel, float fTime) {
    const int a = PyramidDivisor(iLevel);
    const int w = m_iWidth / a, h = m_iHeight / a;
    IDirect3DTexture9* pSource = iLevel == 0 ? m_pSceneTarget->m_pTexture : m_pLevels[iLevel - 1]->m_pTexture;
    // From the truncated level size the small levels of a size not divisible by 32 step a little further.
    const float fLevelWidth = m_Design.bStepFromLevelSize ? static_cast<float>(w)
                                                          : static_cast<float>(m_iWidth) / static_cast<float>(a);
    const float fLevelHeight = m_Design.bStepFromLevelSize ? static_cast<float>(h)
                                                           : static_cast<float>(m_iHeight) / static_cast<float>(a);
    const float fHorizontalStep = (1.0f / fLevelWidth) * m_fBlur;
    const float fVerticalStep = (1.0f / fLevelHeight) * m_fBlur;
    // The vertical pass from the source into the temporary level, the horizontal from there into the level.
    const SBlurDesign::SPass& v = m_Design.vertical;
    const SBlurDesign::SPass& hz = m_Design.horizontal;
    BlurIntoLevel(*this, {m_pEffects[v.iEffect], v.uPass}, {m_pEffects[hz.iEffect], hz.uPass}, pSource,
                  m_pTempLevels[iLevel], m_pLevels[iLevel], w, h, fHorizontalStep, fVerticalStep, fTime, m_pTexelTaps,
                  iLevel == 0);
}

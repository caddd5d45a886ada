#include "fx/GlowFX.h"

#include <cmath>

#include "core/LastResult.h"
#include "core/Registry.h"
#include "fx/PyramidPasses.h"
#include "fx/TexelTaps.h"
#include "render/D3DX.h"
#include "render/StageProfile.h"

namespace {

constexpr int kGlowEffect = 128;
constexpr int kHalveFromPixels = 65536;

}  // namespace

CGlowFX::CGlowFX()
    : m_iWidth(GetWindowWidth()),
      m_iHeight(GetWindowHeight()),
      m_bBrightAtLevelSize(m_iWidth % 2 == 0 && m_iHeight % 2 == 0),
      m_iHalveFromPixels(kHalveFromPixels),
      m_fBlur(2.0f),
      m_pSceneTarget(nullptr),
      m_pLevels{},
      m_pTempLevels{},
      m_pBrightTarget(nullptr),
      m_pHorizontalEffect(nullptr),
      m_pVerticalEffect(nullptr),
      m_pMergeEffect(nullptr),
      m_pBrightPassEffect(nullptr),
      m_pHalfBrightPassEffect(nullptr),
      m_pTexelTaps(nullptr) {
    // Level k is half the size of level k - 1, level 0 already half the window.
    CreatePyramidLevels(m_pLevels, m_pTempLevels, kLevels, 1, m_iWidth, m_iHeight, 1.0f, 5000.0f);
    m_pSceneTarget = new CRenderToTexture(m_iWidth, m_iHeight, 1.0f, 5000.0f);
    // Made at every size; its storage is made only once drawn into, which only odd sizes do.
    m_pBrightTarget = new CRenderToTexture(m_iWidth, m_iHeight, 0.01f, 5000.0f);
    AddRenderState(D3DRS_ZENABLE, FALSE);
    AddRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_pMergeEffect = LoadEffectTechnique(kGlowEffect, "merge");
    m_pVerticalEffect = LoadEffectTechnique(kGlowEffect, "vertical_blur");
    m_pHorizontalEffect = LoadEffectTechnique(kGlowEffect, "horizontal_blur");
    m_pBrightPassEffect = LoadEffectTechnique(kGlowEffect, "bright_pass");
    m_pHalfBrightPassEffect = LoadEffectTechnique(kGlowEffect, "half_bright_pass");
    m_pTexelTaps = new CTexelTaps(false);
    m_fBlur = 2.0f;
}

CGlowFX::~CGlowFX() {
    delete m_pSceneTarget;
    delete m_pBrightTarget;
    DeletePyramidLevels(m_pLevels, m_pTempLevels, kLevels);
    delete m_pHorizontalEffect;
    delete m_pVerticalEffect;
    delete m_pMergeEffect;
    delete m_pBrightPassEffect;
    delete m_pHalfBrightPassEffect;
    delete m_pTexelTaps;
}

void CGlowFX::BeginCapture() { m_pSceneTarget->BeginRender(); }

void CGlowFX::ContinueCapture() {
    // A current target of another size cannot be copied: the glow then starts from black, as it did
    // when each pass drew the whole scene, and shows only what the glow pass itself draws.
    if (FAILED(m_pSceneTarget->BeginRenderFromCurrent())) m_pSceneTarget->BeginRender();
}

bool CGlowFX::BeginDrawingIntoBoth() { return SUCCEEDED(m_pSceneTarget->DrawIntoSavedToo()); }

void CGlowFX::EndDrawingIntoBoth() { m_pSceneTarget->StopDrawingIntoSaved(); }

void CGlowFX::EndCapture() { m_pSceneTarget->EndRender(); }   // an ended target refuses, changing nothing

void CGlowFX::Process() {
    EndCapture();

    CStageScope bright(STAGE_GLOW_BRIGHT);
    // Every pass below replaces its whole target; the bright target, the largest, clears the depth corner
    // that all of them would.
    CRenderToTexture* pBright = BrightTarget();
    CEffect* pEffect = m_bBrightAtLevelSize ? m_pHalfBrightPassEffect : m_pBrightPassEffect;
    pBright->BeginOverwrite(true);
    g_hr = pEffect->m_pEffect->SetTexture("firstTexture", m_pSceneTarget->m_pTexture);
    DrawEffectQuad(*this, pEffect, 0, pBright->m_iWidth, pBright->m_iHeight, 0.0f);
    pBright->EndRender();

    CStageScope levels(STAGE_GLOW_LEVELS);
    PushStateStack();
    ApplyStates();
    for (int k = 0; k < kLevels; ++k) BlurLevel(k);
    PopStateStack();
}

void CGlowFX::BlurLevel(int iLevel) {
    const int a = PyramidDivisor(iLevel + 1);
    const CRenderToTexture* pSource = iLevel > 0 ? m_pLevels[iLevel - 1] : BrightTarget();
    const float fHorizontalStep = (1.0f / (static_cast<float>(m_iWidth) / static_cast<float>(a))) * m_fBlur;
    const float fVerticalStep = (1.0f / (static_cast<float>(m_iHeight) / static_cast<float>(a))) * m_fBlur;
    IDirect3DTexture9* pSourceTexture = pSource->m_pTexture;
    if (ReadsHalvedSource(iLevel, fVerticalStep)) {
        // Into the level itself, which the horizontal pass fills last; its vertical pass then reads a texel a tap.
        CRenderToTexture* pHalved = m_pLevels[iLevel];
        ID3DXEffect* pFx = m_pVerticalEffect->m_pEffect;
        const D3DXHANDLE hBlur = pFx->GetCurrentTechnique();
        pHalved->BeginOverwrite(false);
        g_hr = pFx->SetTechnique(pFx->GetTechniqueByName("halve"));
        g_hr = pFx->SetTexture("firstTexture", pSourceTexture);
        DrawEffectQuad(*this, m_pVerticalEffect, 0, pHalved->m_iWidth, pHalved->m_iHeight, 0.0f);
        g_hr = pFx->SetTechnique(hBlur);
        pHalved->EndRender();
        pSourceTexture = pHalved->m_pTexture;
    }
    // The vertical blur from the source into the temporary level, the horizontal from there into the level.
    BlurIntoLevel(*this, {m_pVerticalEffect, 0}, {m_pHorizontalEffect, 0}, pSourceTexture, m_pTempLevels[iLevel],
                  m_pLevels[iLevel], m_iWidth / a, m_iHeight / a, fHorizontalStep, fVerticalStep, 0.0f, m_pTexelTaps,
                  false);
}

bool CGlowFX::ReadsHalvedSource(int iLevel, float fVerticalStep) const {
    if (iLevel < 1 || !m_pTexelTaps) return false;
    const CRenderToTexture *pSource = m_pLevels[iLevel - 1], *pLevel = m_pLevels[iLevel];
    if (pLevel->m_iWidth * pLevel->m_iHeight < m_iHalveFromPixels) return false;
    if (pSource->m_iWidth != 2 * pLevel->m_iWidth || pSource->m_iHeight != 2 * pLevel->m_iHeight) return false;
    const float fSourceTexels = fVerticalStep * static_cast<float>(pSource->m_iHeight);
    if (!IsWholeTexelStep(fSourceTexels) || static_cast<long>(std::lround(fSourceTexels)) % 2 != 0) return false;
    IDirect3DDevice9* pDevice = GetDevice();
    DWORD dwU = 0, dwV = 0;
    g_hr = pDevice->GetSamplerState(0, D3DSAMP_ADDRESSU, &dwU);
    g_hr = pDevice->GetSamplerState(0, D3DSAMP_ADDRESSV, &dwV);
    return dwU == D3DTADDRESS_WRAP && dwV == D3DTADDRESS_WRAP;
}

void CGlowFX::Update(float fTime) {
    CStageScope merge(STAGE_GLOW_MERGE);
    PushStateStack();
    ApplyStates();
    // Only the merge adds: the passes before it replace their targets.
    SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    ID3DXEffect* pEffect = m_pMergeEffect->m_pEffect;
    g_hr = pEffect->SetFloat("blur", m_fBlur);
    SetLevelTextures(pEffect, m_pLevels, kLevels);
    DrawEffectQuad(*this, m_pMergeEffect, 0, m_iWidth, m_iHeight, fTime);
    PopStateStack();
}

#include "fx/BlurFX.h"

#include <cmath>

#include "app/DemoWindow.h"
#include "app/LastResult.h"
#include "app/Registry.h"
#include "render/D3DX.h"

namespace {

constexpr int kBlurEffect = 129;
const char* const kLevelTextures[CBlurFX::kLevels] = {"firstTexture", "secondTexture", "thirdTexture",
                                                      "fourthTexture", "fifthTexture", "sixthTexture"};

int LevelDivisor(int iLevel) { return static_cast<int>(std::pow(2.0f, static_cast<float>(iLevel))); }

CEffect* LoadEffect(const char* szTechnique) {
    CEffect* pEffect = new CEffect();
    pEffect->LoadEffectFromResource(kBlurEffect);
    pEffect->InitiateTechniceInEffect(szTechnique);
    return pEffect;
}

}  // namespace

CBlurFX::CBlurFX()
    : m_iWidth(GetDemoWindow()->GetWidth()),
      m_iHeight(GetDemoWindow()->GetHeight()),
      m_fBlur(3.0f),
      m_fBrightness(1.0f),
      m_pSceneTarget(nullptr),
      m_pLevels{},
      m_pTempLevels{},
      m_pStates(nullptr),
      m_pHorizontalEffect(nullptr),
      m_pVerticalEffect(nullptr),
      m_pMergeEffect(nullptr),
      m_pAnimators(nullptr) {
    for (int i = 0; i < kLevels; ++i) {
        const int a = LevelDivisor(i);
        m_pLevels[i] = new CRenderToTexture(m_iWidth / a, m_iHeight / a, 1.0f, 5000.0f);
        m_pTempLevels[i] = new CRenderToTexture(m_iWidth / a, m_iHeight / a, 1.0f, 5000.0f);
    }
    m_pSceneTarget = new CRenderToTexture(m_iWidth, m_iHeight, 1.0f, 5000.0f);
    m_pStates = new CStateHolder();
    m_pStates->AddRenderState(D3DRS_ZENABLE, FALSE);
    m_pHorizontalEffect = LoadEffect("blur");
    m_pVerticalEffect = LoadEffect("blur");
    m_pMergeEffect = LoadEffect("merge");
    m_pAnimators = new CAnimatorHolder();
    m_fBlur = 3.0f;
    m_fBrightness = 1.0f;
}

CBlurFX::~CBlurFX() {
    delete m_pSceneTarget;
    for (int i = 0; i < kLevels; ++i) {
        delete m_pLevels[i];
        delete m_pTempLevels[i];
    }
    delete m_pStates;
    delete m_pHorizontalEffect;
    delete m_pVerticalEffect;
    delete m_pMergeEffect;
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
    for (int i = 0; i < kLevels; ++i) BlurLevel(i, fTime);

    ID3DXEffect* pEffect = m_pMergeEffect->m_pEffect;
    g_hr = pEffect->SetFloat("blur", m_fBlur);
    g_hr = pEffect->SetFloat("birghtness", m_fBrightness);
    for (int i = 0; i < kLevels; ++i) g_hr = pEffect->SetTexture(kLevelTextures[i], m_pLevels[i]->m_pTexture);
    g_hr = pEffect->Begin(&m_pMergeEffect->m_uPasses, 0);
    g_hr = pEffect->BeginPass(0);
    m_fWidth = static_cast<float>(m_iWidth);
    m_fHeight = static_cast<float>(m_iHeight);
    CTextureImage::Update(fTime);
    g_hr = pEffect->EndPass();
    g_hr = pEffect->End();
    m_pStates->PopStateStack();
}

void CBlurFX::BlurLevel(int iLevel, float fTime) {
    const int a = LevelDivisor(iLevel);
    const int w = m_iWidth / a, h = m_iHeight / a;
    IDirect3DTexture9* pSource = iLevel == 0 ? m_pSceneTarget->m_pTexture : m_pLevels[iLevel - 1]->m_pTexture;
    const float fHorizontalStep = (1.0f / (static_cast<float>(m_iWidth) / static_cast<float>(a))) * m_fBlur;
    const float fVerticalStep = (1.0f / (static_cast<float>(m_iHeight) / static_cast<float>(a))) * m_fBlur;

    // Pass 0 (vertical) from the source into the temporary level, pass 1 (horizontal) from there into the level.
    struct Step {
        CEffect* pEffect;
        UINT uPass;
        IDirect3DTexture9* pSource;
        CRenderToTexture* pTarget;
    };
    const Step steps[2] = {{m_pVerticalEffect, 0, pSource, m_pTempLevels[iLevel]},
                           {m_pHorizontalEffect, 1, m_pTempLevels[iLevel]->m_pTexture, m_pLevels[iLevel]}};
    for (const Step& s : steps) {
        s.pTarget->BeginRender();
        ID3DXEffect* pEffect = s.pEffect->m_pEffect;
        g_hr = pEffect->SetFloat("horizontalStepSize", fHorizontalStep);
        g_hr = pEffect->SetFloat("verticalStepSize", fVerticalStep);
        g_hr = pEffect->SetTexture("firstTexture", s.pSource);
        g_hr = pEffect->Begin(&s.pEffect->m_uPasses, 0);
        g_hr = pEffect->BeginPass(s.uPass);
        m_fWidth = static_cast<float>(w);
        m_fHeight = static_cast<float>(h);
        CTextureImage::Update(fTime);
        g_hr = pEffect->EndPass();
        g_hr = pEffect->End();
        s.pTarget->EndRender();
    }
}

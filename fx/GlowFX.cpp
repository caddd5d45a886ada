#include "fx/GlowFX.h"

#include <cmath>

#include "app/DemoWindow.h"
#include "app/LastResult.h"
#include "app/Registry.h"
#include "render/D3DX.h"

namespace {

constexpr int kGlowEffect = 128;
const char* const kLevelTextures[CGlowFX::kLevels] = {"firstTexture", "secondTexture", "thirdTexture", "fourthTexture"};

int LevelDivisor(int iLevel) { return static_cast<int>(std::pow(2.0f, static_cast<float>(iLevel + 1))); }

CEffect* LoadEffect(const char* szTechnique) {
    CEffect* pEffect = new CEffect();
    pEffect->LoadEffectFromResource(kGlowEffect);
    pEffect->InitiateTechniceInEffect(szTechnique);
    return pEffect;
}

}  // namespace

CGlowFX::CGlowFX()
    : m_iWidth(GetDemoWindow()->GetWidth()),
      m_iHeight(GetDemoWindow()->GetHeight()),
      m_fBlur(2.0f),
      m_pSceneTarget(nullptr),
      m_pLevels{},
      m_pTempLevels{},
      m_pBrightTarget(nullptr),
      m_pHorizontalEffect(nullptr),
      m_pVerticalEffect(nullptr),
      m_pMergeEffect(nullptr),
      m_pBrightPassEffect(nullptr) {
    for (int k = 0; k < kLevels; ++k) {
        const int a = LevelDivisor(k);
        m_pLevels[k] = new CRenderToTexture(m_iWidth / a, m_iHeight / a, 1.0f, 5000.0f);
        m_pTempLevels[k] = new CRenderToTexture(m_iWidth / a, m_iHeight / a, 1.0f, 5000.0f);
    }
    m_pSceneTarget = new CRenderToTexture(m_iWidth, m_iHeight, 1.0f, 5000.0f);
    m_pBrightTarget = new CRenderToTexture(m_iWidth, m_iHeight, 0.01f, 5000.0f);
    AddRenderState(D3DRS_ZENABLE, FALSE);
    AddRenderState(D3DRS_ZWRITEENABLE, FALSE);
    SetAlphaBlend(D3DBLEND_ONE, D3DBLEND_ONE);
    m_pMergeEffect = LoadEffect("merge");
    m_pVerticalEffect = LoadEffect("vertical_blur");
    m_pHorizontalEffect = LoadEffect("horizontal_blur");
    m_pBrightPassEffect = LoadEffect("bright_pass");
    m_fBlur = 2.0f;
}

CGlowFX::~CGlowFX() {
    delete m_pSceneTarget;
    delete m_pBrightTarget;
    for (int k = 0; k < kLevels; ++k) {
        delete m_pLevels[k];
        delete m_pTempLevels[k];
    }
    delete m_pHorizontalEffect;
    delete m_pVerticalEffect;
    delete m_pMergeEffect;
    delete m_pBrightPassEffect;
}

void CGlowFX::BeginCapture() { m_pSceneTarget->BeginRender(); }

void CGlowFX::Process() {
    m_pSceneTarget->EndRender();

    // The bright target was just cleared to opaque black, so the additive quad writes the bright pass as is.
    m_pBrightTarget->BeginRender();
    ID3DXEffect* pEffect = m_pBrightPassEffect->m_pEffect;
    g_hr = pEffect->SetTexture("firstTexture", m_pSceneTarget->m_pTexture);
    g_hr = pEffect->Begin(&m_pBrightPassEffect->m_uPasses, 0);
    g_hr = pEffect->BeginPass(0);
    m_fWidth = static_cast<float>(m_iWidth);
    m_fHeight = static_cast<float>(m_iHeight);
    CTextureImage::Update(0.0f);
    g_hr = pEffect->EndPass();
    g_hr = pEffect->End();
    m_pBrightTarget->EndRender();

    PushStateStack();
    ApplyStates();
    for (int k = 0; k < kLevels; ++k) BlurLevel(k);
    PopStateStack();
}

void CGlowFX::BlurLevel(int iLevel) {
    const int a = LevelDivisor(iLevel);
    const int w = m_iWidth / a, h = m_iHeight / a;
    IDirect3DTexture9* pSource = iLevel == 0 ? m_pBrightTarget->m_pTexture : m_pLevels[iLevel - 1]->m_pTexture;
    const float fHorizontalStep = (1.0f / (static_cast<float>(m_iWidth) / static_cast<float>(a))) * m_fBlur;
    const float fVerticalStep = (1.0f / (static_cast<float>(m_iHeight) / static_cast<float>(a))) * m_fBlur;

    // The vertical blur from the source into the temporary level, the horizontal from there into the level.
    struct Step {
        CEffect* pEffect;
        IDirect3DTexture9* pSource;
        CRenderToTexture* pTarget;
    };
    const Step steps[2] = {{m_pVerticalEffect, pSource, m_pTempLevels[iLevel]},
                           {m_pHorizontalEffect, m_pTempLevels[iLevel]->m_pTexture, m_pLevels[iLevel]}};
    for (const Step& s : steps) {
        s.pTarget->BeginRender();
        ID3DXEffect* pEffect = s.pEffect->m_pEffect;
        g_hr = pEffect->SetFloat("horizontalStepSize", fHorizontalStep);
        g_hr = pEffect->SetFloat("verticalStepSize", fVerticalStep);
        g_hr = pEffect->SetTexture("firstTexture", s.pSource);
        g_hr = pEffect->Begin(&s.pEffect->m_uPasses, 0);
        g_hr = pEffect->BeginPass(0);
        m_fWidth = static_cast<float>(w);
        m_fHeight = static_cast<float>(h);
        CTextureImage::Update(0.0f);
        g_hr = pEffect->EndPass();
        g_hr = pEffect->End();
        s.pTarget->EndRender();
    }
}

void CGlowFX::Update(float fTime) {
    PushStateStack();
    ApplyStates();
    ID3DXEffect* pEffect = m_pMergeEffect->m_pEffect;
    g_hr = pEffect->SetFloat("blur", m_fBlur);
    for (int k = 0; k < kLevels; ++k) g_hr = pEffect->SetTexture(kLevelTextures[k], m_pLevels[k]->m_pTexture);
    g_hr = pEffect->Begin(&m_pMergeEffect->m_uPasses, 0);
    g_hr = pEffect->BeginPass(0);
    m_fWidth = static_cast<float>(m_iWidth);
    m_fHeight = static_cast<float>(m_iHeight);
    CTextureImage::Update(fTime);
    g_hr = pEffect->EndPass();
    g_hr = pEffect->End();
    PopStateStack();
}

/*
 * Fills and combines the levels of a blur pyramid with Direct3D effect quads. BlurIntoLevel fills
 * one level per call through its temporary target, and SetMergeInputs then hands the filled levels
 * to the effect that combines them. The quads go through DrawEffectQuad, which CTexelTaps uses
 * too. Direct3D results land in the shared g_hr, which is not read here, so a failed call does not
 * stop the ones after it.
 */
#include "fx/PyramidPasses.h"

#include <cmath>

#include "core/LastResult.h"
#include "fx/TexelTaps.h"
#include "render/Effect.h"
#include "render/RenderToTexture.h"
#include "render/TextureImage.h"

namespace {

const char* const kLevelTextures[] = {"firstTexture",  "secondTexture", "thirdTexture",
                                      "fourthTexture", "fifthTexture",  "sixthTexture"};

}  // namespace

bool BlurStepIsNegligible(float fStepTexels, float fGain) {
    // A tap i steps away reads at most |i| × step × (the largest difference between neighbouring texels,
    // 1) from the centre's value, so each pass moves a pixel by at most the sum of w(i) |i| step.
    float fSpread = 0.0f;
    for (int i = 1; i < 7; ++i) fSpread += 2.0f * kTapWeights[i] * static_cast<float>(i);
    // The spread comes to about 1.5548 and two passes double it, so at gain 1 the step must stay
    // under about 0.000315 texels. A NaN compares false and counts as not negligible.
    return 2.0f * fSpread * std::fabs(fStepTexels * fGain) < kNegligibleWeight;
}

CEffect* LoadEffectTechnique(int iResource, const char* szTechnique) {
    CEffect* pEffect = new CEffect();
    pEffect->LoadEffectFromResource(iResource);
    pEffect->InitiateTechniceInEffect(szTechnique);
    return pEffect;
}

int PyramidDivisor(int iPower) { return static_cast<int>(std::pow(2.0f, static_cast<float>(iPower))); }

void CreatePyramidLevels(CRenderToTexture** ppLevels, CRenderToTexture** ppTempLevels, int iLevels, int iFirstPower,
                         int iWidth, int iHeight, float fNear, float fFar) {
    for (int i = 0; i < iLevels; ++i) {
        // With iFirstPower 1 a width of 1280 gives levels 640, 320 and 160 wide. A negative power
        // truncates to 0 and must not reach the divisions below.
        const int a = PyramidDivisor(iFirstPower + i);
        ppLevels[i] = new CRenderToTexture(iWidth / a, iHeight / a, fNear, fFar);
        ppTempLevels[i] = new CRenderToTexture(iWidth / a, iHeight / a, fNear, fFar);
    }
}

void DeletePyramidLevels(CRenderToTexture** ppLevels, CRenderToTexture** ppTempLevels, int iLevels) {
    // The arrays keep their old pointers, so they must be refilled before the next use or delete.
    for (int i = 0; i < iLevels; ++i) {
        delete ppLevels[i];
        delete ppTempLevels[i];
    }
}

void SetLevelTextures(ID3DXEffect* pEffect, CRenderToTexture* const* ppLevels, int iLevels) {
    for (int i = 0; i < iLevels; ++i) g_hr = pEffect->SetTexture(kLevelTextures[i], ppLevels[i]->m_pTexture);
}

void SetMergeInputs(ID3DXEffect* pEffect, CRenderToTexture* const* ppLevels, int iLevels, CRenderToTexture* pCapture,
                    float fBrightness) {
    SetLevelTextures(pEffect, ppLevels, iLevels);
    if (pCapture) {
        // Must follow SetLevelTextures, which has just bound level 0 to the same parameter. The
        // capture skipped two passes, so a brightness of 1 becomes about 0.99795.
        g_hr = pEffect->SetTexture("firstTexture", pCapture->m_pTexture);
        fBrightness *= kBlurTapSum * kBlurTapSum;
    }
    g_hr = pEffect->SetFloat("birghtness", fBrightness);
}

void DrawEffectQuad(CTextureImage& image, CEffect* pEffect, UINT uPass, int iWidth, int iHeight, float fTime) {
    ID3DXEffect* pFx = pEffect->m_pEffect;
    g_hr = pFx->Begin(&pEffect->m_uPasses, 0);
    g_hr = pFx->BeginPass(uPass);
    image.m_fWidth = static_cast<float>(iWidth);
    image.m_fHeight = static_cast<float>(iHeight);
    // The qualified call bypasses virtual dispatch, so an override of Update in the image's class
    // does not run. The image keeps the size set here after the draw.
    image.CTextureImage::Update(fTime);
    g_hr = pFx->EndPass();
    g_hr = pFx->End();
}

void BlurIntoLevel(CTextureImage& image, const SBlurPass& vertical, const SBlurPass& horizontal,
                   IDirect3DTexture9* pSource, CRenderToTexture* pTempLevel, CRenderToTexture* pLevel, int iWidth,
                   int iHeight, float fHorizontalStep, float fVerticalStep, float fTime, CTexelTaps* pTexelTaps,
                   bool bClearDepth) {
    struct Step {
        const SBlurPass& pass;
        IDirect3DTexture9* pSource;
        CRenderToTexture* pTarget;
        float fStepU, fStepV;
        bool bClearDepth;
    };
    // The order matters: the second step reads what the first one drew. The unused axis is 0,
    // which is how CTexelTaps::Draw tells the direction.
    const Step steps[2] = {{vertical, pSource, pTempLevel, 0.0f, fVerticalStep, bClearDepth},
                           {horizontal, pTempLevel->m_pTexture, pLevel, fHorizontalStep, 0.0f, false}};
    for (const Step& s : steps) {
        s.pTarget->BeginOverwrite(s.bClearDepth);
        // A false from Draw means nothing was drawn, so the blur effect can still fill the target
        // already begun.
        if (!pTexelTaps || !pTexelTaps->Draw(image, s.pSource, iWidth, iHeight, s.fStepU, s.fStepV, fTime)) {
            ID3DXEffect* pFx = s.pass.pEffect->m_pEffect;
            g_hr = pFx->SetFloat("horizontalStepSize", fHorizontalStep);
            g_hr = pFx->SetFloat("verticalStepSize", fVerticalStep);
            g_hr = pFx->SetTexture("firstTexture", s.pSource);
            DrawEffectQuad(image, s.pass.pEffect, s.pass.uPass, iWidth, iHeight, fTime);
        }
        s.pTarget->EndRender();
    }
}

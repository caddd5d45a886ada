// A full-screen depth-of-field blur: the scene is captured into a target, blurred into a pyramid of six
// ever smaller copies with one three-pass effect that clamps at the borders, and merged back onto the
// current target, fading from the sharpest level to the average of the smaller ones as the blur grows.
#pragma once
#include "render/AnimatorHolder.h"
#include "render/Effect.h"
#include "render/RenderToTexture.h"
#include "render/StateHolder.h"
#include "render/TextureImage.h"

class CBaseAnimator;
class CTexelTaps;

class CBlur2FX : public CTextureImage {
public:
    static constexpr int kLevels = 6;

    CBlur2FX();
    ~CBlur2FX() override;

    void BeginCapture();
    void EndCapture();
    void Update(float fTime) override;
    void BlurLevel(int iLevel, float fTime);
    void AddEffectAnimator(CBaseAnimator* pAnimator);
    void ClearEffectAnimators();

    int m_iWidth, m_iHeight;                     // the capture and level 0
    float m_fBlur;                               // "blur"; also scales the sample step
    float m_fBrightness;                         // "birghtness"
    CRenderToTexture* m_pSceneTarget;            // owned
    CRenderToTexture* m_pLevels[kLevels];        // owned; level i is the size divided by 2^i
    CRenderToTexture* m_pTempLevels[kLevels];    // owned; the vertical pass of each level
    CStateHolder* m_pStates;                     // owned; states for the whole run
    CEffect* m_pDofEffect;                       // owned; "Dof": vertical, horizontal, merge
    CTexelTaps* m_pTexelTaps;                    // owned; the passes over a source of their own size, clamped
    CAnimatorHolder* m_pAnimators;               // owned; animators of m_fBlur and m_fBrightness
};

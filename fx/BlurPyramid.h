// What both blur effects are: the capture blurred into six ever smaller levels, a vertical and a horizontal
// pass a level, and merged back onto the current target, weighted by a blur amount and a brightness that
// the effect's own animators may drive. The two effects differ only in data (SBlurDesign): the effect text,
// its techniques and which pass runs where, the far plane, the sampler addressing, the step sizes and the
// merge's weights.
#pragma once
#include "render/AnimatorHolder.h"
#include "render/Effect.h"
#include "render/RenderToTexture.h"
#include "render/StateHolder.h"
#include "render/TextureImage.h"

class CBaseAnimator;
class CTexelTaps;

// One blur effect as data.
struct SBlurDesign {
    static constexpr int kMaxEffects = 3;
    struct SPass {
        int iEffect;   // which of the loaded instances
        UINT uPass;
    };

    int iEffectResource;
    const char* szTechniques[kMaxEffects];   // an instance each, loaded in this order; null after the last
    SPass vertical, horizontal, merge;
    float fFar;                              // of the capture and the levels; near is 1
    bool bClamp;                             // sampler 0 clamps at the borders, else keeps the device's addressing
    bool bStepFromLevelSize;                 // 1 ÷ the truncated level size, else 1 ÷ (window size ÷ 2^i)
    // The merge's weight on the five smaller levels together, and its gain on level 0's taps: where those
    // cannot move a pixel the levels are not drawn (CBlurPyramid::Update).
    float (*pfnRestWeight)(float fBlur, float fBrightness);
    float (*pfnLevelZeroGain)(float fBlur, float fBrightness);
};

class CBlurPyramid : public CTextureImage {
public:
    static constexpr int kLevels = 6;

    explicit CBlurPyramid(const SBlurDesign& design);
    ~CBlurPyramid() override;

    void BeginCapture();
    void EndCapture();
    void Update(float fTime) override;
    void BlurLevel(int iLevel, float fTime);
    void AddEffectAnimator(CBaseAnimator* pAnimator);
    void ClearEffectAnimators();

    int m_iWidth, m_iHeight;                                // the capture and level 0
    float m_fBlur;                                          // "blur"; also scales the sample step
    float m_fBrightness;                                    // "birghtness"
    CRenderToTexture* m_pSceneTarget;                       // owned
    CRenderToTexture* m_pLevels[kLevels];                   // owned; level i is the size divided by 2^i
    CRenderToTexture* m_pTempLevels[kLevels];               // owned; the vertical pass of each level
    CStateHolder* m_pStates;                                // owned; states for the whole run
    CEffect* m_pEffects[SBlurDesign::kMaxEffects];          // owned; the design's instances, in its order
    CTexelTaps* m_pTexelTaps;                               // owned; the passes over a source of their own size
    CAnimatorHolder* m_pAnimators;                          // owned; animators of m_fBlur and m_fBrightness

private:
    const SBlurDesign m_Design;
};

#include "fx/BlurFX.h"

namespace {

// The merge weighs each of the five smaller levels by blur / 8 * (1 + blur) * brightness, level 0's taps by
// (1 + blur) * brightness where the blur is near 0.
float RestWeight(float fBlur, float fBrightness) { return 5.0f * fBlur / 8.0f * (1.0f + fBlur) * fBrightness; }
float LevelZeroGain(float fBlur, float fBrightness) { return (1.0f + fBlur) * fBrightness; }

constexpr SBlurDesign kBlur = {
    129,
    {"blur", "blur", "merge"},   // horizontal, vertical, merge
    {1, 0},                      // vertical: the second instance, pass 0
    {0, 1},                      // horizontal: the first, pass 1
    {2, 0},                      // merge
    5000.0f,
    false,
    false,
    RestWeight,
    LevelZeroGain,
};

}  // namespace

CBlurFX::CBlurFX()
    : CBlurPyramid(kBlur),
      m_pHorizontalEffect(m_pEffects[0]),
      m_pVerticalEffect(m_pEffects[1]),
      m_pMergeEffect(m_pEffects[2]) {}

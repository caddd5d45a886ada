#include "fx/Blur2FX.h"

#include <algorithm>

namespace {

// The merge weighs each of the five smaller levels by p * brightness / (1 + 5 p), p = min(1, blur), level
// 0's taps by the brightness. Scene four's blur stops just short of zero and stays there for 18 s.
float RestWeight(float fBlur, float fBrightness) {
    const float p = std::min(1.0f, fBlur);
    return 5.0f * p * fBrightness / (1.0f + 5.0f * p);
}
float LevelZeroGain(float, float fBrightness) { return fBrightness; }

constexpr SBlurDesign kDof = {
    130,
    {"Dof", nullptr, nullptr},
    {0, 0},   // vertical
    {0, 1},   // horizontal
    {0, 2},   // merge
    10000.0f,
    true,
    true,
    RestWeight,
    LevelZeroGain,
};

}  // namespace

CBlur2FX::CBlur2FX() : CBlurPyramid(kDof), m_pDofEffect(m_pEffects[0]) {}

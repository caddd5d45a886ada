// A full-screen depth-of-field blur: the scene is captured into a target, blurred into a pyramid of six
// ever smaller copies with one three-pass effect that clamps at the borders, and merged back onto the
// current target, fading from the sharpest level to the average of the smaller ones as the blur grows.
#pragma once
#include "fx/BlurPyramid.h"

class CBlur2FX : public CBlurPyramid {
public:
    CBlur2FX();

    CEffect* m_pDofEffect;   // the pyramid's; "Dof": vertical, horizontal, merge
};

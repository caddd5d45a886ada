// A full-screen blur: the scene is captured into a target, blurred into a pyramid of six ever smaller
// copies (one vertical and one horizontal pass per level, each on an instance of its own, the addressing in
// force on the device left as it is) and merged back onto the current target, the merge overexposing as
// the blur grows. Blur and brightness may be driven by the effect's own animators.
#pragma once
#include "fx/BlurPyramid.h"

class CBlurFX : public CBlurPyramid {
public:
    CBlurFX();

    CEffect* m_pHorizontalEffect;   // the pyramid's; "blur", pass 1
    CEffect* m_pVerticalEffect;     // the pyramid's; "blur", pass 0
    CEffect* m_pMergeEffect;        // the pyramid's; "merge"
};

// The common base of all animators: animator lists hold and destroy them through it, and drive them with
// the demo time once per frame.
#pragma once

class CBaseAnimator {
public:
    // Interpolation kinds, as the script's type words map to them.
    enum EType { LINEAR = 0, CATMULLROM = 1, COS = 2 };

    virtual ~CBaseAnimator();
    // Evaluates at demo time fTime (seconds) and writes the value to the animated variable.
    virtual void Update(float fTime) = 0;
};

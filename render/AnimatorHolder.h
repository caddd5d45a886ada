// The animators that drive one object's parameters, run in the order they were added. The list owns its
// animators only through ClearAnimators: destroying the holder leaves them alive, because the script store
// still refers to them and a rebuilt demo adopts the same animators into its new objects.
#pragma once
#include <vector>

class CBaseAnimator;

class CAnimatorHolder {
public:
    CAnimatorHolder();
    virtual ~CAnimatorHolder();

    void AddAnimator(CBaseAnimator* pAnimator);
    // Destroys every animator of the list, then empties it.
    void ClearAnimators();
    void UpdateAnimators(float fTime);

    std::vector<CBaseAnimator*> m_Animators;
};

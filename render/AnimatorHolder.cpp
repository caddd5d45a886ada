/*
 * Keeps animator pointers in the order added, passes fTime to each on update and deletes them on
 * clearing, so they must come from new and not be null when updated.
 */
#include "render/AnimatorHolder.h"

#include "script/BaseAnimator.h"

CAnimatorHolder::CAnimatorHolder() = default;

CAnimatorHolder::~CAnimatorHolder() = default;

void CAnimatorHolder::AddAnimator(CBaseAnimator* pAnimator) { m_Animators.push_back(pAnimator); }

void CAnimatorHolder::ClearAnimators() {
    for (CBaseAnimator* pAnimator : m_Animators) delete pAnimator;   // deleting null is a no-op
    m_Animators.clear();
}

void CAnimatorHolder::UpdateAnimators(float fTime) {
    for (CBaseAnimator* pAnimator : m_Animators) pAnimator->Update(fTime);
}

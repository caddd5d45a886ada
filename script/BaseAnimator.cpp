/*
 * Gives the animator base its virtual destructor, so that deleting through it destroys the derived
 * animator.
 */
#include "script/BaseAnimator.h"

CBaseAnimator::~CBaseAnimator() = default;

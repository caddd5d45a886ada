#include "render/BaseObject.h"

namespace Demo {

CBaseObject::CBaseObject() = default;

CBaseObject::~CBaseObject() = default;

// Animators run after the states and before the transform: they may change what is drawn this frame, not
// where the scene placed it. An exception leaves at once, with the level and the transform not put back.
void CBaseObject::Update(float fTime) {
    PushStateStack();
    ApplyStates();
    UpdateAnimators(fTime);
    ApplyWorldTransform();
    Draw(fTime);
    RestoreWorldTransform();
    PopStateStack();
}

}  // namespace Demo

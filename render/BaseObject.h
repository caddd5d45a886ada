// The base of every 3D object. One Update is one draw: states on, animators run, world transform on,
// the object's own Draw, then transform and render states back as they were.
#pragma once
#include "render/AnimatorHolder.h"
#include "render/PositionHolder.h"
#include "render/SchedulerObject.h"
#include "render/StateHolder.h"

namespace Demo {

class CBaseObject : public CPositionHolder, public CStateHolder, public CAnimatorHolder, public CSchedulerObject {
public:
    CBaseObject();
    ~CBaseObject() override;

    // The object's own drawing; called only from Update, with the world transform already set.
    virtual void Draw(float fTime) = 0;

    void Update(float fTime) override;
};

}  // namespace Demo

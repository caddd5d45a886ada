// The per-frame entry of everything that is drawn or animated with the demo time.
#pragma once

class CSchedulerObject {
public:
    virtual void Update(float fTime) = 0;   // fTime: demo time in seconds
    virtual ~CSchedulerObject();
};

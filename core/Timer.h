// The demo clock: the performance counter read once per frame-loop pass, given out as float seconds.
// Setting the time moves the zero point; there is no pause of its own.
#pragma once
#include "platform/win/Windows.h"

class CTimer {
public:
    CTimer();
    void InitTimer();
    void Update();
    float GetTime() const { return m_fTime; }
    void SetTime(float t);

private:
    LARGE_INTEGER m_liStart;      // counter value that stands for demo time 0
    LARGE_INTEGER m_liNow;        // counter value of the last sample
    LARGE_INTEGER m_liFrequency;  // counts per second
    float m_fTime;
};

// The demo clock: the performance counter read once per frame-loop pass, given out as float seconds.
// Setting the time moves the zero point; there is no pause of its own. It also holds two facts of the run
// that the program gives it: where the run's first frame puts it, and the rate of a fixed-step clock.
#pragma once
#include "platform/win/Windows.h"

class CTimer {
public:
    CTimer();
    void InitTimer();
    void Update();
    float GetTime() const { return m_fTime; }
    void SetTime(float t);

    // The demo time of the run's first frame (--start, or a capture's first frame); 0 unless set.
    void SetRunStart(float fStart) { m_fRunStart = fStart; }
    float GetRunStart() const { return m_fRunStart; }
    // Frames per second of a fixed-step clock, which advances exactly 1/fps s a frame; 0: the real clock.
    void SetFixedRate(int iFps) { m_iFixedFps = iFps; }
    int GetFixedRate() const { return m_iFixedFps; }

private:
    LARGE_INTEGER m_liStart;      // counter value that stands for demo time 0
    LARGE_INTEGER m_liNow;        // counter value of the last sample
    LARGE_INTEGER m_liFrequency;  // counts per second
    float m_fTime;
    float m_fRunStart = 0.0f;
    int m_iFixedFps = 0;
};

// The frame loop's frame-rate measurement, over blocks of 100 passes, and its title text.
#pragma once
#include <string>

struct CFrameRate {
    float m_fReferenceTime = 0.0f;   // demo time at the start of the current block
    int m_iReferenceCount = 1;       // frame counter at the start of the current block
    float m_fFrameRate = -1.0f;      // last measured rate; -1 until the first block ends

    // Called once per pass after the counter was incremented.
    void Pass(int iFrameCount, float fNow);
};

// "Time %0.2f, Fps: %0.2f", with "PAUSE - " in front while paused; at most 127 characters.
std::string FormatTitle(bool bPaused, float fTime, float fFrameRate);

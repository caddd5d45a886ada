/*
 * Measures the frame rate from the pass counter and formats the title text.
 */
#include "app/FrameRate.h"

#include "platform/win/Crt.h"

void CFrameRate::Pass(int iFrameCount, float fNow) {
    if (iFrameCount % 100 != 0) return;
    // The counter starts at 1, so the first block spans 99 passes: 99 in 1.65 s gives 60.
    m_fFrameRate = static_cast<float>(iFrameCount - m_iReferenceCount) / (fNow - m_fReferenceTime);
    m_iReferenceCount = iFrameCount;
    m_fReferenceTime = fNow;
}

std::string FormatTitle(bool bPaused, float fTime, float fFrameRate) {
    char szTitle[128];
    sprintf_s(szTitle, sizeof szTitle, bPaused ? "PAUSE - Time %0.2f, Fps: %0.2f" : "Time %0.2f, Fps: %0.2f",
              static_cast<double>(fTime), static_cast<double>(fFrameRate));
    return szTitle;
}

/*
 * Divides the frames counted since the last reference point by demo or wall seconds, then makes
 * the current readings the next reference; the title formatter only prints the numbers it is
 * handed.
 */
#include "app/FrameRate.h"

#include <utility>

#include "platform/win/Crt.h"
#include "platform/win/Windows.h"

double PerformanceSeconds() {
    LARGE_INTEGER liNow{}, liFrequency{};
    QueryPerformanceCounter(&liNow);
    QueryPerformanceFrequency(&liFrequency);
    return static_cast<double>(liNow.QuadPart) / static_cast<double>(liFrequency.QuadPart);
}

CFrameRate::CFrameRate(std::function<double()> wallClock)
    : m_WallClock(std::move(wallClock)), m_dReferenceWall(m_WallClock()) {}

void CFrameRate::Pass(int iFrameCount, float fNow, int iMoves) {
    if (iFrameCount % 100 != 0) return;
    const double dWall = m_WallClock();
    // The reference count starts at 1, so a first block ending at count 100 has 99 frames; from
    // 100 to 200 in 2 s gives 50.
    const int iFrames = iFrameCount - m_iReferenceCount;
    if (iMoves == m_iReferenceMoves)
        m_fFrameRate = static_cast<float>(iFrames) / (fNow - m_fReferenceTime);
    else if (dWall > m_dReferenceWall)   // a clock that did not move keeps the last rate rather than inf
        m_fFrameRate = static_cast<float>(static_cast<double>(iFrames) / (dWall - m_dReferenceWall));
    // All four move together, even when the old rate was kept, so the next block's frames and
    // seconds span the same passes.
    m_iReferenceCount = iFrameCount;
    m_fReferenceTime = fNow;
    m_dReferenceWall = dWall;
    m_iReferenceMoves = iMoves;
}

CTitleText FormatTitle(bool bPaused, float fTime, float fFrameRate) {
    CTitleText title;
    sprintf_s(title.Buffer(), CTitleText::kSize, bPaused ? "PAUSE - Time %0.2f, Fps: %0.2f" : "Time %0.2f, Fps: %0.2f",
              static_cast<double>(fTime), static_cast<double>(fFrameRate));
    return title;
}

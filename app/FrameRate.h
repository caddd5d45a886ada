// The frame loop's frame-rate measurement, over blocks of 100 passes, and its title text. A block counts its
// frames over the demo time while the demo time runs on its own clock; in a block where the composer's
// tools set it (a held moment, a scrub, GO!, Play), over the wall clock instead, so the rate stays a rate.
#pragma once
#include <cstddef>
#include <functional>
#include <ostream>
#include <string_view>

// Seconds of the performance counter: the clock the demo time runs on when nobody sets it.
double PerformanceSeconds();

struct CFrameRate {
    float m_fReferenceTime = 0.0f;   // demo time at the start of the current block
    int m_iReferenceCount = 1;       // frame counter at the start of the current block
    float m_fFrameRate = -1.0f;      // last measured rate; -1 until the first block ends

    explicit CFrameRate(std::function<double()> wallClock = PerformanceSeconds);

    // Called once per pass after the counter was incremented. `iMoves` counts the times the demo time was
    // set by the composer's tools so far (it only grows): a block in which it grew is measured in wall time.
    void Pass(int iFrameCount, float fNow, int iMoves = 0);

private:
    std::function<double()> m_WallClock;
    double m_dReferenceWall;    // wall clock at the start of the current block
    int m_iReferenceMoves = 0;  // `iMoves` at the start of the current block
};

// A title line, made every pass of the frame loop: held in place, so making one touches no heap.
class CTitleText {
public:
    static constexpr std::size_t kSize = 128;   // with the terminating zero
    char* Buffer() { return m_szText; }
    const char* c_str() const { return m_szText; }
    std::string_view View() const { return m_szText; }
    friend bool operator==(const CTitleText& a, std::string_view b) { return a.View() == b; }
    friend std::ostream& operator<<(std::ostream& os, const CTitleText& t) { return os << t.View(); }

private:
    char m_szText[kSize] = {};
};

// "Time %0.2f, Fps: %0.2f", with "PAUSE - " in front while paused; at most 127 characters.
CTitleText FormatTitle(bool bPaused, float fTime, float fFrameRate);

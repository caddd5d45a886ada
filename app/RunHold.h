// --hold: once the run's first frame is drawn, the demo clock stays on that frame's moment (the start) and
// the music stops, and the loop draws no other frame, so the first one stays on show: for stills of a
// running window or page, and for tests that look at it for a while. The frame loop calls AfterClockUpdate after each clock update and
// AfterFrame after each drawn frame.
#pragma once
#include <optional>

class CRunHold {
public:
    explicit CRunHold(bool bOn) : m_bOn(bOn) {}
    // Puts the clock back on the held moment (the frame rate then counts in wall time).
    void AfterClockUpdate();
    // The first drawn frame's moment becomes the held one.
    void AfterFrame();
    std::optional<float> HeldTime() const { return m_ofHeld; }

private:
    bool m_bOn;
    std::optional<float> m_ofHeld;
};

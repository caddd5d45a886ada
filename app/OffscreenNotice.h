// A run that went to the offscreen device because no display was there (not because --headless,
// --capture or --benchmark asked for it) says so once, on stderr and in the log; while stderr is a
// terminal, one line that rewrites itself shows the demo time, as a capture shows its frames.
#pragma once
#include <chrono>
#include <memory>
#include <string>

class COffscreenNotice {
public:
    static const char* const kText;   // the notice, one line

    // Prints the notice when the platform found no display; the progress line's keeper when stderr is a
    // terminal, else null.
    static std::unique_ptr<COffscreenNotice> FromPlatform();
    ~COffscreenNotice();
    COffscreenNotice(const COffscreenNotice&) = delete;
    COffscreenNotice& operator=(const COffscreenNotice&) = delete;

    // After each frame: rewrites the progress line a few times a second.
    void EndFrame(float fDemoTime);
    // Ends the progress line, so what follows starts on a line of its own; later calls do nothing.
    void Finish();

    // "\roffscreen: demo time 12.3 s of 185 s" (`fEnd` <= 0: unknown, not shown).
    static std::string ProgressLine(float fDemoTime, float fEnd);

private:
    COffscreenNotice() = default;
    float m_fEnd = -1.0f;   // the production's end in demo seconds; -1: not looked up yet
    bool m_bShown = false;  // a progress line is on the terminal
    std::chrono::steady_clock::time_point m_tLast;
};

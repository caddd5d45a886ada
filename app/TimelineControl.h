// What the composer's timeline does to the running production: scrubbing, the hold (a still moment that is
// drawn every pass), frame and second steps, and the loop. The frame loop calls AfterClockUpdate once per
// pass; the render window hands it the timeline keys; the control panel's strip calls the rest. Without
// --tools (or F2) the keys do nothing, so the program behaves as designed.
#pragma once
#include <optional>
#include <string>

#include "app/Timeline.h"
#include "platform/win/Windows.h"

class CTimelineControl {
public:
    // Per pass, after the clock's update: a hold puts the clock back on its moment, a loop wraps.
    void AfterClockUpdate();

    // Sets the demo time and puts the music in step, as GO! does; while held it moves the held moment.
    void MoveTo(float fTime);
    void ToggleHold();
    bool Held() const { return m_bHeld; }
    void StepFrames(int iFrames);   // only while held
    float HeldSeconds() const;      // real seconds since the hold began

    CLoopRange& Loop() { return m_Loop; }
    void ToggleLoop();

    // The production's length, from the script store as it is now (follows reloads); 1 s without one.
    float Length() const;

    // The timeline keys of the render window; true when the key was one of them and the keys are on.
    bool Key(WPARAM wParam);
    bool Char(WPARAM wParam);

    CTitleText Title(bool bPaused, float fTime, float fFrameRate) const;

    // How many times the demo time was set off its clock so far (a move, a held pass, the hold's end, or
    // the control panel's GO! and Play, which say so here): the frame rate then counts in wall time.
    int Moves() const { return m_iMoves; }
    void NoteMove() { ++m_iMoves; }

private:
    bool m_bHeld = false;
    float m_fHeldTime = 0.0f;
    LARGE_INTEGER m_liHeldSince{};   // performance counter when the hold began
    CLoopRange m_Loop;
    int m_iMoves = 0;
};

extern CTimelineControl g_Timeline;

// The script's float `strId`, or none (no store, or not defined): the strip draws whatever it can.
std::optional<float> ScriptFloat(const std::string& strId);

// The free flight's clock: the demo time, or the real time while the demo time is held.
float FlightClockTime();

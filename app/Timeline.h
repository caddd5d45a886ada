// The composer's timeline as arithmetic: the strip's view of the production (time to pixel and back, with
// zoom and pan), the scene spans read from the script's end times, the loop range and the hold. No registry,
// no drawing: every value is kept finite and every length positive, whatever the script says.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/FrameRate.h"

constexpr float kTimelineFrameStep = 1.0f / 60.0f;   // ',' and '.' step this far
constexpr float kTimelineMinView = 0.25f;            // the strip never shows fewer seconds than this
constexpr float kTimelineMinLoop = 1.0f / 60.0f;     // a shorter range does not loop

// The visible part of the production on a strip `m_fWidth` pixels wide.
struct CTimelineView {
    float m_fTotal = 1.0f;    // production length in seconds, > 0
    float m_fStart = 0.0f;    // time at the strip's left edge
    float m_fLength = 1.0f;   // seconds across the strip, in [min(kTimelineMinView, total), total]
    float m_fWidth = 1.0f;    // pixels, >= 1

    // A new production length (a reload). A view of the whole stays whole; another keeps its place as far
    // as it fits. Not positive: 1 s.
    void SetTotal(float fTotal);
    void SetWidth(float fWidth);
    void Fit();
    float TimeAt(float fX) const;   // clamped to [0, total]
    float XAt(float fTime) const;
    // fFactor > 1 zooms in; the time under fX stays under fX as far as the ends allow.
    void Zoom(float fFactor, float fX);
    // A drag of fDx pixels to the right shows earlier times.
    void Pan(float fDx);

private:
    void Clamp();
};

// A labelled span of the strip.
struct CSceneSpan {
    std::string strLabel;
    float fStart, fEnd;
};

// The scenes between 0 and the three end times; a missing end (none), or one not after the previous end,
// gives no span for that scene.
std::vector<CSceneSpan> SceneSpans(std::optional<float> ofEnd1, std::optional<float> ofEnd2, std::optional<float> ofEnd4);
// The strip's length: the production's end, else the latest known end time, else 1 s.
float ProductionLength(std::optional<float> ofEnd1, std::optional<float> ofEnd2, std::optional<float> ofEnd4);
// Ids the strip marks: those ending in "Start", "StartTime" or "EndTime".
bool IsTimelineMark(const std::string& strId);

// The passage played over and over.
struct CLoopRange {
    float m_fStart = 0.0f, m_fEnd = 0.0f;
    bool m_bOn = false;

    // Both ends, in either order, kept inside [0, total]; looping starts.
    void Set(float fA, float fB, float fTotal);
    // One end at the playhead ('[' and ']'); the other end moves out of the way if needed. Looping starts.
    void SetStart(float fTime, float fTotal);
    void SetEnd(float fTime, float fTotal);
    // A new production length: the range is cut to it, and stops looping if nothing is left.
    void Clamp(float fTotal);
    bool Valid() const { return m_fEnd - m_fStart >= kTimelineMinLoop; }
    bool Active() const { return m_bOn && Valid(); }
    // Where the playhead goes when it has reached the end of an active loop.
    std::optional<float> Wrap(float fTime) const;
};

// The render window's title with the composer's states: "PAUSE - " (designed) before "HOLD - " before
// "LOOP a-b - ", else the designed form.
CTitleText FormatTimelineTitle(bool bPaused, bool bHeld, const CLoopRange& loop, float fTime, float fFrameRate);

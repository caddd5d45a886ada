/*
 * Converts between seconds and strip pixels, and keeps the view and the loop range within the
 * production's length. Changes of total, zoom and pan finish in Fit or Clamp, so later divisions
 * by the view's length meet a positive number. The remaining functions work out scene spans,
 * length, marks and title from their arguments alone.
 */
#include "app/Timeline.h"

#include <algorithm>
#include <cmath>

#include "app/FrameRate.h"
#include "platform/win/Crt.h"

namespace {
bool Usable(float f) { return std::isfinite(f); }
float Positive(float f, float fElse) { return Usable(f) && f > 0.0f ? f : fElse; }
}  // namespace

void CTimelineView::SetTotal(float fTotal) {
    // Judged before m_fTotal changes: with 0 to 60 s in view and a new total of 90, a later test
    // would find 60 < 90 and not refit.
    const bool bWhole = m_fStart <= 0.0f && m_fLength >= m_fTotal;
    m_fTotal = Positive(fTotal, 1.0f);
    if (bWhole)
        Fit();   // a view of everything stays one
    else
        Clamp();
}

void CTimelineView::SetWidth(float fWidth) { m_fWidth = std::max(1.0f, Usable(fWidth) ? fWidth : 1.0f); }

void CTimelineView::Fit() {
    m_fStart = 0.0f;
    m_fLength = m_fTotal;
}

void CTimelineView::Clamp() {
    // The length goes first because the start's upper limit depends on it. The inner min keeps
    // std::clamp's bounds in order for a very short production: at 0.1 s both bounds are 0.1.
    m_fLength = std::clamp(Positive(m_fLength, m_fTotal), std::min(kTimelineMinView, m_fTotal), m_fTotal);
    m_fStart = std::clamp(Usable(m_fStart) ? m_fStart : 0.0f, 0.0f, m_fTotal - m_fLength);
}

float CTimelineView::TimeAt(float fX) const {
    if (!Usable(fX)) return m_fStart;
    return std::clamp(m_fStart + fX / m_fWidth * m_fLength, 0.0f, m_fTotal);
}

// Not clamped: a time outside the view gives a pixel below 0 or beyond the width, so callers cut
// or skip it.
float CTimelineView::XAt(float fTime) const { return (fTime - m_fStart) / m_fLength * m_fWidth; }

void CTimelineView::Zoom(float fFactor, float fX) {
    if (!(fFactor > 0.0f) || !Usable(fFactor)) return;
    const float fAnchor = m_fStart + fX / m_fWidth * m_fLength;   // not clamped: the exact time under fX
    m_fLength /= fFactor;
    // Limited before the start is derived from it, else the view would slide at full zoom. With 0
    // to 60 s on 600 pixels, factor 2 at pixel 300 gives anchor 30, length 30, start 15.
    m_fLength = std::clamp(m_fLength, std::min(kTimelineMinView, m_fTotal), m_fTotal);
    m_fStart = fAnchor - fX / m_fWidth * m_fLength;
    Clamp();
}

void CTimelineView::Pan(float fDx) {
    if (!Usable(fDx)) return;
    m_fStart -= fDx / m_fWidth * m_fLength;
    Clamp();
}

// Ends 10, none, 50 give only 0 to 10, as the third scene's start is unknown. Ends 10, 5, 50 give
// 0 to 10 and 10 to 50.
std::vector<CSceneSpan> SceneSpans(std::optional<float> ofEnd1, std::optional<float> ofEnd2, std::optional<float> ofEnd4) {
    std::vector<CSceneSpan> spans;
    const struct {
        const char* szLabel;
        std::optional<float> ofEnd;
    } scenes[] = {{"Scene 1", ofEnd1}, {"Scene 2", ofEnd2}, {"Scene 4", ofEnd4}};
    // Where the next scene starts; not known once an end is unknown, until a later end is.
    // (Kept as a float and a flag: GCC's -O3 warns about an optional here that is always set when read.)
    float fPrevious = 0.0f;
    bool bPreviousKnown = true;
    for (const auto& s : scenes) {
        const bool bKnown = s.ofEnd && Usable(*s.ofEnd);
        if (bKnown && bPreviousKnown && *s.ofEnd > fPrevious) spans.push_back({s.szLabel, fPrevious, *s.ofEnd});
        if (!bKnown) {
            bPreviousKnown = false;
        } else if (!bPreviousKnown || *s.ofEnd > fPrevious) {
            fPrevious = *s.ofEnd;
            bPreviousKnown = true;
        }
    }
    return spans;
}

float ProductionLength(std::optional<float> ofEnd1, std::optional<float> ofEnd2, std::optional<float> ofEnd4) {
    // The third end wins even when an earlier scene's end is later.
    if (ofEnd4 && Usable(*ofEnd4) && *ofEnd4 > 0.0f) return *ofEnd4;
    float fLatest = 0.0f;
    for (const std::optional<float>& of : {ofEnd1, ofEnd2})
        if (of && Usable(*of)) fLatest = std::max(fLatest, *of);
    return Positive(fLatest, 1.0f);
}

bool IsTimelineMark(const std::string& strId) {
    for (const char* szEnd : {"Start", "StartTime", "EndTime"}) {
        const std::string strEnd = szEnd;
        // The size test comes first because the subtraction is unsigned and would wrap for an id
        // shorter than the ending.
        if (strId.size() >= strEnd.size() && strId.compare(strId.size() - strEnd.size(), strEnd.size(), strEnd) == 0)
            return true;
    }
    return false;
}

void CLoopRange::Set(float fA, float fB, float fTotal) {
    m_fStart = std::min(fA, fB);
    m_fEnd = std::max(fA, fB);
    // Set before Clamp, which switches it off again if the range is too short.
    m_bOn = true;
    Clamp(fTotal);
}

void CLoopRange::SetStart(float fTime, float fTotal) {
    // With 10 to 20 of 60 s, a start at 25 gives 25 to 60; SetEnd mirrors this, so an end at 5
    // gives 0 to 5.
    if (!Valid() || m_fEnd <= fTime) m_fEnd = fTotal;
    Set(fTime, m_fEnd, fTotal);
}

void CLoopRange::SetEnd(float fTime, float fTotal) {
    if (!Valid() || m_fStart >= fTime) m_fStart = 0.0f;
    Set(m_fStart, fTime, fTotal);
}

void CLoopRange::Clamp(float fTotal) {
    const float fLimit = Positive(fTotal, 0.0f);
    m_fStart = std::clamp(Usable(m_fStart) ? m_fStart : 0.0f, 0.0f, fLimit);
    m_fEnd = std::clamp(Usable(m_fEnd) ? m_fEnd : 0.0f, 0.0f, fLimit);
    if (!Valid()) m_bOn = false;
}

std::optional<float> CLoopRange::Wrap(float fTime) const {
    // A time before the range is left to run into it; one at or past the end goes back.
    if (!Active() || fTime < m_fEnd) return std::nullopt;
    return m_fStart;
}

CTitleText FormatTimelineTitle(bool bPaused, bool bHeld, const CLoopRange& loop, float fTime, float fFrameRate) {
    if (bPaused || (!bHeld && !loop.Active())) return FormatTitle(bPaused, fTime, fFrameRate);
    CTitleText title;
    if (bHeld)
        sprintf_s(title.Buffer(), CTitleText::kSize, "HOLD - Time %0.2f, Fps: %0.2f", static_cast<double>(fTime),
                  static_cast<double>(fFrameRate));
    else
        sprintf_s(title.Buffer(), CTitleText::kSize, "LOOP %0.2f-%0.2f - Time %0.2f, Fps: %0.2f",
                  static_cast<double>(loop.m_fStart), static_cast<double>(loop.m_fEnd), static_cast<double>(fTime),
                  static_cast<double>(fFrameRate));
    return title;
}

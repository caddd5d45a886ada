/*
 * Applies the composer's commands to the demo clock and the music. While held, m_fHeldTime is the
 * current moment: AfterClockUpdate writes it back to the clock every pass and the music stays
 * stopped. Otherwise the demo clock is the moment, and MoveTo seeks the music along with it. Key
 * and Char turn keystrokes into these same calls.
 */
#include "app/TimelineControl.h"

#include "app/ControlPanel.h"
#include "demo/FreeFlight.h"
#include "app/Options.h"
#include "core/Registry.h"
#include "media/Sound.h"
#include "script/XmlParser.h"

CTimelineControl g_Timeline;

namespace {
// The free-flight camera steps by the real clock while a moment is held.
const bool g_bFlightClockSet = (SetFlightClock(&FlightClockTime), true);
}

namespace {

bool KeysOn() { return g_Options.bTools || (g_hControlPanel && IsWindowVisible(g_hControlPanel)); }

void SeekMusic(float fTime) {
    if (CSound* pSound = GetSound()) pSound->Seek(fTime);
}

}  // namespace

std::optional<float> ScriptFloat(const std::string& strId) {
    const CXmlParser* pStore = GetScriptStore();
    if (!pStore) return std::nullopt;
    const auto it = pStore->Floats().find(strId);
    if (it == pStore->Floats().end()) return std::nullopt;
    return it->second;
}

float CTimelineControl::Length() const {
    // CTimelinePanel::Paint builds its scene spans from the same three ids, so change both
    // together.
    return ProductionLength(ScriptFloat("Scene1_EndTime"), ScriptFloat("Scene2_EndTime"), ScriptFloat("Scene5_Start"));
}

void CTimelineControl::AfterClockUpdate() {
    // Undoes the clock's advance and returns before the loop, so a moment held past the loop's end
    // is not wrapped.
    if (m_bHeld) {
        SetDemoTime(m_fHeldTime);
        NoteMove();
        return;
    }
    // Repeated each pass because a reload can shorten the production under the loop.
    m_Loop.Clamp(Length());
    if (const std::optional<float> ofBack = m_Loop.Wrap(GetDemoTime())) MoveTo(*ofBack);
}

void CTimelineControl::MoveTo(float fTime) {
    if (fTime < 0.0f) fTime = 0.0f;
    NoteMove();
    if (m_bHeld) {
        // The held moment must change too, or the next pass would put the old one back.
        m_fHeldTime = fTime;
        SetDemoTime(fTime);
        return;
    }
    SetDemoTime(fTime);
    SeekMusic(fTime);
}

void CTimelineControl::ToggleHold() {
    m_bHeld = !m_bHeld;
    g_fLastMoveTime = -1.0f;   // the free flight changes clocks: its next step only takes the time
    if (m_bHeld) {
        m_fHeldTime = GetDemoTime();
        QueryPerformanceCounter(&m_liHeldSince);
        if (CSound* pSound = GetSound()) pSound->Stop();
        return;
    }
    // The held moment may have been moved since, so clock and music both resume from it, with the
    // seek ahead of Play.
    SetDemoTime(m_fHeldTime);
    NoteMove();
    SeekMusic(m_fHeldTime);
    if (CSound* pSound = GetSound()) pSound->Play();
}

void CTimelineControl::StepFrames(int iFrames) {
    if (m_bHeld) MoveTo(m_fHeldTime + static_cast<float>(iFrames) * kTimelineFrameStep);
}

void CTimelineControl::ToggleLoop() {
    // Switching off keeps both ends, so the same passage can be switched on again.
    if (m_Loop.Valid()) m_Loop.m_bOn = !m_Loop.m_bOn;
}

bool CTimelineControl::Key(WPARAM wParam) {
    if (!KeysOn()) return false;
    const float fNow = m_bHeld ? m_fHeldTime : GetDemoTime();
    switch (wParam) {
        case VK_PRIOR: MoveTo(fNow - 1.0f); return true;
        case VK_NEXT: MoveTo(fNow + 1.0f); return true;
        case VK_HOME: MoveTo(0.0f); return true;
        default: return false;
    }
}

bool CTimelineControl::Char(WPARAM wParam) {
    if (!KeysOn()) return false;
    switch (wParam) {
        case 'p': case 'P': ToggleHold(); return true;
        // Counts as handled even when nothing is held and StepFrames does nothing.
        case ',': StepFrames(-1); return true;
        case '.': StepFrames(1); return true;
        case '[': m_Loop.SetStart(m_bHeld ? m_fHeldTime : GetDemoTime(), Length()); return true;
        case ']': m_Loop.SetEnd(m_bHeld ? m_fHeldTime : GetDemoTime(), Length()); return true;
        case 'l': case 'L': ToggleLoop(); return true;
        default: return false;
    }
}

float CTimelineControl::HeldSeconds() const {
    LARGE_INTEGER liNow{}, liFrequency{};
    QueryPerformanceCounter(&liNow);
    QueryPerformanceFrequency(&liFrequency);
    // Divided as doubles and narrowed last: 15,000,000 ticks at 10,000,000 per second give 1.5.
    return static_cast<float>(static_cast<double>(liNow.QuadPart - m_liHeldSince.QuadPart) /
                              static_cast<double>(liFrequency.QuadPart));
}

CTitleText CTimelineControl::Title(bool bPaused, float fTime, float fFrameRate) const {
    return FormatTimelineTitle(bPaused, m_bHeld, m_Loop, fTime, fFrameRate);
}

// The two clocks have different zeros, which is why ToggleHold resets g_fLastMoveTime in both
// directions.
float FlightClockTime() { return g_Timeline.Held() ? g_Timeline.HeldSeconds() : GetDemoTime(); }

/*
 * Draws the strip and turns the mouse into scrubbing, looping, zooming and panning. Paint first
 * fits the view to the current production length, then handles the button and the mouse, and only
 * then draws, so a change shows in the same pass. The view and the drag in progress live here
 * between passes; the time and the loop belong to g_Timeline, which Input changes and Paint reads
 * back.
 */
#include "app/TimelinePanel.h"

#include <cmath>

#include "app/TimelineControl.h"
#include "app/TimelineCurves.h"
#include "app/Waveform.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "script/XmlParser.h"

namespace {

// Layout in the panel's pixels.
constexpr float kMargin = 6.0f;
// Scene labels fill rows 22 to 40; the waveform, loop and marks fill 40 to 122.
constexpr float kStripTop = 22.0f, kSpanBottom = 40.0f, kStripBottom = 122.0f;
constexpr float kFitWidth = 40.0f, kRowHeight = 16.0f;

constexpr std::uint32_t kBackground = 0xFF1E2126, kSpanColours[] = {0xFF3A5F8A, 0xFF5B8A3A, 0xFF8A5B3A};
constexpr std::uint32_t kWave = 0xFF7FB2E5, kMark = 0xFFD8C060, kLoop = 0x5060E080, kPlayhead = 0xFFFF3030;
constexpr std::uint32_t kText = 0xFFFFFFFF, kDarkText = 0xFF202020;
constexpr float kMarkReach = 3.0f;   // pixels either side of a mark that name it on hover

struct CMark {
    std::string strId;
    float fTime;
};

std::vector<CMark> ScriptMarks() {
    std::vector<CMark> marks;
    if (const CXmlParser* pStore = GetScriptStore())
        for (const auto& [strId, fValue] : pStore->Floats())
            if (IsTimelineMark(strId) && std::isfinite(fValue)) marks.push_back({strId, fValue});
    return marks;
}

std::string Seconds(float fTime) { return FormatString("%0.2f s", static_cast<double>(fTime)); }

}  // namespace

CTimelinePanel::CTimelinePanel(std::string strMusic)
    : m_strMusic(std::move(strMusic)), m_pCurves(std::make_unique<CTimelineCurves>()) {
    // 600 pixels less a margin on each side leave 588, the width all pixel and time conversions
    // use.
    m_View.SetWidth(static_cast<float>(kWidth) - 2 * kMargin);
    m_View.SetTotal(g_Timeline.Length());
    m_View.Fit();
}

// Defined here because the header only declares CWaveform and CTimelineCurves, and unique_ptr
// needs the full types to delete them.
CTimelinePanel::~CTimelinePanel() = default;

void CTimelinePanel::Input(host::ui::CanvasPainter& painter, float fTotal) {
    const host::ui::CanvasMouse& m = painter.Mouse();
    const float fX = m.x - kMargin;
    const bool bOnStrip = m.inside && m.y >= kStripTop && m.y < kStripBottom;
    // A drag must begin on the strip but may leave it: later passes look only at the button, and
    // TimeAt clamps the time.
    if (bOnStrip && m.leftPressed) {
        m_eDrag = m.shift ? DRAG_LOOP : DRAG_SCRUB;
        // Kept as a time, so the loop's first end stays put if the wheel zooms during the drag.
        m_fDragFrom = m_View.TimeAt(fX);
    } else if (bOnStrip && m.rightPressed) {
        m_eDrag = DRAG_PAN;
        m_fDragFrom = fX;
    }
    if ((m_eDrag == DRAG_SCRUB || m_eDrag == DRAG_LOOP) && !m.left) m_eDrag = DRAG_NONE;
    if (m_eDrag == DRAG_PAN && !m.right) m_eDrag = DRAG_NONE;
    switch (m_eDrag) {
        // Repeated every pass while the button is down, so the production stays at the cursor's
        // time.
        case DRAG_SCRUB: g_Timeline.MoveTo(m_View.TimeAt(fX)); break;
        // Shift+click without moving gives two equal ends, which switches the loop off.
        case DRAG_LOOP: g_Timeline.Loop().Set(m_fDragFrom, m_View.TimeAt(fX), fTotal); break;
        case DRAG_PAN:
            m_View.Pan(fX - m_fDragFrom);
            // Pan takes the distance since the last pass. Going from 100 to 110 to 115 pans 10,
            // then 5; without this line the first 10 would be added again.
            m_fDragFrom = fX;
            break;
        case DRAG_NONE: break;
    }
    // One wheel step up zooms by 1.25, two by 1.5625, one down by 0.8. The power is positive for
    // either direction, as Zoom requires.
    if (bOnStrip && m.wheel != 0.0f) m_View.Zoom(std::pow(1.25f, m.wheel), fX);
}

void CTimelinePanel::Paint(host::ui::CanvasPainter& p) {
    if (!m_pWaveform) m_pWaveform = std::make_unique<CWaveform>(m_strMusic);   // first shown: read it now
    const float fTotal = g_Timeline.Length();
    m_View.SetTotal(fTotal);
    if (p.Button(p.Width() - kMargin - kFitWidth, 2, kFitWidth, kRowHeight, "Fit")) m_View.Fit();
    Input(p, fTotal);

    const float fLeft = kMargin, fRight = kMargin + m_View.m_fWidth;
    auto x = [&](float fTime) { return fLeft + m_View.XAt(fTime); };
    p.Fill(fLeft, kStripTop, fRight, kStripBottom, kBackground);

    const std::vector<CSceneSpan> spans =
        SceneSpans(ScriptFloat("Scene1_EndTime"), ScriptFloat("Scene2_EndTime"), ScriptFloat("Scene5_Start"));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // XAt does not clamp, so the span is cut to the strip here. One wholly out of view ends up
        // with x1 <= x0 and is skipped.
        const float x0 = std::max(fLeft, x(spans[i].fStart)), x1 = std::min(fRight, x(spans[i].fEnd));
        if (x1 <= x0) continue;
        // Coloured by place in the list: if the first scene has no span, the second takes its
        // colour.
        p.Fill(x0, kStripTop, x1, kSpanBottom, kSpanColours[i % std::size(kSpanColours)]);
        p.Text(x0 + 3, kStripTop + 2, kText, spans[i].strLabel);
    }

    // One column per pixel: the highest peak of the time it covers.
    const float fMid = (kSpanBottom + kStripBottom) / 2, fHalf = (kStripBottom - kSpanBottom) / 2 - 2;
    if (m_pWaveform->HasMusic()) {
        p.Line(fLeft, fMid + 0.5f, fRight, fMid + 0.5f, kWave);   // silence is a flat line
        for (float fColumn = 0; fColumn < m_View.m_fWidth; ++fColumn) {
            const float fPeak = m_pWaveform->PeakBetween(m_View.TimeAt(fColumn), m_View.TimeAt(fColumn + 1));
            // Mirrored about row 81 with a half height of 39, so a peak of 1 runs from 42 to 121
            // and stays inside the waveform's rows.
            if (fPeak > 0.0f) p.Line(fLeft + fColumn + 0.5f, fMid - fPeak * fHalf, fLeft + fColumn + 0.5f, fMid + fPeak * fHalf + 1, kWave);
        }
    } else {
        p.Text(fLeft + 4, fMid - 6, kWave, m_pWaveform->Ready() ? "no music" : "reading the music...");
    }

    const CLoopRange& loop = g_Timeline.Loop();
    // Valid rather than Active, so a loop that is switched off stays visible.
    if (loop.Valid()) {
        const float x0 = std::max(fLeft, x(loop.m_fStart)), x1 = std::min(fRight, x(loop.m_fEnd));
        // The mask turns the top byte 0x50 into 0x10, a much fainter fill for a loop that is off.
        if (x1 > x0) p.Fill(x0, kSpanBottom, x1, kStripBottom, loop.m_bOn ? kLoop : (kLoop & 0x30FFFFFF));
    }

    const host::ui::CanvasMouse& m = p.Mouse();
    std::string strHover;
    for (const CMark& mark : ScriptMarks()) {
        const float fX = x(mark.fTime);
        if (fX < fLeft || fX > fRight) continue;
        p.Line(fX, kSpanBottom, fX, kStripBottom, kMark);
        // Marks within reach of the cursor are all named, one per line.
        if (m.inside && m.y >= kStripTop && m.y < kStripBottom && std::fabs(m.x - fX) <= kMarkReach)
            strHover += (strHover.empty() ? "" : "\n") + mark.strId + " = " + Seconds(mark.fTime);
    }

    // Read after Input, so a scrub in this pass already shows, and drawn over the waveform, loop
    // and marks.
    const float fNow = GetDemoTime();
    if (x(fNow) >= fLeft && x(fNow) <= fRight) p.Line(x(fNow), kStripTop, x(fNow), kStripBottom, kPlayhead, 2.0f);
    p.Frame(fLeft, kStripTop, fRight, kStripBottom, kDarkText);

    std::string strHeader = "Time " + Seconds(fNow) + "   view " + Seconds(m_View.m_fStart) + " - " +
                            Seconds(m_View.m_fStart + m_View.m_fLength);
    if (m.inside && m.y >= kStripTop && m.y < kStripBottom) {
        const std::string strAt = Seconds(m_View.TimeAt(m.x - kMargin));
        strHeader = "At " + strAt + "   " + strHeader;
        p.Tooltip(strHover.empty() ? strAt : strAt + "\n" + strHover);
    }
    p.Text(fLeft, 4, kDarkText, strHeader);
    // At a height of 262 the curves get 130 rows from row 128, which leaves 4 below.
    m_pCurves->Paint(p, kStripBottom + 6, p.Height() - kStripBottom - 10);
}

/*
 * Averages stage times over a sliding window and draws them as a table with bars. AddFrame gathers
 * frames into an open bucket; when that is old enough, Roll closes it, drops outdated buckets and
 * recomputes the figures. Paint reads only those results, so the display stays steady between
 * rolls.
 */
#include "app/StageBars.h"

#include "core/Log.h"

namespace {

constexpr float kMargin = 6.0f;
constexpr float kMsRight = 170.0f, kShareRight = 220.0f;   // right ends of the figures' columns
constexpr std::uint32_t kBackground = 0xFF1E2126, kText = 0xFFFFFFFF, kDarkText = 0xFF202020, kTrack = 0xFF2C3038;

// A colour per stage, alike for the stages of one effect.
constexpr std::uint32_t kStageColours[STAGE_COUNT] = {
    0xFF8A8A8A,   // other
    0xFFE0A040,   // glow capture
    0xFFE8B860,   // glow bright
    0xFFF0C878,   // glow levels
    0xFF5BAA4A,   // render capture
    0xFFF8D890,   // glow merge
    0xFFB070D0,   // stripes
    0xFF4A8AD8,   // blur levels
    0xFF78A8E8,   // blur merge
    0xFF40B8B0,   // overlays
    0xFFA0A0A0,   // loading screen
    0xFFD85050,   // present
};

}  // namespace

void CStageBars::AddFrame(const CStageTimes& frame, double fNow) {
    // A negative start marks a bucket that has no frame yet.
    if (m_Open.fStart < 0) m_Open.fStart = fNow;
    m_Open.totals.Add(frame);
    if (fNow - m_Open.fStart >= kBucketSeconds) Roll(fNow);
}

void CStageBars::Roll(double fNow) {
    m_Closed.push_back(m_Open);
    m_Open = CBucket();   // begins at its first frame, so a pause leaves no empty time in the window
    while (m_Closed.size() > 1 && m_Closed.front().fStart < fNow - kWindowSeconds) m_Closed.pop_front();
    CStageTotals window;
    for (const CBucket& b : m_Closed) window.Merge(b.totals);
    const CStageTimes mean = window.Mean();
    m_iFrames = window.Frames();
    // The trimming above keeps at least one bucket, so front() is valid here even after a long
    // pause.
    m_fSpan = fNow - m_Closed.front().fStart;
    // The frame time is the sum of the stage means, so the shares add up to one: means of 2 and 6
    // ms give 8 ms, with shares of 0.25 and 0.75.
    m_fFrameMs = 0;
    for (double ms : mean) m_fFrameMs += ms;
    m_Bars.clear();
    for (int s = 0; s < STAGE_COUNT; ++s)
        if (mean[s] > 0) m_Bars.push_back({s, mean[s], m_fFrameMs > 0 ? mean[s] / m_fFrameMs : 0.0});
}

void CStageBars::Paint(host::ui::CanvasPainter& p) {
    const float fBoxBottom = p.Height() - 4;
    // Also the state before the first bucket closes, as only Roll fills m_Bars.
    if (m_Bars.empty()) {
        p.Text(kMargin, 4, kDarkText, "Stage profile");
        p.Fill(kMargin, kRowsTop - 4, kWidth - kMargin, fBoxBottom, kBackground);
        p.Text(kMargin + 4, kRowsTop, kText, "waiting for profiled frames...");
        return;
    }
    p.Text(kMargin, 4, kDarkText,
           FormatString("Stage profile: frame %.2f ms, mean of %d frames over %.1f s", m_fFrameMs, m_iFrames, m_fSpan));
    p.Fill(kMargin, kRowsTop - 4, kWidth - kMargin, fBoxBottom, kBackground);
    float fY = kRowsTop;
    for (const CBar& bar : m_Bars) {
        p.Text(kMargin + 4, fY, kText, StageName(bar.iStage));
        const std::string strMs = FormatString("%.2f ms", bar.fMeanMs), strShare = FormatString("%.1f%%", 100.0 * bar.fShare);
        // Subtracting the text's width aligns the figures at the column's right end, whatever
        // their number of digits.
        p.Text(kMsRight - p.TextWidth(strMs), fY, kText, strMs);
        p.Text(kShareRight - p.TextWidth(strShare), fY, kText, strShare);
        p.Fill(kBarLeft, fY + 2, kBarRight, fY + kRowHeight - 2, kTrack);
        // The bar covers its share of the track drawn just before: 0.25 fills the left quarter.
        // Bars are scaled to the whole frame, not to the longest stage.
        const float fLength = static_cast<float>(bar.fShare) * (kBarRight - kBarLeft);
        if (fLength > 0) p.Fill(kBarLeft, fY + 2, kBarLeft + fLength, fY + kRowHeight - 2, kStageColours[bar.iStage]);
        fY += kRowHeight;
    }
}

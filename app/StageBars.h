// The stage profile as bars under the control panel's timeline (--tools): one row per stage that the last
// second's profiled frames used, in frame order, with its mean ms, its share of the frame and a bar that long.
// Frames are summed into quarter-second buckets and the rows are worked out again only when a bucket closes,
// so the figures change a few times a second and painting (up to 30 times a second) only draws them.
#pragma once
#include <deque>
#include <vector>

#include "host/ui/DialogCanvas.h"
#include "render/StageProfile.h"

class CStageBars final : public host::ui::DialogCanvas {
public:
    static constexpr int kWidth = 600, kHeight = 184;      // pixels: a header and room for every stage
    static constexpr double kBucketSeconds = 0.25;         // how often the rows change
    static constexpr double kWindowSeconds = 1.0;          // buckets that began longer ago are dropped
    static constexpr float kBarLeft = 232, kBarRight = 588;   // a whole frame's bar
    static constexpr float kRowsTop = 24, kRowHeight = 13;

    struct CBar {
        int iStage;
        double fMeanMs;
        double fShare;   // of the frame's mean, 0 to 1
    };

    // A profiled frame closed at `fNow` seconds of a steady clock.
    void AddFrame(const CStageTimes& frame, double fNow);

    // The rows as painted: stages with time in the window, in frame order.
    const std::vector<CBar>& Bars() const { return m_Bars; }
    double FrameMs() const { return m_fFrameMs; }   // the sum of the rows' means
    int Frames() const { return m_iFrames; }        // profiled frames behind the rows

    void Paint(host::ui::CanvasPainter& painter) override;

private:
    struct CBucket {
        double fStart = -1;   // its first frame's time; -1 until then
        CStageTotals totals;
    };
    void Roll(double fNow);

    std::deque<CBucket> m_Closed;
    CBucket m_Open;
    std::vector<CBar> m_Bars;
    double m_fFrameMs = 0, m_fSpan = 0;   // m_fSpan: seconds the rows' frames cover
    int m_iFrames = 0;
};

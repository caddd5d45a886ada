// The stage profile's bars under the control panel's timeline: rows for the stages of the last second's
// profiled frames, in frame order, with their means and bars as long as their shares of the frame; the rows
// change only when a quarter second closes; the panel makes them (and profiles) only when shown from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ControlPanel.h"
#include "app/StageBars.h"
#include "app/TimelinePanel.h"
#include "app/WinMain.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "host/gfx/ReadBack.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/DialogView.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"
#include "script/XmlParser.h"
#include "support/SteppedClock.h"

namespace {

struct CFill {
    float x0, y0, x1, y1;
    std::uint32_t argb;
};

class RecordingPainter final : public host::ui::CanvasPainter {
public:
    std::vector<std::string> texts;
    std::vector<CFill> fills;

    float Width() const override { return CStageBars::kWidth; }
    float Height() const override { return CStageBars::kHeight; }
    const host::ui::CanvasMouse& Mouse() const override { return m_mouse; }
    void Fill(float x0, float y0, float x1, float y1, std::uint32_t argb) override { fills.push_back({x0, y0, x1, y1, argb}); }
    void Frame(float, float, float, float, std::uint32_t) override {}
    void Line(float, float, float, float, std::uint32_t, float) override {}
    void Dot(float, float, float, std::uint32_t) override {}
    void Text(float, float, std::uint32_t, const std::string& text) override { texts.push_back(text); }
    void Tooltip(const std::string&) override {}
    bool Button(float, float, float, float, const char*) override { return false; }
    int List(float, float, float, float, const std::vector<std::string>&, int selected) override { return selected; }

    // The bars proper: fills from the bars' left end that stop short of a whole frame's track.
    std::vector<float> BarLengths() const {
        std::vector<float> lengths;
        for (const CFill& f : fills)
            if (f.x0 == CStageBars::kBarLeft && f.x1 < CStageBars::kBarRight) lengths.push_back(f.x1 - f.x0);
        return lengths;
    }

private:
    host::ui::CanvasMouse m_mouse;
};

CStageTimes Times(std::initializer_list<std::pair<EStage, double>> values) {
    CStageTimes t{};
    for (const auto& [stage, ms] : values) t[stage] = ms;
    return t;
}

std::vector<std::string> Names(const CStageBars& bars) {
    std::vector<std::string> names;
    for (const CStageBars::CBar& b : bars.Bars()) names.push_back(StageName(b.iStage));
    return names;
}

// Four frames a tenth of a second apart: glow capture 10 and 14 ms (mean 12), render capture 6, stripes 4,
// present 2: a 24 ms frame. The stages are given out of frame order.
void FeedKnownFrames(CStageBars& bars) {
    for (int i = 0; i < 4; ++i)
        bars.AddFrame(Times({{STAGE_PRESENT, 2.0}, {STAGE_STRIPES, 4.0}, {STAGE_GLOW_CAPTURE, i % 2 ? 14.0 : 10.0},
                             {STAGE_RENDER_CAPTURE, 6.0}}),
                      0.1 * i);
}

const std::vector<std::string> kKnownNames = {"glow capture", "render capture", "stripes", "present"};
const std::vector<double> kKnownMeans = {12.0, 6.0, 4.0, 2.0};

TEST(StageBars, RowsNameTheStagesInFrameOrderWithTheirMeansAndBarsAsLongAsTheirShares) {
    CStageBars bars;
    RecordingPainter before;
    bars.Paint(before);
    EXPECT_NE(std::find(before.texts.begin(), before.texts.end(), "waiting for profiled frames..."), before.texts.end());
    EXPECT_TRUE(before.BarLengths().empty());

    FeedKnownFrames(bars);
    ASSERT_EQ(Names(bars), kKnownNames);
    EXPECT_EQ(bars.Frames(), 4);
    EXPECT_DOUBLE_EQ(bars.FrameMs(), 24.0);

    RecordingPainter p;
    bars.Paint(p);
    // Each row: the name, the mean, the share.
    std::vector<std::string> rows;
    for (std::size_t i = 0; i + 2 < p.texts.size(); ++i)
        if (std::find(kKnownNames.begin(), kKnownNames.end(), p.texts[i]) != kKnownNames.end())
            rows.push_back(p.texts[i] + "|" + p.texts[i + 1] + "|" + p.texts[i + 2]);
    EXPECT_EQ(rows, (std::vector<std::string>{"glow capture|12.00 ms|50.0%", "render capture|6.00 ms|25.0%",
                                              "stripes|4.00 ms|16.7%", "present|2.00 ms|8.3%"}));
    EXPECT_EQ(p.texts.front(), "Stage profile: frame 24.00 ms, mean of 4 frames over 0.3 s");

    const std::vector<float> lengths = p.BarLengths();
    ASSERT_EQ(lengths.size(), kKnownMeans.size());
    const float fWhole = CStageBars::kBarRight - CStageBars::kBarLeft;
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_NEAR(lengths[i], fWhole * kKnownMeans[i] / 24.0, 0.01) << kKnownNames[i];
}

TEST(StageBars, RowsChangeOnlyWhenAQuarterSecondClosesAndForgetFramesOlderThanASecond) {
    CStageBars bars;
    const auto glow = [](double ms) { return Times({{STAGE_GLOW_LEVELS, ms}}); };
    const struct {
        double fNow;
        CStageTimes frame;
        std::vector<std::string> names;   // the rows after this frame
        double fMeanMs;                   // of the first row
        int iFrames;
    } steps[] = {
        {0.00, glow(10), {}, 0, 0},
        {0.20, glow(10), {}, 0, 0},                            // the first quarter second still open
        {0.30, glow(10), {"glow levels"}, 10, 3},
        {0.35, glow(40), {"glow levels"}, 10, 3},              // a frame alone changes nothing shown
        {0.60, glow(40), {"glow levels"}, 22, 5},              // (30 + 80) / 5
        {2.00, Times({{STAGE_BLUR_MERGE, 5}}), {"glow levels"}, 22, 5},   // after a gap: a new quarter begins
        {2.30, Times({{STAGE_BLUR_MERGE, 7}}), {"blur merge"}, 6, 2},     // and the old second is forgotten
    };
    for (const auto& s : steps) {
        bars.AddFrame(s.frame, s.fNow);
        EXPECT_EQ(Names(bars), s.names) << "at " << s.fNow;
        EXPECT_EQ(bars.Frames(), s.iFrames) << "at " << s.fNow;
        if (!s.names.empty()) {
            EXPECT_DOUBLE_EQ(bars.Bars()[0].fMeanMs, s.fMeanMs) << "at " << s.fNow;
        }
    }
}

// Frames of the global profile on `clock`, each spending 1 ms in "other" and `iMs` in the overlays.
void ProfileFrames(testclock::SteppedClock& clock, int iFrames, int iMs) {
    for (int i = 0; i < iFrames; ++i) {
        GetStageProfile().BeginFrame();
        clock.Step(std::chrono::milliseconds(1));
        CStageScope overlays(STAGE_OVERLAYS);
        clock.Step(std::chrono::milliseconds(iMs));
        GetStageProfile().Switch(STAGE_OTHER);
        GetStageProfile().EndFrame();
    }
}

void DrainMessages() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
}

TEST(StageBars, AHiddenPanelMakesNoBarsAndProfilesNothingAShownOneFeedsItsBarsFromTheProfile) {
    testclock::SteppedClock clock;   // the profile's, and so the bars'
    GetStageProfile().SetClock(clock.Source());
    {
        CControlPanel panel(nullptr);
        ASSERT_TRUE(panel.CreateControlPanel(false));
        EXPECT_EQ(panel.GetStageBars(), nullptr);
        EXPECT_FALSE(GetStageProfile().HasFrameSink());
        EXPECT_EQ(platform::win::DialogOf(panel.GetHWnd())->canvasHeight, CTimelinePanel::kHeight);
        int iProfiled = 0;
        GetStageProfile().SetFrameSink([&](const CStageTimes&) { ++iProfiled; });
        ProfileFrames(clock, 3, 2 + static_cast<int>(1000 * CControlPanel::kSampleSeconds));
        EXPECT_EQ(iProfiled, 0) << "no frame is profiled for a hidden panel";
        GetStageProfile().SetFrameSink(nullptr);
        DestroyWindow(panel.GetHWnd());
    }
    {
        CControlPanel panel(nullptr);
        ASSERT_TRUE(panel.CreateControlPanel(true));
        ASSERT_NE(panel.GetStageBars(), nullptr);
        EXPECT_TRUE(GetStageProfile().HasFrameSink());
        EXPECT_EQ(platform::win::DialogOf(panel.GetHWnd())->canvasHeight, CTimelinePanel::kHeight + CStageBars::kHeight);

        g_bPaused = true;   // paused frames only sleep: they are not shown
        ProfileFrames(clock, 4, 100);
        EXPECT_TRUE(panel.GetStageBars()->Bars().empty());
        g_bPaused = false;
        ProfileFrames(clock, 4, 100);   // sampled: each is longer than the sampling interval; a quarter closes
        ASSERT_FALSE(panel.GetStageBars()->Bars().empty());
        EXPECT_EQ(Names(*panel.GetStageBars()), (std::vector<std::string>{"other", "overlays"}));
        EXPECT_EQ(panel.GetStageBars()->Frames(), 4);
        EXPECT_DOUBLE_EQ(panel.GetStageBars()->Bars()[1].fMeanMs, 100.0);
        EXPECT_DOUBLE_EQ(panel.GetStageBars()->Bars()[1].fShare, 100.0 / 101.0);
        DestroyWindow(panel.GetHWnd());
    }
    GetStageProfile().SetClock(nullptr);
    EXPECT_FALSE(GetStageProfile().HasFrameSink()) << "the panel's end takes its sink away";
    DrainMessages();
}

// The panel drawn on the offscreen driver as the program draws it: under the timeline, one bar per row, as
// many pixels long as its share of the whole bar. Writes app-stage-bars.png to look at.
TEST(StageBars, ThePanelDrawnHeadlessShowsTheBarsUnderTheTimeline) {
    platform::win::SetHeadless(true);
    ASSERT_TRUE(platform::win::EnsureVideo());
    std::unique_ptr<platform::win::DialogView> view = platform::win::DialogView::Create();
    ASSERT_NE(view, nullptr);
    view->KeepPictures(true);
    platform::win::SetDialogPresenter(view.get());
    CTimer timer;
    timer.InitTimer();
    SetDemoTimer(&timer);
    CXmlParser store;
    store.AddFloat("Scene1_EndTime", 85.0f);
    store.AddFloat("Scene2_EndTime", 132.7f);
    store.AddFloat("Scene5_Start", 185.0f);
    SetScriptStore(&store);
    {
        CControlPanel panel(nullptr);
        ASSERT_TRUE(panel.CreateControlPanel(true));
        FeedKnownFrames(*panel.GetStageBars());
        for (int i = 0; i < 3; ++i) view->Frame();
        const platform::win::Picture* pic = view->LastPicture(panel.GetHWnd());
        ASSERT_NE(pic, nullptr);
        const int iBarsTop = platform::win::DialogUnitsToPixelsY(95) + CTimelinePanel::kHeight;
        EXPECT_EQ(pic->width, CStageBars::kWidth);
        EXPECT_EQ(pic->height, iBarsTop + CStageBars::kHeight);

        host::gfx::Image image;
        image.width = static_cast<UINT>(pic->width);
        image.height = static_cast<UINT>(pic->height);
        for (std::size_t i = 0; i < image.width * image.height; ++i) {
            const unsigned char* c = &pic->rgba[i * 4];
            image.pixels.push_back(0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2]);
        }
        EXPECT_TRUE(host::gfx::SavePng(image, "app-stage-bars.png"));

        // Each row's bar: the pixels from its left end that differ from the track at the row's right end.
        const int iLeft = static_cast<int>(CStageBars::kBarLeft), iRight = static_cast<int>(CStageBars::kBarRight);
        for (std::size_t row = 0; row < kKnownMeans.size(); ++row) {
            const UINT y = static_cast<UINT>(iBarsTop + CStageBars::kRowsTop + CStageBars::kRowHeight * row + 6);
            const D3DCOLOR track = image.At(iRight - 2, y);
            int iLength = 0;
            while (iLeft + iLength < iRight && image.At(iLeft + iLength, y) != track) ++iLength;
            EXPECT_NEAR(iLength, (iRight - iLeft) * kKnownMeans[row] / 24.0, 1.5) << kKnownNames[row];
        }
        // Under the last row, the box holds no bar.
        const UINT yBelow = static_cast<UINT>(iBarsTop + CStageBars::kRowsTop + CStageBars::kRowHeight * 4 + 6);
        EXPECT_EQ(image.At(iLeft + 2, yBelow), image.At(iRight - 2, yBelow));
        DestroyWindow(panel.GetHWnd());
    }
    DrainMessages();
    SetScriptStore(nullptr);
    SetDemoTimer(nullptr);
    platform::win::SetDialogPresenter(nullptr);
}

}  // namespace

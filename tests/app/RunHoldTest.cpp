// --hold: the clock stays on the first drawn frame's moment from then on (the title shows it, the frame
// rate counts in wall time), and the option goes with none of the runs whose clock is their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FrameRate.h"
#include "app/Options.h"
#include "app/RunHold.h"
#include "app/TimelineControl.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "platform/win/Platform.h"

namespace {

class RunHold : public ::testing::Test {
protected:
    CTimer m_timer;

    void SetUp() override {
        platform::win::SetFixedStep(100'000'000);   // 0.1 s per pass, as --fixed-fps 10
        m_timer.InitTimer();
        SetDemoTimer(&m_timer);
        g_Timeline = CTimelineControl();
    }
    void TearDown() override {
        g_Timeline = CTimelineControl();
        SetDemoTimer(nullptr);
        platform::win::SetFixedStep(0);
    }
    // One frame-loop pass: the clock, the hold, a drawn frame.
    float Pass(CRunHold& hold) {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);   // advances the fixed clock
        GetDemoTimer()->Update();
        hold.AfterClockUpdate();
        g_Timeline.AfterClockUpdate();
        const float fTime = GetDemoTime();
        hold.AfterFrame();
        return fTime;
    }
};

TEST_F(RunHold, TheClockStaysOnTheFirstFramesMomentFromTheSecondPassOn) {
    m_timer.SetTime(30.0f);
    CRunHold hold(true);
    const float fFirst = Pass(hold);
    EXPECT_NEAR(fFirst, 30.1f, 1e-4);
    ASSERT_TRUE(hold.HeldTime());
    EXPECT_FLOAT_EQ(*hold.HeldTime(), fFirst);
    const int iMoves = g_Timeline.Moves();
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(Pass(hold), fFirst) << "pass " << i;
    EXPECT_EQ(g_Timeline.Moves(), iMoves + 5);   // each pass set the time: the frame rate counts wall time
    EXPECT_EQ(std::string(g_Timeline.Title(false, GetDemoTime(), 9.5f).View()), "Time 30.10, Fps: 9.50");
}

TEST_F(RunHold, WithoutTheOptionTheClockRuns) {
    m_timer.SetTime(30.0f);
    CRunHold hold(false);
    const float fFirst = Pass(hold);
    EXPECT_FALSE(hold.HeldTime());
    EXPECT_NEAR(Pass(hold), fFirst + 0.1f, 1e-4);
    EXPECT_NEAR(Pass(hold), fFirst + 0.2f, 1e-4);
}

int ParseCode(std::vector<std::string> args) {
    args.insert(args.begin(), "lumaris");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    g_Options = COptions{};
    ::testing::internal::CaptureStderr();
    const int code = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ::testing::internal::GetCapturedStderr();
    return code;
}

TEST(RunHoldOption, GoesWithAStartButWithNoRunThatEndsOrStepsByItself) {
    const struct {
        std::vector<std::string> args;
        int code;   // -1: run
    } cases[] = {
        {{"--hold"}, -1},
        {{"--hold", "--start", "30", "--mode", "400x300", "--fixed-fps", "10"}, -1},
        {{"--hold", "--until", "40"}, 2},
        {{"--hold", "--benchmark"}, 2},
        {{"--hold", "--capture", "a.mkv"}, 2},
        {{"--hold", "--start", "30", "--shot", "30:a.png"}, -1},
        {{"--hold", "--start", "30", "--shot", "30.1:a.png"}, 2},   // never reached: the run would not end
        {{"--hold", "--shot", "0.5:a.png"}, 2},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(ParseCode(c.args), c.code) << line;
        if (c.code == -1) {
            EXPECT_TRUE(g_Options.bHold) << line;
        }
    }
    g_Options = COptions{};
}

}  // namespace

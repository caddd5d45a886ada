// The demo clock against a fixed-step performance counter: each PeekMessageA advances it exactly.
#include <gtest/gtest.h>

#include "core/Timer.h"
#include "platform/win/Platform.h"

namespace {

// Separates the steps of reading the demo clock: Pass advances the simulated counter by 0.1 s per
// message peek, Update samples it, and GetTime returns the value last sampled or set. TearDown
// puts the step back to 0, so that RealClock measures a real Sleep.
class FixedClock : public ::testing::Test {
protected:
    void SetUp() override { platform::win::SetFixedStep(100'000'000); }   // 0.1 s per pass
    void TearDown() override { platform::win::SetFixedStep(0); }
    static void Pass(int n = 1) {
        MSG msg;
        for (int i = 0; i < n; ++i) PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    }
};

TEST_F(FixedClock, TimeIsZeroUntilTheFirstSample) {
    CTimer timer;
    timer.InitTimer();
    Pass(3);
    EXPECT_EQ(timer.GetTime(), 0.0f);
    timer.Update();
    EXPECT_FLOAT_EQ(timer.GetTime(), 0.3f);
    Pass();
    EXPECT_FLOAT_EQ(timer.GetTime(), 0.3f);   // no sample, same value
}

TEST_F(FixedClock, StepsExactlyOneFramePerPass) {
    CTimer timer;
    timer.InitTimer();
    for (int i = 1; i <= 50; ++i) {
        Pass();
        timer.Update();
        // Compares with i * 0.1 from the zero point, up to 5 s, so rounding that piled up from
        // step to step would show.
        EXPECT_FLOAT_EQ(timer.GetTime(), static_cast<float>(i) * 0.1f);
    }
}

TEST_F(FixedClock, SetTimeMovesTheZeroPointBothWays) {
    CTimer timer;
    timer.InitTimer();
    timer.SetTime(12.0f);
    // SetTime shows at once, without a sample; the five passes then add 0.5 s.
    EXPECT_FLOAT_EQ(timer.GetTime(), 12.0f);
    Pass(5);
    timer.Update();
    EXPECT_FLOAT_EQ(timer.GetTime(), 12.5f);
    timer.SetTime(3.0f);
    EXPECT_FLOAT_EQ(timer.GetTime(), 3.0f);
    Pass();
    timer.Update();
    EXPECT_FLOAT_EQ(timer.GetTime(), 3.1f);
    // A negative time is kept as given, with no clamp at zero.
    timer.SetTime(-1.0f);
    EXPECT_FLOAT_EQ(timer.GetTime(), -1.0f);
}

TEST(RealClock, RunsForward) {
    CTimer timer;
    timer.InitTimer();
    timer.Update();
    const float t0 = timer.GetTime();
    Sleep(20);
    timer.Update();
    EXPECT_GT(timer.GetTime(), t0);
    EXPECT_GE(t0, 0.0f);
}

}  // namespace

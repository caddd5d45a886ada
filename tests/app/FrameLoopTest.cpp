// The frame loop's frame-rate blocks, its title text and its one error handler.
#include <gtest/gtest.h>

#include "app/FrameRate.h"
#include "app/WinMain.h"
#include "core/Log.h"

namespace {

// The counter starts at 1 and reaches 100 on the 99th pass, so the first block holds 99 frames: 99
// / 0.99 s = 100 per second. Until then the rate stays -1.
TEST(FrameRate, FirstMeasurementAtThe99thPassOver99Frames) {
    CFrameRate rate;
    int counter = 1;
    for (int pass = 1; pass <= 98; ++pass) {
        ++counter;
        rate.Pass(counter, pass * 0.01f);
        ASSERT_EQ(rate.m_fFrameRate, -1.0f) << "pass " << pass;
    }
    ++counter;   // the 99th pass: the counter reaches 100
    rate.Pass(counter, 0.99f);
    EXPECT_FLOAT_EQ(rate.m_fFrameRate, 99.0f / 0.99f);
    EXPECT_EQ(rate.m_iReferenceCount, 100);
    // The next block runs from the reference at 0.99 s to pass 199 at 3.98 s: 100 frames in 2.99
    // s, about 33.4.
    for (int pass = 100; pass <= 199; ++pass) rate.Pass(++counter, pass * 0.02f);
    EXPECT_FLOAT_EQ(rate.m_fFrameRate, 100.0f / (3.98f - 0.99f));
}

TEST(FrameRate, TitleWithAndWithoutPause) {
    EXPECT_EQ(FormatTitle(false, 12.345f, -1.0f), "Time 12.35, Fps: -1.00");
    EXPECT_EQ(FormatTitle(true, 0.0f, 60.0f), "PAUSE - Time 0.00, Fps: 60.00");
}

int Throws(HINSTANCE) { throw new CErrorException("Script value not found!"); }
int Returns(HINSTANCE) { return 0; }

TEST(ErrorHandler, UncaughtErrorShowsItsTextAndExitsWithOne) {
    // The handler ends the process, so this runs in a child process whose exit code and stderr are
    // checked.
    EXPECT_EXIT(RunWithErrorHandler(Throws, nullptr), ::testing::ExitedWithCode(1),
                "CRITICAL ERROR: Script value not found!");
    EXPECT_EQ(RunWithErrorHandler(Returns, nullptr), 0);
}

}  // namespace

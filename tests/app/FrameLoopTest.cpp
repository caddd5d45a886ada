// The frame loop's frame-rate blocks, its title text and its one error handler.
#include <gtest/gtest.h>

#include <cmath>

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

// A block of 100 passes at 10 ms of wall time each, from demo time 20 s, with what the composer does in it.
struct BlockCase {
    const char* szName;
    int iHeldFrom, iHeldTo;   // passes of the block during which the moment is held (equal: no hold)
    int iJumpAt;              // the pass at which the time is set fJump seconds away
    float fJump;              // 0: no jump
    bool bWallTime;           // the block is counted in wall time, else by the designed formula
};

TEST(FrameRate, CountsWallTimeInABlockWhereTheDemoTimeWasHeldOrSet) {
    const BlockCase cases[] = {
        {"plain play", 0, 0, 0, 0.0f, false},
        {"held the whole block", 0, 100, 0, 0.0f, true},
        {"held for 30 frames, then released", 20, 50, 0, 0.0f, true},
        {"released at the block's first pass", 0, 1, 0, 0.0f, true},
        {"scrubbed back 10 s", 0, 0, 50, -10.0f, true},
        {"scrubbed back by less than the block", 0, 0, 90, -0.5f, true},
        {"scrubbed forward 30 s", 0, 0, 50, 30.0f, true},
    };
    for (const BlockCase& c : cases) {
        double dWall = 5.0;
        CFrameRate rate([&dWall] { return dWall; });
        int iCounter = 1, iMoves = 0;
        float fTime = 19.0f;
        auto pass = [&](bool bHeld) {
            ++iCounter;
            dWall += 0.01;
            if (!bHeld) fTime += 0.01f;
            rate.Pass(iCounter, fTime, iMoves);
            EXPECT_TRUE(rate.m_fFrameRate == -1.0f || (std::isfinite(rate.m_fFrameRate) && rate.m_fFrameRate > 0.0f &&
                                                       rate.m_fFrameRate < 1000.0f))
                << c.szName << ": " << rate.m_fFrameRate;
        };
        for (int i = 0; i < 99; ++i) pass(false);   // the first block, plain play up to counter 100
        const float fStart = fTime;
        for (int i = 0; i < 100; ++i) {
            const bool bHeld = i >= c.iHeldFrom && i < c.iHeldTo;
            if (bHeld || (i == c.iHeldTo && c.iHeldTo > c.iHeldFrom)) ++iMoves;   // each held pass, and the release
            if (c.fJump != 0.0f && i == c.iJumpAt) {
                fTime += c.fJump;
                ++iMoves;
            }
            pass(bHeld);
        }
        if (c.bWallTime)
            EXPECT_NEAR(rate.m_fFrameRate, 100.0f, 0.01f) << c.szName << ": 100 frames in 1 s of wall time";
        else
            EXPECT_EQ(rate.m_fFrameRate, 100.0f / (fTime - fStart)) << c.szName << ": the designed formula";
        // The next block plays plainly again: the designed formula over the demo time.
        const float fNext = fTime;
        for (int i = 0; i < 100; ++i) pass(false);
        EXPECT_EQ(rate.m_fFrameRate, 100.0f / (fTime - fNext)) << c.szName << ", the block after";
    }
}

TEST(FrameRate, AWallClockThatStandsStillKeepsTheLastRate) {
    double dWall = 0.0;
    CFrameRate rate([&dWall] { return dWall; });
    rate.Pass(100, 0.99f);
    ASSERT_FLOAT_EQ(rate.m_fFrameRate, 99.0f / 0.99f);
    rate.Pass(200, 0.99f, 100);   // held the whole block, and no wall time passed
    EXPECT_FLOAT_EQ(rate.m_fFrameRate, 99.0f / 0.99f);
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

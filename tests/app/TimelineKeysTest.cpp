// The timeline keys of the render window on a running clock: the hold and its frame steps, second steps,
// the loop's wrap, and that none of it happens without the tool windows.
#include <gtest/gtest.h>

#include "demo/FreeFlight.h"
#include "app/FrameRate.h"
#include "app/Options.h"
#include "core/Registry.h"
#include "app/TimelineControl.h"
#include "core/Timer.h"
#include "platform/win/Platform.h"
#include "script/XmlParser.h"

namespace {

// Puts a stepped clock, a timer and a small script store behind the globals that the timeline
// control works with. Each test presses keys through Char or Key, then calls Pass to see what they
// did to the demo time.
class TimelineKeys : public ::testing::Test {
protected:
    CTimer m_timer;
    CXmlParser m_store;

    void SetUp() override {
        platform::win::SetFixedStep(1'000'000);   // 1 ms per pass
        m_timer.InitTimer();
        SetDemoTimer(&m_timer);
        m_store.AddFloat("Scene1_EndTime", 85.0f);
        m_store.AddFloat("Scene2_EndTime", 132.7f);
        m_store.AddFloat("Scene5_Start", 185.0f);
        SetScriptStore(&m_store);
        g_Options.bTools = true;
        // The control is a global, so a fresh one keeps a hold or a loop from leaking out of one
        // test into the next.
        g_Timeline = CTimelineControl();
    }
    void TearDown() override {
        g_Timeline = CTimelineControl();
        g_Options.bTools = false;
        SetScriptStore(nullptr);
        SetDemoTimer(nullptr);
        platform::win::SetFixedStep(0);
    }
    // One frame-loop pass as far as the clock goes.
    float Pass() {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);   // advances the fixed clock
        GetDemoTimer()->Update();
        // Comes after Update, so that the time returned below already includes a hold, a step or a
        // jump back to the loop's start.
        g_Timeline.AfterClockUpdate();
        return GetDemoTime();
    }
};

TEST_F(TimelineKeys, HoldStandsStillAndStepsWholeFrames) {
    m_timer.SetTime(20.0f);
    const float fHeld = Pass();
    EXPECT_TRUE(g_Timeline.Char('p'));
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(Pass(), fHeld) << "pass " << i;
    // With position 0, rfind can match at the very start alone, so a result of 0 means that the
    // title begins with this text.
    EXPECT_EQ(g_Timeline.Title(false, GetDemoTime(), 9.0f).View().rfind("HOLD - Time 20.", 0), 0u);
    // Steps pressed between two passes add up: three of 1/60 s move the held time by 0.05 s, and
    // the one back below leaves 0.033 s.
    for (int i = 0; i < 3; ++i) g_Timeline.Char('.');
    EXPECT_NEAR(Pass(), fHeld + 3.0f / 60.0f, 1e-4);
    g_Timeline.Char(',');
    EXPECT_NEAR(Pass(), fHeld + 2.0f / 60.0f, 1e-4);
    g_Timeline.Char('P');   // plays on from the held moment
    EXPECT_FALSE(g_Timeline.Held());
    EXPECT_NEAR(Pass(), fHeld + 2.0f / 60.0f, 0.01);
    EXPECT_GT(Pass(), fHeld + 2.0f / 60.0f) << "the clock runs again";
}

TEST_F(TimelineKeys, FrameStepsOnlyWhileHeld) {
    m_timer.SetTime(20.0f);
    // A frame step would move the time by about 0.017 s, more than the 0.01 s allowed below, so a
    // step taken here would fail the test.
    g_Timeline.Char('.');
    EXPECT_NEAR(Pass(), 20.0f, 0.01);
}

TEST_F(TimelineKeys, PagesAndHomeMoveTheTime) {
    struct Case {
        WPARAM key;
        float fFrom, fTo;
    };
    // The third case starts less than a second from the beginning: 0.5 - 1 would be -0.5, and the
    // time has to stop at 0.
    const Case cases[] = {{VK_NEXT, 20, 21}, {VK_PRIOR, 20, 19}, {VK_PRIOR, 0.5f, 0}, {VK_HOME, 120, 0}};
    for (bool bHeld : {false, true})
        for (const Case& c : cases) {
            // The p key toggles, so a hold left from the case before would be released by the next
            // press instead of set.
            g_Timeline = CTimelineControl();
            m_timer.SetTime(c.fFrom);
            Pass();
            if (bHeld) g_Timeline.Char('p');
            EXPECT_TRUE(g_Timeline.Key(c.key));
            EXPECT_NEAR(Pass(), c.fTo, 0.01) << c.key << (bHeld ? " held" : "");
        }
}

TEST_F(TimelineKeys, BracketsLoopAndLToggles) {
    m_timer.SetTime(10.0f);
    Pass();
    // Each bracket takes the current demo time, so the loop becomes 10 to 12 s. The time then
    // already stands at the end, and the next pass wraps it.
    g_Timeline.Char('[');
    m_timer.SetTime(12.0f);
    Pass();
    g_Timeline.Char(']');
    EXPECT_NEAR(Pass(), 10.0f, 0.01) << "reaching the end jumps back to the start";
    // Title prints the time and rate passed to it, here 10.50, although the demo time has just
    // jumped back to about 10.
    EXPECT_EQ(g_Timeline.Title(false, 10.5f, 60.0f), "LOOP 10.00-12.00 - Time 10.50, Fps: 60.00");
    g_Timeline.Char('l');
    // 12.5 s lies past the loop's end, so the time can stay there while the loop is off; switching
    // it on again brings the next pass back to 10 s.
    m_timer.SetTime(12.5f);
    EXPECT_NEAR(Pass(), 12.5f, 0.01) << "L stopped the loop";
    g_Timeline.Char('L');
    EXPECT_NEAR(Pass(), 10.0f, 0.01);
}

TEST_F(TimelineKeys, AReloadWithAnEarlierEndCutsTheLoop) {
    g_Timeline.Loop().Set(150, 180, 185);
    m_store.ClearMaps();
    m_store.AddFloat("Scene5_Start", 160.0f);
    // 170 s is inside the loop as it was set, 150 to 180, but past the new end at 160, so the wrap
    // shows that the cut took effect before the time was compared.
    m_timer.SetTime(170.0f);
    EXPECT_NEAR(Pass(), 150.0f, 0.01) << "the loop ends at the new end of the production";
    EXPECT_FLOAT_EQ(g_Timeline.Loop().m_fEnd, 160.0f);
}

TEST_F(TimelineKeys, WithoutTheToolWindowsTheKeysAreNotTaken) {
    g_Options.bTools = false;
    for (WPARAM ch : {'p', ',', '.', '[', ']', 'l'}) EXPECT_FALSE(g_Timeline.Char(ch)) << static_cast<char>(ch);
    EXPECT_FALSE(g_Timeline.Key(VK_HOME));
    EXPECT_FALSE(g_Timeline.Held());
}

TEST_F(TimelineKeys, HeldFreeFlightRunsOnTheRealClock) {
    m_timer.SetTime(20.0f);
    Pass();
    g_Timeline.Char('p');
    // Read while held, so that the comparison below has both readings from the same clock.
    const float fFirst = GetFlightClockTime();
    Pass();
    EXPECT_GT(GetFlightClockTime(), fFirst) << "the real clock moves while the demo time stands";
    EXPECT_EQ(g_fLastMoveTime, -1.0f) << "changing clocks starts the free flight afresh";
}

// The title's rate over a block of 100 passes on the 1 ms clock, whatever the keys did to the demo time in
// it: 1000 frames a second, never inf (a hold) or below 0 (a scrub back).
TEST_F(TimelineKeys, TheRateStaysTheFrameRateThroughHoldsAndScrubs) {
    struct Case {
        const char* szName;
        WPARAM wChar, wKey;   // at the block's 50th pass; 0: none
        bool bHeldFirst;      // held from the block's start
    };
    const Case cases[] = {
        {"plain play", 0, 0, false},
        {"held the whole block", 0, 0, true},
        {"held, then released", 'p', 0, true},
        {"a second back", 0, VK_PRIOR, false},
        {"to 0", 0, VK_HOME, false},
        {"a second forward", 0, VK_NEXT, false},
        {"a frame back while held", ',', 0, true},
    };
    for (const Case& c : cases) {
        g_Timeline = CTimelineControl();
        m_timer.SetTime(20.0f);
        CFrameRate rate;
        int iCounter = 1;
        // The counter starts at 1 and is raised before each call, so this loop makes 99 passes and
        // stops at 100. The 100 passes below then run from 101 to 200 and fill exactly one block.
        for (; iCounter < 100;) {   // the first block
            Pass();
            rate.Pass(++iCounter, GetDemoTime(), g_Timeline.Moves());
        }
        // Where a case also has p as its key, this press sets the hold and the one at pass 50
        // releases it.
        if (c.bHeldFirst) g_Timeline.Char('p');
        for (int i = 0; i < 100; ++i) {
            if (i == 50 && c.wChar) g_Timeline.Char(c.wChar);
            if (i == 50 && c.wKey) g_Timeline.Key(c.wKey);
            Pass();
            rate.Pass(++iCounter, GetDemoTime(), g_Timeline.Moves());
        }
        // 100 passes of 1 ms take 0.1 s, which makes 1000 frames a second.
        EXPECT_NEAR(rate.m_fFrameRate, 1000.0f, 1.0f) << c.szName;
    }
}

}  // namespace

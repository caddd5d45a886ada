// The timeline strip's arithmetic: time under a pixel with zoom and pan, scene spans from odd end times,
// the loop range, and the title's composer forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/Timeline.h"

namespace {

// Spreads the whole production over the strip, the state in which zoom counts as 1. View(185,
// 1000) gives 0.185 s per pixel, the scale from which the expected times in the cases below
// follow.
CTimelineView View(float fTotal, float fWidth) {
    CTimelineView v;
    v.SetTotal(fTotal);
    v.SetWidth(fWidth);
    v.Fit();
    return v;
}

TEST(TimelineView, PixelAndTimeMapBothWaysWithZoomAndPan) {
    struct Case {
        const char* szName;
        float fZoom, fZoomAt, fPan;    // zoom by fZoom around pixel fZoomAt, then drag fPan pixels
        float fX, fTime;               // pixel fX shows fTime
    };
    // Zooming divides the length shown and keeps the time under the given pixel. At x2 around
    // pixel 500 the view is 92.5 s long and starts at 92.5 - 46.25 = 46.25. At x4 around pixel
    // 1000 it is 46.25 s long and starts at 185 - 46.25 = 138.75. At x2 a pixel is 0.0925 s, so
    // dragging 100 px left moves the view on by 9.25 s.
    const Case cases[] = {
        {"whole production", 1, 0, 0, 0, 0},
        {"whole production, middle", 1, 0, 0, 500, 92.5f},
        {"whole production, right edge", 1, 0, 0, 1000, 185},
        {"x2 around the middle keeps the middle", 2, 500, 0, 500, 92.5f},
        {"x2 around the middle, left edge", 2, 500, 0, 0, 46.25f},
        {"x4 around the left edge stays at 0", 4, 0, 0, 1000, 46.25f},
        {"x4 around the right edge ends at 185", 4, 1000, 0, 0, 138.75f},
        {"x2 at the left, dragged 100 px left shows later times", 2, 0, -100, 0, 9.25f},
        {"dragging right at the start stays at 0", 2, 0, 300, 0, 0},
        {"dragging past the end stops at the end", 2, 0, -5000, 1000, 185},
        {"zooming out past the whole is the whole", 0.1f, 300, 0, 1000, 185},
    };
    for (const Case& c : cases) {
        CTimelineView v = View(185, 1000);
        // The zoom comes before the drag: a view of the whole has no room to pan, and what a
        // dragged pixel is worth depends on the length shown.
        v.Zoom(c.fZoom, c.fZoomAt);
        v.Pan(c.fPan);
        EXPECT_NEAR(v.TimeAt(c.fX), c.fTime, 1e-3) << c.szName;
        EXPECT_NEAR(v.XAt(c.fTime), c.fX, 1e-2) << c.szName;
    }
}

TEST(TimelineView, ZoomStopsAtAQuarterSecondAndFitShowsTheWholeAgain) {
    CTimelineView v = View(185, 800);
    // Unchecked, 40 doublings would shrink 185 s to less than a billionth of a second. The length
    // stops at the minimum instead, and the zooms that no longer change it must not shift the view
    // either.
    for (int i = 0; i < 40; ++i) v.Zoom(2, 400);
    EXPECT_FLOAT_EQ(v.m_fLength, kTimelineMinView);
    EXPECT_NEAR(v.TimeAt(400), 92.5f, 1e-3) << "the time under the cursor stays there";
    v.Fit();
    EXPECT_FLOAT_EQ(v.TimeAt(0), 0);
    EXPECT_FLOAT_EQ(v.TimeAt(800), 185);
}

TEST(TimelineView, ClicksOutsideTheStripGiveItsEnds) {
    const CTimelineView v = View(185, 1000);
    // By the scale alone, pixel -50 would be -9.25 s and pixel 1200 would be 222 s. Both are held
    // to the production.
    EXPECT_EQ(v.TimeAt(-50), 0);
    EXPECT_EQ(v.TimeAt(1200), 185);
}

TEST(TimelineView, BadLengthsAndWidthsNeverDivideByZero) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // NaN is tried beside zero and negative values because every ordered comparison with it is
    // false, so a plain "<= 0" check would let it through.
    for (float fTotal : {0.0f, -3.0f, kNaN})
        for (float fWidth : {0.0f, -1.0f, kNaN}) {
            CTimelineView v = View(fTotal, fWidth);
            v.Zoom(3, 0);
            v.Pan(10);
            for (float f : {v.TimeAt(0), v.TimeAt(1), v.XAt(0.5f), v.m_fStart, v.m_fLength})
                EXPECT_TRUE(std::isfinite(f)) << fTotal << " " << fWidth;
            // A length of zero is finite and would pass the loop above, so it is ruled out here.
            EXPECT_GT(v.m_fLength, 0);
        }
}

TEST(TimelineView, ShorterProductionAfterAReloadPullsTheViewIn) {
    CTimelineView v = View(185, 1000);
    v.Zoom(10, 1000);   // 166.5 .. 185
    // The view ended at 185, which no longer exists. It keeps its 18.5 s and slides back to 81.5
    // .. 100.
    v.SetTotal(100);
    EXPECT_FLOAT_EQ(v.TimeAt(1000), 100);
    EXPECT_FLOAT_EQ(v.m_fLength, 18.5f);
}

TEST(TimelineView, AWholeViewStaysWholeWhenTheProductionGrows) {
    CTimelineView v = View(1, 600);   // before the script is read
    v.SetTotal(185);
    EXPECT_FLOAT_EQ(v.TimeAt(600), 185);
    // Now the view is 0 .. 92.5. Growing the total to 200 must not stretch it to 100, as only a
    // view of the whole follows the total.
    v.Zoom(2, 0);
    v.SetTotal(200);
    EXPECT_FLOAT_EQ(v.TimeAt(600), 92.5f) << "a zoomed view keeps its place";
}

TEST(SceneSpans, FromTheEndTimesWhateverTheirOrder) {
    using O = std::optional<float>;
    struct Case {
        const char* szName;
        O e1, e2, e4;
        const char* szSpans;   // label:start-end, ...
        float fLength;
    };
    // A scene runs from the end before it to its own end and is dropped when that leaves nothing.
    // After 85, an end of 40 drops scene 2, and scene 4 still starts at 85, not at 40. With the
    // first end missing, scene 2 has no known start and goes too, yet its end still starts scene
    // 4. The length is the latest end, or 1 when no scene is left, so that it stays positive.
    const Case cases[] = {
        {"built-in", 85, 132.7f, 185, "Scene 1:0-85 Scene 2:85-132.7 Scene 4:132.7-185 ", 185},
        {"equal ends drop the empty scene", 85, 85, 185, "Scene 1:0-85 Scene 4:85-185 ", 185},
        {"a decreasing end drops its scene", 85, 40, 185, "Scene 1:0-85 Scene 4:85-185 ", 185},
        {"all equal", 50, 50, 50, "Scene 1:0-50 ", 50},
        {"all zero", 0, 0, 0, "", 1},
        {"missing first end", std::nullopt, 132.7f, 185, "Scene 4:132.7-185 ", 185},
        {"missing last end", 85, 132.7f, std::nullopt, "Scene 1:0-85 Scene 2:85-132.7 ", 132.7f},
        {"all missing", std::nullopt, std::nullopt, std::nullopt, "", 1},
        {"negative", -5, -2, -1, "", 1},
    };
    for (const Case& c : cases) {
        std::string strSpans;
        char sz[64];
        for (const CSceneSpan& s : SceneSpans(c.e1, c.e2, c.e4)) {
            // %g prints 132.7f as 132.7, without the float's further digits. Each span ends in a
            // space, which is why the expected strings do too.
            std::snprintf(sz, sizeof sz, "%s:%g-%g ", s.strLabel.c_str(), s.fStart, s.fEnd);
            strSpans += sz;
        }
        EXPECT_EQ(strSpans, c.szSpans) << c.szName;
        EXPECT_FLOAT_EQ(ProductionLength(c.e1, c.e2, c.e4), c.fLength) << c.szName;
    }
}

TEST(SceneSpans, MarksAreTheStartAndEndTimes) {
    for (const char* sz : {"Scene5_Start", "Scene2_StartTime", "Scene1_EndTime", "Start"}) EXPECT_TRUE(IsTimelineMark(sz)) << sz;
    // The mark has to end the name, so "Starter" and "Scene1_EndTimes" fail although they contain
    // one. The empty name and "art" are shorter than the endings looked for.
    for (const char* sz : {"Scene2_LumarisDuration", "Starter", "Scene1_EndTimes", "", "art"}) EXPECT_FALSE(IsTimelineMark(sz)) << sz;
}

TEST(LoopRange, EndsInEitherOrderInsideTheProduction) {
    struct Case {
        const char* szName;
        float fA, fB;
        float fStart, fEnd;
        bool bActive;
    };
    // Both ends are put in order and held within 0 .. 185. A range wholly past the end collapses
    // to 185 .. 185, and an empty range does not count as a loop.
    const Case cases[] = {
        {"in order", 10, 18, 10, 18, true},
        {"dragged backwards", 18, 10, 10, 18, true},
        {"past the production's end", 170, 300, 170, 185, true},
        {"before 0", -4, 2, 0, 2, true},
        {"wholly past the end", 190, 200, 185, 185, false},
        {"a click, no drag", 12, 12, 12, 12, false},
    };
    for (const Case& c : cases) {
        CLoopRange loop;
        loop.Set(c.fA, c.fB, 185);
        EXPECT_FLOAT_EQ(loop.m_fStart, c.fStart) << c.szName;
        EXPECT_FLOAT_EQ(loop.m_fEnd, c.fEnd) << c.szName;
        EXPECT_EQ(loop.Active(), c.bActive) << c.szName;
    }
}

TEST(LoopRange, ReachingTheEndGoesBackToTheStart) {
    CLoopRange loop;
    loop.Set(10, 12, 185);
    EXPECT_EQ(loop.Wrap(9.0f), std::nullopt) << "before the loop the time plays into it";
    EXPECT_EQ(loop.Wrap(11.99f), std::nullopt);
    // The end belongs to the jump, not to the loop: 11.99 plays on, while 12.0 and any later time
    // go back to 10.
    EXPECT_EQ(loop.Wrap(12.0f), 10.0f);
    EXPECT_EQ(loop.Wrap(150.0f), 10.0f);
    // Switching the loop off leaves its range alone, and Wrap then lets every time through.
    loop.m_bOn = false;   // L
    EXPECT_EQ(loop.Wrap(150.0f), std::nullopt);
}

TEST(LoopRange, BracketsSetOneEndAtThePlayhead) {
    CLoopRange loop;
    loop.SetStart(30, 185);
    EXPECT_FLOAT_EQ(loop.m_fEnd, 185) << "with no end yet the loop runs to the production's end";
    loop.SetEnd(40, 185);
    EXPECT_FLOAT_EQ(loop.m_fStart, 30);
    EXPECT_FLOAT_EQ(loop.m_fEnd, 40);
    // The loop is 30 .. 40 here, so a start at 50 would turn it round. The end just moved past
    // goes to the production's end, giving 50 .. 185; the next call does the same the other way
    // and gives 0 .. 20.
    loop.SetStart(50, 185);   // after the end: the end moves out of the way
    EXPECT_FLOAT_EQ(loop.m_fStart, 50);
    EXPECT_FLOAT_EQ(loop.m_fEnd, 185);
    loop.SetEnd(20, 185);     // before the start: the start moves to 0
    EXPECT_FLOAT_EQ(loop.m_fStart, 0);
    EXPECT_FLOAT_EQ(loop.m_fEnd, 20);
    EXPECT_TRUE(loop.Active());
}

TEST(LoopRange, AReloadThatMovesTheEndIntoTheLoopCutsIt) {
    CLoopRange loop;
    loop.Set(150, 180, 185);
    loop.Clamp(160);
    EXPECT_FLOAT_EQ(loop.m_fEnd, 160);
    EXPECT_TRUE(loop.Active());
    EXPECT_EQ(loop.Wrap(160.0f), 150.0f) << "the loop jumps back before the production would end";
    // The new end lies before the loop's start at 150, so no range remains. The NaN length after
    // it must not bring the loop back.
    loop.Clamp(120);
    EXPECT_FALSE(loop.Active()) << "nothing of the loop is left";
    loop.Clamp(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(loop.Active());
}

TEST(TimelineTitle, ComposerFormsAndTheDesignedOnes) {
    CLoopRange loop;
    loop.Set(10, 18, 185);
    CLoopRange off;
    // The first flag is pause and the second is hold. Pause wins over hold, and hold over the
    // loop, so a title carries one prefix at most.
    EXPECT_EQ(FormatTimelineTitle(false, false, loop, 12.34f, 7.2f), "LOOP 10.00-18.00 - Time 12.34, Fps: 7.20");
    EXPECT_EQ(FormatTimelineTitle(false, true, loop, 12.34f, 7.2f), "HOLD - Time 12.34, Fps: 7.20");
    EXPECT_EQ(FormatTimelineTitle(true, true, loop, 12.34f, 7.2f), "PAUSE - Time 12.34, Fps: 7.20");
    EXPECT_EQ(FormatTimelineTitle(false, false, off, 12.34f, -1), "Time 12.34, Fps: -1.00");
}

}  // namespace

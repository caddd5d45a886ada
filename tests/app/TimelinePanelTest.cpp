// The timeline strip drawn through a recording painter, with scripts whose end times are odd and with no
// readable music: it always draws, every coordinate finite, and says "no music".
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "app/TimelineControl.h"
#include "app/TimelinePanel.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "script/XmlParser.h"

namespace {

class RecordingPainter final : public host::ui::CanvasPainter {
public:
    std::vector<std::string> texts;
    int fills = 0;
    bool allFinite = true;

    float Width() const override { return CTimelinePanel::kWidth; }
    float Height() const override { return CTimelinePanel::kHeight; }
    const host::ui::CanvasMouse& Mouse() const override { return mouse; }
    void Fill(float x0, float y0, float x1, float y1, std::uint32_t) override {
        Check({x0, y0, x1, y1});
        ++fills;
    }
    void Frame(float x0, float y0, float x1, float y1, std::uint32_t) override { Check({x0, y0, x1, y1}); }
    void Line(float x0, float y0, float x1, float y1, std::uint32_t, float) override { Check({x0, y0, x1, y1}); }
    void Dot(float x, float y, float, std::uint32_t) override { Check({x, y}); }
    void Text(float x, float y, std::uint32_t, const std::string& text) override {
        Check({x, y});
        texts.push_back(text);
    }
    void Tooltip(const std::string&) override {}
    bool Button(float, float, float, float, const char*) override { return false; }
    int List(float, float, float, float, const std::vector<std::string>&, int selected) override { return selected; }

    host::ui::CanvasMouse mouse;

private:
    void Check(std::initializer_list<float> values) {
        for (float f : values) allFinite = allFinite && std::isfinite(f);
    }
};

TEST(TimelinePanel, OddEndTimesStillDrawAStripWithFiniteCoordinates) {
    CTimer timer;
    timer.InitTimer();
    SetDemoTimer(&timer);
    using O = std::optional<float>;
    const struct {
        O e1, e2, e4;
        std::size_t spans;   // labelled spans drawn
    } cases[] = {{85, 132.7f, 185, 3}, {std::nullopt, std::nullopt, std::nullopt, 0}, {50, 50, 50, 1},
                 {90, 40, 20, 1}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        CXmlParser store;
        if (c.e1) store.AddFloat("Scene1_EndTime", *c.e1);
        if (c.e2) store.AddFloat("Scene2_EndTime", *c.e2);
        if (c.e4) store.AddFloat("Scene5_Start", *c.e4);
        SetScriptStore(&store);
        CTimelinePanel panel("./no-such-music.mp3");
        RecordingPainter painter;
        for (int i = 0; i < 3; ++i) panel.Paint(painter);   // several paintings: the view settles on the length
        EXPECT_TRUE(painter.allFinite) << c.spans;
        EXPECT_GE(painter.fills, 3) << "the strip's background is drawn";
        EXPECT_EQ(std::count_if(painter.texts.begin(), painter.texts.end(),
                                [](const std::string& t) { return t.rfind("Scene ", 0) == 0; }),
                  static_cast<long>(c.spans * 3));
        SetScriptStore(nullptr);
    }
    SetDemoTimer(nullptr);
}

TEST(TimelinePanel, AnUnreadableMusicFileSaysNoMusic) {
    CTimer timer;
    timer.InitTimer();
    SetDemoTimer(&timer);
    CTimelinePanel panel("./no-such-music.mp3");
    RecordingPainter painter;
    bool saidIt = false;
    for (int i = 0; i < 200 && !saidIt; ++i) {
        painter.texts.clear();
        panel.Paint(painter);
        saidIt = std::find(painter.texts.begin(), painter.texts.end(), "no music") != painter.texts.end();
        if (!saidIt) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(saidIt);
    EXPECT_TRUE(painter.allFinite);
    SetDemoTimer(nullptr);
}

// Mouse over the strip: x of a time while the whole 185 s show, and one painting with the mouse so.
float XOf(float fTime) { return 6.0f + fTime / 185.0f * 588.0f; }

struct MouseStep {
    float x;
    bool left, leftPressed, shift, right, rightPressed;
    float wheel;
};

TEST(TimelinePanel, MouseScrubsLoopsZoomsAndPans) {
    CTimer timer;
    timer.InitTimer();
    SetDemoTimer(&timer);
    CXmlParser store;
    store.AddFloat("Scene5_Start", 185.0f);
    SetScriptStore(&store);
    g_Timeline = CTimelineControl();
    {
        CTimelinePanel panel("./no-such-music.mp3");
        RecordingPainter painter;
        const auto paint = [&](const MouseStep& m) {
            painter.mouse = {m.x, 70.0f, true, m.left, m.right, m.leftPressed, m.rightPressed, m.shift, m.wheel};
            panel.Paint(painter);
        };
        // Shift+drag from 50 s to 60 s sets the loop; the demo time stays.
        timer.SetTime(5.0f);
        paint({XOf(50), true, true, true, false, false, 0});
        paint({XOf(60), true, false, true, false, false, 0});
        paint({XOf(60), false, false, false, false, false, 0});
        EXPECT_NEAR(g_Timeline.Loop().m_fStart, 50.0f, 0.2f);
        EXPECT_NEAR(g_Timeline.Loop().m_fEnd, 60.0f, 0.2f);
        EXPECT_TRUE(g_Timeline.Loop().Active());
        EXPECT_NEAR(GetDemoTime(), 5.0f, 0.01f);
        // A click and a drag scrub.
        paint({XOf(100), true, true, false, false, false, 0});
        EXPECT_NEAR(GetDemoTime(), 100.0f, 0.2f);
        paint({XOf(120), true, false, false, false, false, 0});
        EXPECT_NEAR(GetDemoTime(), 120.0f, 0.2f);
        paint({XOf(120), false, false, false, false, false, 0});
        // The wheel zooms around the cursor: the strip's left edge no longer shows 0 s.
        paint({XOf(92.5f), false, false, false, false, false, 1});
        paint({6, true, true, false, false, false, 0});
        paint({6, false, false, false, false, false, 0});
        EXPECT_NEAR(GetDemoTime(), 92.5f - 92.5f / 1.25f, 0.2f);
        // A right drag of 30 px to the right shows earlier times; the view is 148 s wide now.
        paint({300, false, false, false, true, true, 0});
        paint({330, false, false, false, true, false, 0});
        paint({330, false, false, false, false, false, 0});
        paint({6, true, true, false, false, false, 0});
        EXPECT_NEAR(GetDemoTime(), 18.5f - 30.0f / 588.0f * 148.0f, 0.2f);
    }
    g_Timeline = CTimelineControl();
    SetScriptStore(nullptr);
    SetDemoTimer(nullptr);
}

}  // namespace

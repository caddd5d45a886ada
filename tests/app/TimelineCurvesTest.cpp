// The timeline's curves list the animators of the store the program plays from (a --script file as much as
// the built-in text) and follow the reloads the store takes; a refused reload leaves them as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/TimelineCurves.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "platform/win/Com.h"
#include "script/XmlParser.h"

namespace {

// Keeps the list's lines and the texts; picks the line named `pick` when there is one.
class ListPainter final : public host::ui::CanvasPainter {
public:
    // List overwrites items with the lines it is given, while texts keeps growing from one
    // painting to the next, so the test reads texts.back() for the newest text.
    std::vector<std::string> items, texts;
    std::string pick;

    float Width() const override { return 600; }
    float Height() const override { return 120; }
    const host::ui::CanvasMouse& Mouse() const override { return m_mouse; }
    void Fill(float, float, float, float, std::uint32_t) override {}
    void Frame(float, float, float, float, std::uint32_t) override {}
    void Line(float, float, float, float, std::uint32_t, float) override {}
    void Dot(float, float, float, std::uint32_t) override {}
    void Text(float, float, std::uint32_t, const std::string& text) override { texts.push_back(text); }
    void Tooltip(const std::string&) override {}
    bool Button(float, float, float, float, const char*) override { return false; }
    // Stands in for a click: it returns the index of the line equal to pick, or hands back the
    // selection it was given when no line matches.
    int List(float, float, float, float, const std::vector<std::string>& lines, int selected) override {
        items = lines;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == pick) return static_cast<int>(i);
        return selected;
    }

private:
    host::ui::CanvasMouse m_mouse;
};

// The animators name S, D and D2 by id, so a start of S with duration D runs from 10 to 14 s, and
// with D2 to 16 s.
std::string Script(const std::string& animators) {
    return R"(<DEMO><FLOAT id="S" value="10"/><FLOAT id="D" value="4"/><FLOAT id="D2" value="6"/>)" + animators + "</DEMO>";
}

// The points take the values 0, 1, 2 and so on, so two points give the range 0.00 .. 1.00 that the
// test expects in the text.
std::string FloatAnimator(const std::string& id, const std::string& duration, int points) {
    std::string text = "<ANIMATOR_FLOAT id=\"" + id + "\" type=\"LINEAR\" starttime=\"S\" duration=\"" + duration +
                       "\" restrictToDuration=\"0\">";
    for (int i = 0; i < points; ++i) text += "<FLOAT id=\"\" value=\"" + std::to_string(i) + "\"/>";
    return text + "</ANIMATOR_FLOAT>";
}

TEST(TimelineCurves, ListTheAnimatorsOfTheScriptPlayedAndFollowItsReloads) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's script.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lumaris-curves-" + std::to_string(::getpid()) + ".xml");
    // The temporary stream closes at the end of the statement, so the whole text is on disk before
    // the store reads it.
    const auto write = [&](const std::string& text) { std::ofstream(path, std::ios::trunc) << text; };
    CTimer timer;
    timer.InitTimer();
    SetDemoTimer(&timer);
    // Mine_B is written first but expected second, which shows that the list does not follow the
    // order of the script.
    write(Script(FloatAnimator("Mine_B", "D", 2) + FloatAnimator("Mine_A", "D", 3)));
    CXmlParser store;
    store.LoadXmlFile(path.c_str());
    SetScriptStore(&store);
    {
        CTimelineCurves curves;
        ListPainter painter;
        painter.pick = "Mine_B";
        curves.Paint(painter, 0, 120);
        EXPECT_EQ(painter.items, (std::vector<std::string>{"Mine_A", "Mine_B"}));
        curves.Paint(painter, 0, 120);
        EXPECT_EQ(painter.texts.back(), "Mine_B: 10.00 s to 14.00 s, 0.00 .. 1.00");

        // Mine_B moves from index 1 to 0 here and its duration grows to 6 s. A selection kept by
        // index would land on Mine_C instead.
        write(Script(FloatAnimator("Mine_B", "D2", 2) + FloatAnimator("Mine_C", "D", 2)));
        ASSERT_TRUE(store.Reload());
        painter.pick.clear();   // the selection follows the id
        curves.Paint(painter, 0, 120);
        EXPECT_EQ(painter.items, (std::vector<std::string>{"Mine_B", "Mine_C"}));
        EXPECT_EQ(painter.texts.back(), "Mine_B: 10.00 s to 16.00 s, 0.00 .. 1.00");

        write(Script(FloatAnimator("Mine_D", "D", 1)));   // one point: refused
        EXPECT_FALSE(store.Reload());
        curves.Paint(painter, 0, 120);
        EXPECT_EQ(painter.items, (std::vector<std::string>{"Mine_B", "Mine_C"}));
    }
    // The registry holds pointers to locals of this test, so both are taken out before the store
    // and the timer go; the curves went with the block above.
    SetScriptStore(nullptr);
    SetDemoTimer(nullptr);
    std::filesystem::remove(path);
}

}  // namespace

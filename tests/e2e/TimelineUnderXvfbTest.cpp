// The composer's timeline in the program itself on an X server (--tools, windowed 800x600): the strip under
// the control panel's buttons shows the scenes and the music's waveform, a click on it moves the demo time,
// the hold stands still and steps whole frames, and a 10-12 s loop keeps the time inside it. The render
// window's title is where the demo time is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Run.h"
#include "XScreen.h"

namespace {

// The panel's strip, in the panel window's pixels: under the 154 pixels of the designed controls, 588 pixels
// wide from x = 6, showing the whole production (0 to 185 s) until zoomed.
constexpr int kStripLeft = 6, kStripWidth = 588, kStripY = 154 + 80;
constexpr int kSpansTop = 154 + 22, kWaveTop = 154 + 42, kWaveBottom = 154 + 120;
constexpr int kCurvesTop = 154 + 128;   // the animators' list, and their curve beside it
// The stage bars under the timeline's 262 pixels: rows of 13 pixels from 24 below their top, each bar from
// x = 232, 356 pixels for a whole frame.
constexpr int kBarsTop = 154 + 262, kBarRowsTop = kBarsTop + 24, kBarRow = 13, kBarLeft = 232, kBarWidth = 356;

double TitleTime(const std::string& title) {
    const std::size_t at = title.find("Time ");
    return at == std::string::npos ? -1.0 : std::strtod(title.c_str() + at + 5, nullptr);
}

// The title's frame rate; NaN when it shows none.
double TitleFps(const std::string& title) {
    const std::size_t at = title.find("Fps: ");
    return at == std::string::npos ? std::nan("") : std::strtod(title.c_str() + at + 5, nullptr);
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The waveform's columns: how many pixels of each column of the strip between y0 and y1 are light blue, as
// the wave is drawn (the strip's background is near black).
std::vector<int> WaveHeights(const host::gfx::Image& shot, UINT y0, UINT y1) {
    std::vector<int> heights;
    for (UINT x = kStripLeft + 1; x < kStripLeft + kStripWidth - 1 && x < shot.width; ++x) {
        int n = 0;
        for (UINT y = y0; y < y1 && y < shot.height; ++y) {
            const D3DCOLOR c = shot.At(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            n += b > 120 && b > r + 30 && g > 80;
        }
        heights.push_back(n);
    }
    return heights;
}

// Rows of the picture between y0 and y1 that differ from the background at their left end somewhere.
int RowsWithDrawing(const host::gfx::Image& shot, UINT y0, UINT y1) {
    int rows = 0;
    for (UINT y = y0; y < y1 && y < shot.height; ++y) {
        const D3DCOLOR ref = shot.At(kStripLeft + 2, y) & 0xFFFFFF;
        for (UINT x = kStripLeft + 2; x < kStripLeft + kStripWidth - 2; ++x)
            if ((shot.At(x, y) & 0xFFFFFF) != ref) {
                ++rows;
                break;
            }
    }
    return rows;
}

class TimelineUnderXvfb : public ::testing::Test {
protected:
    XServer server;
    std::unique_ptr<XScreen> screen;
    std::string log = TempPath("timeline-xvfb.log");
    pid_t child = -1;
    unsigned long demo = 0, panel = 0;

    void SetUp() override {
        const char* bin = std::getenv("LUMARIS_BIN");
        ASSERT_NE(bin, nullptr);
        ASSERT_TRUE(server.Running()) << "Xvfb did not start";
        screen = std::make_unique<XScreen>(server.Display());
        ASSERT_TRUE(screen->Connected());
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("DISPLAY", server.Display().c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            execl(bin, bin, "--tools", "--windowed", "--mode", "800x600", "--log", log.c_str(), nullptr);
            _exit(127);
        }
        demo = screen->WaitForWindow([](const std::string& n) { return n.rfind("Time ", 0) == 0; }, 120);
        ASSERT_NE(demo, 0u) << "no render window";
        panel = screen->WaitForWindow([](const std::string& n) { return n == "Demo Control"; }, 30);
        ASSERT_NE(panel, 0u) << "no control panel";
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        std::remove(log.c_str());
    }
    double Time() { return TitleTime(screen->NameOf(demo)); }
    std::string Title() { return screen->NameOf(demo); }
    // Waits until the title satisfies `ok`; true if it did within `seconds`.
    template <class F>
    bool WaitForTitle(F ok, double seconds) {
        for (int i = 0; i < seconds * 20; ++i, Sleep(50))
            if (ok(Title())) return true;
        return false;
    }
    void Key(const char* keysym) { screen->PressKey(demo, keysym); }
};

TEST_F(TimelineUnderXvfb, StripScrubsHoldsStepsAndLoops) {
    // The panel drawn with the waveform decoded: many rows of the wave band carry drawing.
    host::gfx::Image shot;
    int waveColumns = 0, lowest = 0, highest = 0, spanRows = 0;
    for (int i = 0; i < 300 && waveColumns < 300; ++i, Sleep(100)) {
        ASSERT_TRUE(screen->Grab(panel, &shot));
        ASSERT_GE(shot.width, static_cast<UINT>(kStripLeft + kStripWidth));
        ASSERT_GE(shot.height, static_cast<UINT>(kWaveBottom));
        const std::vector<int> heights = WaveHeights(shot, kWaveTop, kWaveBottom);
        waveColumns = static_cast<int>(std::count_if(heights.begin(), heights.end(), [](int h) { return h >= 3; }));
        lowest = *std::min_element(heights.begin(), heights.end());
        highest = *std::max_element(heights.begin(), heights.end());
        spanRows = RowsWithDrawing(shot, kSpansTop + 2, kSpansTop + 16);
    }
    EXPECT_TRUE(host::gfx::SavePng(shot, "e2e-timeline-panel.png"));
    EXPECT_GE(waveColumns, 300) << "the waveform runs along the strip";
    EXPECT_GE(highest - lowest, 10) << "the waveform has shape: not a flat line";
    EXPECT_GE(spanRows, 8) << "the scene spans and their labels are drawn";
    // Three spans: their colours at 40, 110 and 160 s differ from one another.
    const auto at = [&](double t) { return shot.At(static_cast<UINT>(kStripLeft + t / 185.0 * kStripWidth), kSpansTop + 12) & 0xFFFFFF; };
    EXPECT_NE(at(40), at(110));
    EXPECT_NE(at(110), at(160));

    // A click at 100 s.
    screen->Click(panel, kStripLeft + static_cast<int>(100.0 / 185.0 * kStripWidth), kStripY);
    EXPECT_TRUE(WaitForTitle([](const std::string& t) { return TitleTime(t) >= 99.0 && TitleTime(t) < 103.0; }, 10))
        << Title();

    // P holds: the time stays put; '.' three times is 3/60 s later, ',' takes 1/60 s back.
    Key("p");
    ASSERT_TRUE(WaitForTitle([](const std::string& t) { return t.rfind("HOLD - ", 0) == 0; }, 10)) << Title();
    const double held = Time();
    Sleep(1000);
    EXPECT_EQ(Time(), held) << "held time stands still";
    for (int i = 0; i < 3; ++i) Key("period");
    EXPECT_TRUE(WaitForTitle([&](const std::string& t) { return std::abs(TitleTime(t) - (held + 0.05)) < 0.011; }, 10))
        << Title() << " after " << held;
    Key("comma");
    EXPECT_TRUE(WaitForTitle([&](const std::string& t) { return std::abs(TitleTime(t) - (held + 2.0 / 60)) < 0.011; }, 10))
        << Title() << " after " << held;

    // While held: to 10 s, loop start; 12 s, loop end; then play on inside the loop.
    Key("Home");
    for (int i = 0; i < 10; ++i) Key("Next");
    Key("bracketleft");
    Key("Next");
    Key("Next");
    Key("bracketright");
    Key("p");
    ASSERT_TRUE(WaitForTitle([](const std::string& t) { return t.rfind("LOOP 10.00-12.00 - Time ", 0) == 0; }, 20))
        << Title();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    double low = 1e9, high = -1e9;
    std::vector<std::string> oddRates;   // titles whose rate is not a rate: inf, nan, 0 or below
    bool measured = false;                // a first rate was shown
    while (std::chrono::steady_clock::now() < end) {
        const std::string title = Title();
        const double t = TitleTime(title), fps = TitleFps(title);
        low = std::min(low, t);
        high = std::max(high, t);
        // A title read while the window manager changes it can come back empty: only a rate read counts. On a
        // slow machine the first block of frames may not have ended yet: the rate is -1 until it has.
        const bool unmeasured = fps == -1.0 && !measured;
        measured = measured || fps > 0.0;
        if (title.find("Fps: ") != std::string::npos && !unmeasured && !(std::isfinite(fps) && fps > 0.0))
            oddRates.push_back(title);
        Sleep(50);
    }
    EXPECT_GE(low, 10.0);
    EXPECT_LE(high, 12.2) << "the loop's end goes back to its start";
    EXPECT_TRUE(oddRates.empty()) << "the loop's wraps and the hold before them leave the rate a rate: "
                                  << (oddRates.empty() ? std::string() : oddRates[0]);

    // The first animator of the list drawn as its curve: coloured lines in the dark plot.
    screen->Click(panel, 40, kCurvesTop + 8);
    int curvePixels = 0;
    for (int i = 0; i < 50 && curvePixels < 200; ++i, Sleep(100)) {
        ASSERT_TRUE(screen->Grab(panel, &shot));
        curvePixels = 0;
        for (UINT y = kCurvesTop + 20; y < kBarsTop - 8; ++y)
            for (UINT x = 170; x < shot.width - 10; ++x) {
                const D3DCOLOR c = shot.At(x, y) & 0xFFFFFF;
                curvePixels += c != 0x1E2126 && ((c >> 16) > 0x60 || ((c >> 8) & 0xFF) > 0x60 || (c & 0xFF) > 0x60);
            }
    }
    EXPECT_TRUE(host::gfx::SavePng(shot, "e2e-timeline-curves.png"));
    EXPECT_GE(curvePixels, 200) << "the selected animator's curve is drawn";

    Key("Escape");
    int status = 0;
    for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) != child; ++i) Sleep(100);
    child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(TimelineUnderXvfb, StageBarsShowTheRunningFramesStages) {
    // Each row's bar: its pixels from the left end that differ from the track's colour at the right end.
    // The shares of a frame add up to the whole bar.
    host::gfx::Image shot;
    std::vector<int> lengths;
    int total = 0;
    for (int i = 0; i < 300; ++i, Sleep(100)) {
        ASSERT_TRUE(screen->Grab(panel, &shot));
        ASSERT_GE(shot.height, static_cast<UINT>(kBarRowsTop + 12 * kBarRow));
        lengths.clear();
        for (int row = 0; row < 12; ++row) {
            const UINT y = kBarRowsTop + row * kBarRow + 6;
            const D3DCOLOR track = shot.At(kBarLeft + kBarWidth - 2, y);
            int n = 0;
            while (n < kBarWidth && shot.At(kBarLeft + n, y) != track) ++n;
            if (shot.At(kBarLeft + kBarWidth / 2, y) == shot.At(kBarLeft - 3, y) && n == 0) break;   // no track: no row
            lengths.push_back(n);
        }
        total = 0;
        for (int n : lengths) total += n;
        if (lengths.size() >= 5 && std::abs(total - kBarWidth) <= static_cast<int>(lengths.size()) * 2) break;
    }
    EXPECT_TRUE(host::gfx::SavePng(shot, "e2e-stage-bars.png"));
    // A frame of scene one: its scene passes, glow, stripes, overlays and present at least.
    EXPECT_GE(lengths.size(), 5u);
    EXPECT_NEAR(total, kBarWidth, static_cast<double>(lengths.size()) * 2) << "the shares make a whole frame";
    EXPECT_GT(*std::max_element(lengths.begin(), lengths.end()), kBarWidth / 8) << "some stage takes a fair share";
}

}  // namespace

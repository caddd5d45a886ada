// --shot: the frame bracket (EndFrame), with the program's presented-frame hook, saves the first frame the frame loop presents at a time >= S.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Shots.h"
#include "app/WinMain.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "platform/win/Platform.h"
#include "render/D3DX.h"

namespace {

bool Exists(const std::string& path) {
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// The colour of the top-left pixel of a PNG, as 0xRRGGBB.
unsigned TopLeft(const std::string& path) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    // The failure value has its top byte set, while a decoded colour never exceeds 0xFFFFFF, so a
    // missing or unreadable file cannot match any expected colour.
    if (!px) return 0xFFFFFFFFu;
    const unsigned rgb = (px[0] << 16) | (px[1] << 8) | px[2];
    stbi_image_free(px);
    return rgb;
}

// Gives each test its own device, timer and two pending shots, reached by the frame bracket
// through globals. Because these outlive the fixture, TearDown clears or restores them.
class FrameShot : public ::testing::Test {
protected:
    void SetUp() override {
        platform::win::SetHeadless(true);
        SetFramePresentedHook(SaveDueShots);
        ASSERT_TRUE(m_d3dx.Init());
        SetD3DX(&m_d3dx);
        m_timer.InitTimer();
        SetDemoTimer(&m_timer);
        static int run = 0;   // new requests each run: a request is served once per process
        ++run;
        // The run number keeps the paths, and so the requests, different from those of an earlier
        // test in the same process.
        early = ::testing::TempDir() + "shot_early_" + std::to_string(run) + ".png";
        late = ::testing::TempDir() + "shot_late_" + std::to_string(run) + ".png";
        std::remove(early.c_str());
        std::remove(late.c_str());
        g_Options.shots = {{1.0f, early}, {3.0f, late}};
        // The tests overwrite this global to choose between loading and the frame loop, so
        // TearDown puts the old value back.
        m_savedFrameCount = g_iFrameCount;
    }
    void TearDown() override {
        g_Options.shots.clear();
        g_iFrameCount = m_savedFrameCount;
        SetDemoTimer(nullptr);
        // The global pointers are cleared before the device is released, so nothing reaches it
        // through them afterwards.
        SetD3DX(nullptr);
        SetFramePresentedHook(nullptr);
        m_d3dx.ReleaseDevice();
        std::remove(early.c_str());
        std::remove(late.c_str());
    }
    // The time is set before the bracket because EndFrame is where a due shot is saved. Each frame
    // is only a clear, so the PNG's corner pixel tells which frame was saved.
    void Frame(float t, D3DCOLOR colour) {
        m_timer.SetTime(t);
        BeginFrame(colour);
        EndFrame();
    }

    CD3DX m_d3dx{nullptr, 32, 24, 60, false};
    CTimer m_timer;
    int m_savedFrameCount = 0;
    std::string early, late;
};

TEST_F(FrameShot, FirstFrameAtOrPastEachTimeIsSavedOnce) {
    g_iFrameCount = 1;            // loading frames: before the frame loop
    // 5.0 is past both requested times, so only the frame count can hold the shots back.
    Frame(5.0f, 0xFF0000FF);
    EXPECT_FALSE(Exists(early));
    g_iFrameCount = 2;            // in the frame loop
    Frame(0.5f, 0xFF00FF00);
    EXPECT_FALSE(Exists(early));
    Frame(1.0f, 0xFFFF0000);      // exactly S
    ASSERT_TRUE(Exists(early));
    EXPECT_EQ(TopLeft(early), 0xFF0000u);
    EXPECT_FALSE(Exists(late));
    // 2.0 lies between the two times: a second save of the early shot would turn its pixel green,
    // and the late one is still pending.
    Frame(2.0f, 0xFF00FF00);
    EXPECT_EQ(TopLeft(early), 0xFF0000u);   // not saved again
    EXPECT_FALSE(AllShotsTaken());
    // No frame falls on 3.0, so the first one past it is taken, even at 7.0.
    Frame(7.0f, 0xFF102030);
    EXPECT_EQ(TopLeft(late), 0x102030u);
    EXPECT_TRUE(AllShotsTaken());
    EXPECT_FALSE(Exists(late + ".part"));
}

TEST(ShotCommandLine, OnlyARunWhoseOnlyOutputsAreShotsAndWithoutUntilEndsAfterTheLast) {
    struct Case {
        std::vector<std::string> args;
        bool shotsOnly;
    };
    const Case cases[] = {
        {{"--shot", "1:a.png"}, true},
        {{"--shot", "1:a.png", "--headless", "--log", "x.log"}, true},   // a log is no output of its own
        {{"--shot", "1:a.png", "--until", "2"}, false},
        {{"--shot", "1:a.png", "--capture", "a.mkv"}, false},
        {{"--shot", "1:a.png", "--benchmark"}, false},
        {{"--headless"}, false},
    };
    const COptions saved = g_Options;
    for (const Case& c : cases) {
        std::vector<std::string> words = {"lumaris"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // These pointers refer into the strings of words, which must not be changed or resized
        // until parsing is done.
        for (std::string& w : words) argv.push_back(w.data());
        ASSERT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data()), -1) << c.args[0];
        EXPECT_EQ(g_Options.bShotsOnly, c.shotsOnly) << c.args.back();
    }
    g_Options = saved;
}

}  // namespace

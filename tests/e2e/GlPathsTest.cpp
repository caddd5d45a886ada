// The program's other services on every GL path, with Mesa offering no more than the path may rely on:
// a video capture decodes to all its frames, a PNG-folder capture draws what the 4.5 path draws (within the
// reference frames' allowance) with the GL debug output clean, the benchmark reports its scenes, and the
// tools' dialogs draw on a context of the device's kind under an X server of the test's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FrameCompare.h"
#include "Run.h"
#include "XScreen.h"   // before GStreamer's TRUE and FALSE macros
#include "MediaProbe.h"
#include "support/MediaFiles.h"

namespace {

struct GlPathCase {
    const char* name;
    const char* gl;               // the --gl value
    const char* versionVariable;  // Mesa's version override for it; null: none
    const char* version;
    const char* logged;           // how the log line "gfx: path ..." names the context's version
};

void PrintTo(const GlPathCase& c, std::ostream* os) { *os << c.name; }

// Mesa's offer for the path: its version and, unless `extensions` says otherwise, none of the extras.
std::unique_ptr<MesaOffers> Offers(const GlPathCase& c, const char* extensions = kWithoutExtras) {
    if (!c.versionVariable) return nullptr;
    return std::make_unique<MesaOffers>(c.versionVariable, c.version, extensions);
}

bool NamesPath(const RunResult& r, const GlPathCase& c) {
    const std::string line = std::string("gfx: path ") + c.gl + " on " + c.logged;
    for (const std::string& l : r.logLines)
        if (l.rfind(line, 0) == 0) return true;
    return false;
}

// Scene one's opening, with the television's video, at 10 frames a second.
constexpr int kFirst = 300, kEnd = 303;

std::vector<std::string> CaptureFolder(const std::string& folder, const GlPathCase& c, RunResult* run) {
    *run = RunLumaris("--capture " + folder + "/ --gl-debug --gl " + c.gl + " --mode 160x120 --fps 10 --frames " +
                      std::to_string(kFirst) + ":" + std::to_string(kEnd));
    std::vector<std::string> frames;
    for (int f = kFirst; f < kEnd; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06d.png", f);
        frames.push_back(folder + name);
    }
    return frames;
}

class GlPath : public ::testing::TestWithParam<GlPathCase> {};

TEST_P(GlPath, AVideoCaptureDecodesToEveryFrame) {
    testmedia::TempDir dir;
    const auto offers = Offers(GetParam());
    const std::string out = dir / "x.mkv";
    const RunResult r = RunLumaris(std::string("--capture ") + out + " --gl " + GetParam().gl +
                                   " --mode 160x120 --fps 10 --frames 0:10");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(NamesPath(r, GetParam()));
    const auto frames = probe::VideoFrames(out);
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames[0].size(), 160u * 120u * 3u);
    // Drawn frames, not a blank read-back: the last one has more than a few colours.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < frames[9].size(); i += 3)
        colours.insert(frames[9][i] << 16 | frames[9][i + 1] << 8 | frames[9][i + 2]);
    EXPECT_GT(colours.size(), 20u);
}

// The debug output needs Mesa's GL_KHR_debug, which a long removal list takes away: the version alone is
// overridden here (the ES path relies on no BGRA or direct state access whatever Mesa offers).
TEST_P(GlPath, APngCaptureDrawsTheFramesOfThe45PathWithTheDebugOutputClean) {
    testmedia::TempDir dir;
    RunResult reference;
    const std::vector<std::string> wanted = CaptureFolder(dir / "ref", GlPathCase{"4.5", "4.5", nullptr, "", "4.5"}, &reference);
    ASSERT_EQ(reference.exitCode, 0) << reference.stderrText;
    RunResult r;
    std::vector<std::string> got;
    {
        const auto offers = Offers(GetParam(), "");
        got = CaptureFolder(dir / "got", GetParam(), &r);
    }
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(NamesPath(r, GetParam()));
    EXPECT_FALSE(InOrder(r.logLines, {"gfx: this context gives no GL debug messages"})) << "the debug output is on";
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Picture a = Load(got[i]), b = Load(wanted[i]);
        ASSERT_EQ(a.width, 160) << got[i];
        ASSERT_EQ(b.width, 160) << wanted[i];
        ASSERT_EQ(a.rgb.size(), b.rgb.size());
        const Difference d = Compare(a, b);
        EXPECT_TRUE(WithinTolerance(d)) << got[i] << ": mean difference " << d.mean[0] << " " << d.mean[1] << " "
                                        << d.mean[2] << ", " << 100.0 * d.offShare << " % off by more than 4";
    }
}

TEST_P(GlPath, TheBenchmarkReportsItsScene) {
    const auto offers = Offers(GetParam());
    const RunResult r = RunLumaris(std::string("--benchmark --gl ") + GetParam().gl +
                                   " --mode 160x120 --fps 10 --start 30 --until 31");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(NamesPath(r, GetParam()));
    const std::size_t json = r.stdoutText.rfind("{\"width\":160,\"height\":120");
    ASSERT_NE(json, std::string::npos) << r.stdoutText;
    EXPECT_NE(r.stdoutText.find("\"scene\":\"LumarisScene1\",\"frames\":11", json), std::string::npos)
        << r.stdoutText.substr(json);
}

INSTANTIATE_TEST_SUITE_P(Paths, GlPath,
                         ::testing::Values(GlPathCase{"Gl45", "4.5", nullptr, "", "4.5"},
                                           GlPathCase{"Gl33", "3.3", "MESA_GL_VERSION_OVERRIDE", "3.3", "3.3"},
                                           GlPathCase{"Es30", "es3", "MESA_GLES_VERSION_OVERRIDE", "3.0",
                                                      "OpenGL ES 3.0"}),
                         [](const auto& info) { return std::string(info.param.name); });

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Colours in the picture's rows from y0 to y1, counted up to `enough`.
std::size_t Colours(const host::gfx::Image& shot, UINT y0, UINT y1, std::size_t enough) {
    std::set<D3DCOLOR> seen;
    for (UINT y = y0; y < y1 && y < shot.height; ++y)
        for (UINT x = 0; x < shot.width && seen.size() < enough; ++x) seen.insert(shot.At(x, y) & 0xFFFFFF);
    return seen.size();
}

// Runs the tools on the ES path with Mesa offering ES `version`, and checks them as the test below says.
void ToolsOnEs(const std::string& version) {
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    XServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    XScreen screen(server.Display());
    ASSERT_TRUE(screen.Connected());
    const std::string log = TempPath("gl-tools.log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("MESA_GLES_VERSION_OVERRIDE", version.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        execl(bin, bin, "--tools", "--windowed", "--mode", "320x240", "--gl", "es3", "--gl-debug", "--log",
              log.c_str(), nullptr);
        _exit(127);
    }
    const unsigned long demo = screen.WaitForWindow([](const std::string& n) { return n.rfind("Time ", 0) == 0; }, 60);
    const unsigned long panel = screen.WaitForWindow([](const std::string& n) { return n == "Demo Control"; }, 30);
    host::gfx::Image panelShot, demoShot;
    std::size_t panelColours = 0, demoColours = 0;
    for (int i = 0; i < 100 && (panelColours < 8 || demoColours < 20) && panel && demo; ++i, Sleep(100)) {
        if (screen.Grab(panel, &panelShot)) panelColours = Colours(panelShot, 0, panelShot.height, 8);
        if (screen.Grab(demo, &demoShot)) demoColours = Colours(demoShot, 0, demoShot.height, 20);
    }
    Sleep(500);
    const bool running = waitpid(child, nullptr, WNOHANG) == 0;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::vector<std::string> lines;
    {
        std::ifstream in(log);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    std::remove(log.c_str());
    ASSERT_NE(demo, 0u) << "no render window";
    ASSERT_NE(panel, 0u) << "no control panel";
    EXPECT_TRUE(running) << "the run ended (a GL fault ends it under --gl-debug)";
    EXPECT_GE(panelColours, 8u) << "the panel's controls are drawn";
    EXPECT_GE(demoColours, 20u) << "the production is drawn";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind("gfx: path es3 on OpenGL ES " + version, 0) == 0; }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind("dialogs: GL OpenGL ES " + version, 0) == 0; }))
        << "the dialogs' context is OpenGL ES";
}

// The tools on OpenGL ES 3.0, and on the ES 3.2 Mesa offers (whose version lets ImGui's renderer reach for
// desktop states): the dialogs' own context is ES too, the control panel draws its controls and timeline, the
// render window the production, and no GL fault ends the run (--gl-debug would end it, in the dialogs too).
TEST(GlPathTools, TheDialogsDrawOnOpenGlEsBesideAnEsDevice) {
    for (const char* version : {"3.0", "3.2"}) {
        SCOPED_TRACE(std::string("OpenGL ES ") + version);
        ToolsOnEs(version);
    }
}

}  // namespace

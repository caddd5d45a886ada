// The program on desktops of the test's own inside Xvfb: under a Wayland compositor (weston with libdecor)
// on SDL's wayland driver, under a window manager (openbox) that gives the setup dialog a close box, and on
// a screen too small for the window's usual place. Each test starts and stops every server it uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Run.h"
#include "XScreen.h"

namespace {

using namespace std::chrono_literals;

bool Installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process running `argv` with `env` added to the environment (a value "-" removes the variable).
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& output = "/dev/null") {
        m_pid = fork();
        if (m_pid != 0) return;
        for (const auto& [name, value] : env) value == "-" ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        if (std::FILE* f = std::fopen(output.c_str(), "w")) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit code within `seconds`; -1 after a signal, -2 when it had to be killed.
    int Wait(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(50ms);
        }
        Stop();
        return -2;
    }
    bool Running() {
        return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0;
    }
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 40 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
        if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool HasLine(const std::string& path, const std::string& wanted) {
    for (const std::string& line : ReadLines(path))
        if (line == wanted) return true;
    return false;
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

// A shell command's standard output.
std::string Output(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

// Types a key into whatever has the X keyboard (the pointer's window, with no window manager).
void Key(const std::string& display, const char* key) {
    std::system(("DISPLAY=" + display + " xdotool key " + key).c_str());
}

struct TempDir {
    std::string path = TempPath("desktop");
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// weston's x11 backend in an Xvfb window of its own, with the pixman renderer, its own runtime folder and
// socket, and the desktop shell (which gives new windows the keyboard).
TEST(UnderWeston, TheDialogsOkPlayF1AndEscapeOnTheWaylandDriver) {
    if (!Installed("weston") || !Installed("xdotool")) GTEST_SKIP() << "weston or xdotool is not installed";
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    XServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    TempDir dir;
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all);
    const std::string socket = "lumaris-test-" + std::to_string(getpid());
    Process weston({"weston", "--backend=x11-backend.so", "--use-pixman", "--socket=" + socket, "--width=1000",
                    "--height=760"},
                   {{"DISPLAY", server.Display()}, {"XDG_RUNTIME_DIR", dir.path}, {"WAYLAND_DISPLAY", "-"}},
                   dir.path + "/weston.log");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir.path + "/" + socket); }, 20)) << "weston did not start";
    std::this_thread::sleep_for(1s);   // the shell's panel and background come up

    const std::string log = dir.path + "/run.log";
    Process program({bin, "--windowed", "--start", "30", "--log", log},
                    {{"DISPLAY", "-"}, {"XDG_RUNTIME_DIR", dir.path}, {"WAYLAND_DISPLAY", socket},
                     {"SDL_VIDEODRIVER", "wayland"}},
                    dir.path + "/program.txt");
    // The setup dialog comes before anything is logged; OK by key.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(program.Running()) << "the program ended at the dialog";
    Key(server.Display(), "Return");
    ASSERT_TRUE(WaitFor([&] { return HasLine(log, "-- Loading tick: 35"); }, 60)) << "the demo did not load";
    std::this_thread::sleep_for(2s);   // a few seconds of play
    ASSERT_TRUE(program.Running()) << "the program ended while playing";
    Key(server.Display(), "F1");
    ASSERT_TRUE(WaitFor([&] { return HasLine(log, "-- Loading tick: 67"); }, 60)) << "F1 did not rebuild the demo";
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(program.Running()) << "the program ended after F1";
    Key(server.Display(), "Escape");
    EXPECT_EQ(program.Wait(30), 0) << Output("cat " + dir.path + "/program.txt");
    const std::vector<std::string> lines = ReadLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(InOrder(lines, {"Selected display mode: width:  800 height: 600 hz: 60", "Going to fullscreen...",
                                "Done!", "WinMain end... Good bye!"}));
    EXPECT_EQ(lines.back(), "WinMain end... Good bye!");
}

// The window manager's close on the setup dialog is Cancel: the program ends at once, with no window made.
TEST(UnderWindowManager, ClosingTheSetupDialogEndsTheRunWithNothingPlayed) {
    if (!Installed("openbox") || !Installed("wmctrl")) GTEST_SKIP() << "openbox or wmctrl is not installed";
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    XServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    TempDir dir;
    const std::string wm = "DISPLAY=" + server.Display() + " wmctrl";
    Process openbox({"openbox"}, {{"DISPLAY", server.Display()}});
    ASSERT_TRUE(WaitFor([&] { return std::system((wm + " -m >/dev/null 2>&1").c_str()) == 0; }, 20))
        << "openbox did not start";

    const std::string log = dir.path + "/run.log";
    Process program({bin, "--windowed", "--log", log}, {{"DISPLAY", server.Display()}, {"SDL_VIDEODRIVER", "-"}});
    ASSERT_TRUE(WaitFor([&] { return Output(wm + " -l").find("#quorvex") != std::string::npos; }, 30))
        << "no setup dialog";
    std::this_thread::sleep_for(500ms);
    std::system((wm + " -c '#quorvex'").c_str());
    EXPECT_EQ(program.Wait(20), 0);
    for (const std::string& line : ReadLines(log)) {
        EXPECT_EQ(line.rfind("Selected display mode", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("- Creating window", 0), std::string::npos) << line;
    }
}

// A display named but not there, a compositor that is not running, or one without a seat (weston's
// headless backend, where SDL 2.26's wayland driver crashes while starting): one sentence says why no window
// can be opened, then the program's own error, and the run ends with exit code 1.
TEST(NoVideo, WithoutADisplayToOpenWindowsOnTheProgramSaysWhyAndEndsWith1) {
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    TempDir dir;
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all);
    const std::string socket = "lumaris-seatless-" + std::to_string(getpid());
    std::unique_ptr<Process> weston;
    if (Installed("weston")) {
        weston = std::make_unique<Process>(
            std::vector<std::string>{"weston", "--backend=headless-backend.so", "--socket=" + socket},
            std::vector<std::pair<std::string, std::string>>{{"XDG_RUNTIME_DIR", dir.path}, {"WAYLAND_DISPLAY", "-"}});
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir.path + "/" + socket); }, 20)) << "weston did not start";
    }
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        std::string said;
    };
    std::vector<Case> cases = {
        {"no compositor",
         {{"DISPLAY", "-"}, {"WAYLAND_DISPLAY", "lumaris-none"}, {"SDL_VIDEODRIVER", "wayland"}},
         "lumaris: no window can be opened: SDL's video did not start (wayland not available; DISPLAY unset, "
         "WAYLAND_DISPLAY=lumaris-none)"},
        {"no X server", {{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", "-"}, {"SDL_VIDEODRIVER", "-"}},
         "lumaris: no window can be opened: the display did not answer (x11 not available; DISPLAY=:987, "
         "WAYLAND_DISPLAY unset)"},
    };
    if (weston)
        cases.push_back({"no seat", {{"DISPLAY", "-"}, {"WAYLAND_DISPLAY", socket}, {"SDL_VIDEODRIVER", "wayland"}},
                         "lumaris: no window can be opened: the Wayland compositor has no seat (no keyboard, no "
                         "pointer), which SDL's video needs (DISPLAY unset, WAYLAND_DISPLAY=" + socket + ")"});
    for (Case& c : cases) {
        c.env.emplace_back("XDG_RUNTIME_DIR", dir.path);
        const std::string err = dir.path + "/stderr.txt";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{bin}, std::vector<std::string>{bin, "--windowed", "--mode", "320x240", "--until", "1"}}) {
            Process program(args, c.env, err);
            EXPECT_EQ(program.Wait(30), 1) << c.name << " " << args.size();
            const std::vector<std::string> lines = ReadLines(err);
            EXPECT_TRUE(InOrder(lines, {c.said, "CRITICAL ERROR: Could not create the IDirect3D9 object!"}))
                << c.name << ":\n" << Output("cat " + err);
        }
    }
    if (!weston) GTEST_SKIP() << "weston is not installed: the compositor without a seat was not tried";
}

// Where the windowed render window goes on a screen with no window manager (the usable area is the screen).
struct PlaceCase {
    const char* screen;
    const char* mode;
    int x, y;
    bool larger;   // the log says the window is larger than the usable area
};

class WindowPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(WindowPlacement, TheRenderWindowSitsAt230WhereItFitsElseCentredOnTheScreen) {
    const PlaceCase& c = GetParam();
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    XServer server(c.screen);
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    XScreen screen(server.Display());
    ASSERT_TRUE(screen.Connected());
    TempDir dir;
    const std::string log = dir.path + "/run.log";
    Process program({bin, "--windowed", "--mode", c.mode, "--log", log},
                    {{"DISPLAY", server.Display()}, {"SDL_VIDEODRIVER", "-"}});
    const unsigned long window = screen.WaitForWindow([](const std::string& n) { return n.rfind("Time ", 0) == 0; }, 30);
    ASSERT_NE(window, 0u) << "no render window";
    int x = -1, y = -1, w = 0, h = 0;
    ASSERT_TRUE(screen.Geometry(window, &x, &y, &w, &h));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    program.Stop();
    bool said = false;
    for (const std::string& line : ReadLines(log)) said |= line.rfind("- The window is larger than the screen's usable area of ", 0) == 0;
    EXPECT_EQ(said, c.larger);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlacement,
                         ::testing::Values(PlaceCase{"1280x1024", "640x480", 230, 230, false},
                                           PlaceCase{"1024x768", "800x600", 112, 84, false},
                                           PlaceCase{"1024x768", "1100x700", 0, 34, true}),
                         [](const ::testing::TestParamInfo<PlaceCase>& i) {
                             std::string name = std::string("Mode") + i.param.mode + "OnScreen" + i.param.screen;
                             std::replace(name.begin(), name.end(), 'x', '_');
                             return name;
                         });

// With --tools, where the control panel and the log window go beside the windowed render window. With no
// window manager no window has a title bar: the strip of kTitleBar pixels above each client area stands for it.
struct ToolsCase {
    const char* screen;
    const char* mode;
    bool beside;   // room for both: no window over another; else at least the render window's title bar free
};

class ToolWindowPlacement : public ::testing::TestWithParam<ToolsCase> {};

TEST_P(ToolWindowPlacement, TheToolWindowsGoBesideTheRenderWindowAndNeverOverItsTitleBar) {
    constexpr int kTitleBar = 20;
    const ToolsCase& c = GetParam();
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    XServer server(c.screen);
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    XScreen screen(server.Display());
    ASSERT_TRUE(screen.Connected());
    TempDir dir;
    Process program({bin, "--windowed", "--tools", "--mode", c.mode, "--log", dir.path + "/run.log"},
                    {{"DISPLAY", server.Display()}, {"SDL_VIDEODRIVER", "-"}});
    struct Box {
        const char* name;
        int x = 0, y = 0, w = 0, h = 0;
        bool Covers(int x0, int y0, int x1, int y1) const {   // with its title bar
            return x < x1 && x0 < x + w && y - kTitleBar < y1 && y0 < y + h;
        }
    };
    Box boxes[] = {{"Time "}, {"Demo Control"}, {"Demo Log"}};
    unsigned long windows[3] = {};
    // The tool windows come after the render window has gone to its place.
    for (int i : {1, 2, 0}) {
        windows[i] = screen.WaitForWindow([&](const std::string& n) { return n.rfind(boxes[i].name, 0) == 0; }, 30);
        ASSERT_NE(windows[i], 0u) << "no window " << boxes[i].name;
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(screen.Geometry(windows[i], &boxes[i].x, &boxes[i].y, &boxes[i].w, &boxes[i].h));
    program.Stop();
    const Box& render = boxes[0];
    for (const Box* tool : {&boxes[1], &boxes[2]}) {
        EXPECT_FALSE(tool->Covers(render.x, render.y - kTitleBar, render.x + render.w, render.y))
            << tool->name << " at " << tool->x << "," << tool->y << " covers the title bar";
        if (!c.beside) continue;
        for (const Box& other : boxes) {
            if (&other == tool) continue;
            EXPECT_FALSE(tool->Covers(other.x, other.y - kTitleBar, other.x + other.w, other.y + other.h))
                << tool->name << " at " << tool->x << "," << tool->y << " over " << other.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ToolWindowPlacement,
                         ::testing::Values(ToolsCase{"1920x1080", "640x480", true},
                                           ToolsCase{"1280x1024", "640x480", false},
                                           ToolsCase{"1024x768", "800x600", false}),
                         [](const ::testing::TestParamInfo<ToolsCase>& i) {
                             std::string name = std::string("Mode") + i.param.mode + "OnScreen" + i.param.screen;
                             std::replace(name.begin(), name.end(), 'x', '_');
                             return name;
                         });

}  // namespace

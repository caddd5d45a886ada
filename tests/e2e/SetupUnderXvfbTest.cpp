// On a real X server (Xvfb): the setup dialog is drawn, Enter presses OK, the render window opens with the
// device presenting into it, and Escape ends the run with the log's good-bye line. The program side runs in
// a child process: log window, setup dialog, render window and device, and a frame loop that clears and
// presents, as the entry does before the demo exists. The last test runs the program itself.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
#include "app/DemoWindow.h"
#include "app/Options.h"
#include "app/SetupDialog.h"
#include "app/WinMain.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "render/D3DX.h"

namespace {

constexpr D3DCOLOR kClear = 0xFF3060A0;

// `fullscreen` is the box's state as the command line would set it; the mode is one the adapter does not
// list, so the dialog adds it and preselects it.
[[noreturn]] void RunProgram(const std::string& logPath, bool fullscreen) {
    unsetenv("SDL_VIDEODRIVER");   // the test runner asks for the offscreen driver; here the X server is wanted
    g_Options.obFullscreen = fullscreen;
    g_Options.iModeWidth = 800;
    g_Options.iModeHeight = 600;
    try {
        g_Log = CLog(nullptr, logPath.c_str());
        if (!g_Log.CreateLogWindow(false)) _exit(3);
        CSetupDialog(nullptr).Show();
        auto* pWindow = new CDemoWindow(nullptr, g_SelectedMode);
        if (!pWindow->IniWindow(g_bFullscreen) || !pWindow->InitDevice()) _exit(4);
        SetDemoWindow(pWindow);
        MSG msg{};
        while (g_bRunning) {
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            g_bReload = false;
            BeginFrame(kClear);
            EndFrame();
            GetDemoWindow()->SetTitle("Time 0.00, Fps: -1.00");
            Sleep(5);
        }
        g_Log.Append("WinMain end... Good bye!").EndLine(g_cEndLine);
    } catch (CErrorException* e) {
        std::fprintf(stderr, "CRITICAL ERROR: %s\n", e->GetText().c_str());
        _exit(5);
    }
    _exit(0);
}

// Mean absolute difference of the pixels in a rectangle from its first pixel: 0 for a blank area.
double Variation(const host::gfx::Image& image, UINT x0, UINT y0, UINT w, UINT h) {
    const D3DCOLOR ref = image.At(x0, y0);
    double sum = 0;
    for (UINT y = y0; y < y0 + h; ++y)
        for (UINT x = x0; x < x0 + w; ++x)
            for (int shift : {0, 8, 16}) sum += std::abs(static_cast<int>((image.At(x, y) >> shift) & 0xFF) - static_cast<int>((ref >> shift) & 0xFF));
    return sum / (w * h);
}

// Ends the program's process if the test leaves early.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

int WaitForExit(pid_t child, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -2;
}

bool IsRenderWindow(const std::string& name) { return name.rfind("Time ", 0) == 0; }

std::vector<std::string> ReadLog(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(path.c_str());
    return lines;
}

// An X server, a client of it and the program started on it.
class UnderXvfb : public ::testing::Test {
protected:
    XServer server;
    std::unique_ptr<XScreen> screen;
    std::string log = TempPath("xvfb.log");
    ChildGuard child{-1};

    // Connects to the server and runs `program` in a child process that talks to it; `program` never returns.
    void Launch(const std::function<void()>& program) {
        ASSERT_TRUE(server.Running()) << "Xvfb did not start";
        screen = std::make_unique<XScreen>(server.Display());
        ASSERT_TRUE(screen->Connected());
        std::remove(log.c_str());
        child.pid = fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            setenv("DISPLAY", server.Display().c_str(), 1);
            program();
            _exit(127);
        }
    }
    void Start(bool fullscreen) {
        Launch([&] { RunProgram(log, fullscreen); });
    }
    // The setup dialog drawn, a screenshot of it saved, then Enter: its window and its picture.
    void PressOkOnTheDrawnDialog(const char* png) {
        const unsigned long dialog = screen->WaitForWindow([](const std::string& n) { return n == "#quorvex"; }, 30);
        ASSERT_NE(dialog, 0u) << "no setup dialog";
        host::gfx::Image shot;
        double banner = 0, controls = 0;
        for (int i = 0; i < 100 && (banner < 10 || controls < 1); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(screen->Grab(dialog, &shot));
            ASSERT_EQ(shot.width, 351u);
            ASSERT_EQ(shot.height, 141u);
            banner = Variation(shot, 0, 0, 350, 112);
            controls = Variation(shot, 0, 114, 351, 20);
        }
        EXPECT_GT(banner, 10.0) << "the banner is drawn";
        EXPECT_GT(controls, 1.0) << "the list, box and buttons are drawn";
        EXPECT_TRUE(host::gfx::SavePng(shot, png));
        screen->PressKey(dialog, "Return");
    }
    // Waits until the window shows the device's clear colour at `x`, `y`; returns its picture.
    host::gfx::Image WaitForFrame(unsigned long window, UINT x, UINT y) {
        host::gfx::Image frame;
        for (int i = 0; i < 50; ++i) {
            if (screen->Grab(window, &frame) && x < frame.width && y < frame.height &&
                (frame.At(x, y) & 0xFFFFFF) == (kClear & 0xFFFFFF))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return frame;
    }
    void EscapeEndsTheRun(unsigned long window) {
        screen->PressKey(window, "Escape");
        EXPECT_EQ(WaitForExit(child.pid, 30), 0);
        child.pid = -1;
    }
};

TEST_F(UnderXvfb, SetupDialogIsDrawnOkOpensTheFullScreenWindowAndEscapeEndsTheRun) {
    Start(true);
    PressOkOnTheDrawnDialog("e2e-setup-dialog.png");
    const unsigned long demo = screen->WaitForWindow(IsRenderWindow, 30);
    ASSERT_NE(demo, 0u) << "no render window";
    // With no window manager the desktop full screen leaves the window at the mode's size: check the middle.
    const host::gfx::Image frame = WaitForFrame(demo, 400, 300);
    ASSERT_GE(frame.width, 800u);
    ASSERT_GE(frame.height, 600u);
    EXPECT_EQ(frame.At(400, 300) & 0xFFFFFF, kClear & 0xFFFFFF);
    EXPECT_TRUE(host::gfx::SavePng(frame, "e2e-render-window.png"));
    EscapeEndsTheRun(demo);

    const std::vector<std::string> lines = ReadLog(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Selected display mode: width:  800 height: 600 hz: 0");
    EXPECT_TRUE(InOrder(lines, {"Start: CDemoWindow::IniWindow()", "- Creating window with w: 800 h: 600",
                                "End: CDemoWindow::IniWindow()", "Start: CD3DX::Init", "- Device created!",
                                "End: CD3DX::Init"}));
    EXPECT_EQ(lines.back(), "WinMain end... Good bye!");
}

TEST_F(UnderXvfb, WindowedRunSitsAt230AndF1SwitchesToFullScreen) {
    Start(false);
    PressOkOnTheDrawnDialog("e2e-setup-dialog-windowed.png");
    const unsigned long windowed = screen->WaitForWindow(IsRenderWindow, 30);
    ASSERT_NE(windowed, 0u) << "no render window";
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(screen->Geometry(windowed, &x, &y, &w, &h));
    EXPECT_EQ(x, 230);
    EXPECT_EQ(y, 230);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(WaitForFrame(windowed, 400, 300).At(400, 300) & 0xFFFFFF, kClear & 0xFFFFFF);

    screen->PressKey(windowed, "F1");
    // A new window: the old one is destroyed and a borderless one made in its place.
    unsigned long full = 0;
    for (int i = 0; i < 100 && !full; ++i) {
        const unsigned long found = screen->WaitForWindow(IsRenderWindow, 1);
        if (found && found != windowed) full = found;
    }
    ASSERT_NE(full, 0u) << "no new render window after F1";
    EXPECT_EQ(WaitForFrame(full, 400, 300).At(400, 300) & 0xFFFFFF, kClear & 0xFFFFFF);
    EscapeEndsTheRun(full);

    const std::vector<std::string> lines = ReadLog(log);
    EXPECT_TRUE(InOrder(lines, {"End: CD3DX::Init", "Going to fullscreen...", "Start: CDemoWindow::IniWindow()",
                                "Start: CD3DX::Init", "- Device created!", "Done!", "WinMain end... Good bye!"}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "WinMain end... Good bye!");
}

// The program itself on the X server: the production drawn into its window, F1 rebuilding window, device and
// demo (the old scenes released), and Escape ending the run.
TEST_F(UnderXvfb, TheProgramPlaysInItsWindowSurvivesF1AndEndsOnEscape) {
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    Launch([&] {
        unsetenv("SDL_VIDEODRIVER");   // the X server, not the test runner's offscreen driver
        execl(bin, bin, "--windowed", "--mode", "800x600", "--start", "30", "--log", log.c_str(), nullptr);
    });
    // A frame of the opening scene: far from one flat colour.
    const auto waitForPicture = [&](unsigned long window, const char* png) {
        host::gfx::Image frame;
        double variation = 0;
        for (int i = 0; i < 300 && variation < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (screen->Grab(window, &frame) && frame.width >= 800 && frame.height >= 600)
                variation = Variation(frame, 100, 100, 600, 400);
        }
        EXPECT_TRUE(host::gfx::SavePng(frame, png));
        return variation;
    };
    const unsigned long windowed = screen->WaitForWindow(IsRenderWindow, 60);
    ASSERT_NE(windowed, 0u) << "no render window";
    EXPECT_GT(waitForPicture(windowed, "e2e-program-windowed.png"), 10.0) << "the production is drawn";

    screen->PressKey(windowed, "F1");
    unsigned long full = 0;   // the rebuild loads the whole demo again: give it time
    for (int i = 0; i < 600 && !full; ++i) {
        const unsigned long found = screen->WaitForWindow(IsRenderWindow, 1);
        if (found && found != windowed) full = found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(full, 0u) << "no new render window after F1";
    // The rebuilt demo ticks the loading screen on from 36 (its scenes tick 32 times); the scene follows.
    bool rebuilt = false;
    for (int i = 0; i < 600 && !rebuilt; ++i) {
        std::ifstream in(log);
        for (std::string line; !rebuilt && std::getline(in, line);) rebuilt = line == "-- Loading tick: 67";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(rebuilt) << "the demo was not built again";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_GT(waitForPicture(full, "e2e-program-after-f1.png"), 10.0) << "the rebuilt demo is drawn";
    EscapeEndsTheRun(full);

    const std::vector<std::string> lines = ReadLog(log);
    EXPECT_TRUE(InOrder(lines, {"-- Loading tick: 35", "Going to fullscreen...", "Done!", "-- Loading tick: 67",
                                "WinMain end... Good bye!"}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "WinMain end... Good bye!");
}

}  // namespace

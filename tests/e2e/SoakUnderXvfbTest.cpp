// The program on an X server, rebuilt with F1: three times in the normal suite, twenty times in the soak run
// by tools/soak.sh (disabled in the normal suite: it takes half a minute or more). The first F1 re-creates
// window and device in full screen; every later one, already full screen, rebuilds demo, clock and music in
// the same window. The program must keep running and end with Escape; the resident memory after each
// rebuild is printed, and in the soak the last rebuild stays within 10 MB of the first.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "Run.h"
#include "XScreen.h"

namespace {

constexpr int kRebuilds = 20;
constexpr int kTicksAtStart = 35;   // start-up ticks the loading screen 35 times, the demo's scenes among them
constexpr int kTicksPerDemo = 32;   // a rebuilt demo ticks it on by its scenes' 32

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

bool IsRenderWindow(const std::string& name) { return name.rfind("Time ", 0) == 0; }

// Waits up to `seconds` for the log line "-- Loading tick: `tick`".
bool WaitForTick(const std::string& log, int tick, double seconds) {
    const std::string wanted = "-- Loading tick: " + std::to_string(tick);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line == wanted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The program windowed on its own X server, F1 pressed `presses` times, each press waiting for the rebuilt
// demo, then Escape. Prints the resident memory after each rebuild; a positive `allowedGrowthKb` bounds the
// last one's above the first one's.
void PressF1AndEscape(int presses, long allowedGrowthKb = 0) {
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_TRUE(bin);
    XServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    XScreen screen(server.Display());
    ASSERT_TRUE(screen.Connected());
    const std::string log = TempPath("f1-rebuilds.log");
    std::remove(log.c_str());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        execl(bin, bin, "--no-setup", "--windowed", "--mode", "800x600", "--log", log.c_str(), nullptr);
        _exit(127);
    }
    const unsigned long windowed = screen.WaitForWindow(IsRenderWindow, 60);
    const bool loaded = windowed && WaitForTick(log, kTicksAtStart, 60);
    unsigned long window = windowed;
    int rebuilds = 0;
    long firstKb = 0, lastKb = 0;
    for (; loaded && rebuilds < presses; ++rebuilds) {
        screen.PressKey(window, "F1");
        if (rebuilds == 0) {
            // The windowed window is destroyed and a full-screen one made in its place.
            unsigned long full = 0;
            for (int i = 0; i < 600 && !full; ++i) {
                const unsigned long found = screen.WaitForWindow(IsRenderWindow, 1);
                if (found && found != windowed) full = found;
                else std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!full) break;
            window = full;
        }
        if (!WaitForTick(log, kTicksAtStart + (rebuilds + 1) * kTicksPerDemo, 60)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long kb = ResidentKb(pid);
        (rebuilds == 0 ? firstKb : lastKb) = kb;
        std::printf("F1 rebuild %d: resident %ld kB\n", rebuilds + 1, kb);
    }
    if (rebuilds > 0)
        std::printf("F1 rebuilds: %d; resident after the first %ld kB, after the last %ld kB\n", rebuilds, firstKb,
                    lastKb);
    // Full screen already: the later rebuilds keep the window.
    const unsigned long shown = screen.WaitForWindow(IsRenderWindow, 5);
    screen.PressKey(window, "Escape");
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::ifstream in(log);
    int going = 0, done = 0;
    std::string tail, last;
    for (std::string line; std::getline(in, line);) {
        going += line == "Going to fullscreen...";
        done += line == "Done!";
        last = line;
        tail = tail.substr(tail.size() > 2000 ? tail.size() - 2000 : 0) + line + "\n";
    }
    std::remove(log.c_str());
    ASSERT_NE(windowed, 0u) << "no render window";
    ASSERT_TRUE(loaded) << "the demo did not load\n" << tail;
    EXPECT_EQ(rebuilds, presses) << tail;
    EXPECT_NE(window, windowed);
    EXPECT_EQ(shown, window);
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Escape ends the run with 0\n" << tail;
    EXPECT_EQ(going, 1) << tail;
    EXPECT_EQ(done, 1) << tail;
    EXPECT_EQ(last, "WinMain end... Good bye!") << tail;
    if (allowedGrowthKb > 0 && rebuilds == presses) {
        EXPECT_LE(lastKb - firstKb, allowedGrowthKb)
            << "resident after the first rebuild " << firstKb << " kB, after the last " << lastKb << " kB";
    }
}

// F1 windowed goes to full screen; F1 again, and once more, rebuilds the demo in that window; Escape still ends.
TEST(F1UnderXvfb, LaterF1sRebuildTheDemoInTheFullScreenWindowAndEscapeStillEnds) { PressF1AndEscape(3); }

TEST(SoakUnderXvfb, DISABLED_TwentyF1RebuildsKeepTheProgramRunning) { PressF1AndEscape(20, 10 * 1024); }

}  // namespace

// Soak, run by tools/soak.sh (disabled in the normal suite: it takes a minute or more): the program on an
// X server, rebuilt with F1 twenty times. It must keep running, end with Escape, and its resident memory
// after the last rebuild is printed beside the memory after the first.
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

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

bool IsRenderWindow(const std::string& name) { return name.rfind("Time ", 0) == 0; }

TEST(SoakUnderXvfb, DISABLED_TwentyF1RebuildsKeepTheProgramRunning) {
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_TRUE(bin);
    XServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    XScreen screen(server.Display());
    ASSERT_TRUE(screen.Connected());
    const std::string log = TempPath("soak-f1.log");
    std::remove(log.c_str());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        execl(bin, bin, "--no-setup", "--windowed", "--mode", "800x600", "--log", log.c_str(), nullptr);
        _exit(127);
    }
    unsigned long window = screen.WaitForWindow(IsRenderWindow, 60);
    ASSERT_NE(window, 0u) << "no render window";
    long firstKb = 0;
    int rebuilds = 0;
    for (; rebuilds < 20; ++rebuilds) {
        // A new window takes key events only once it is mapped and has drawn: give it time.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        screen.PressKey(window, "F1");
        // The old window may still be listed for a moment: wait for another one.
        unsigned long next = 0;
        for (int i = 0; i < 300 && !next; ++i) {
            const unsigned long found = screen.WaitForWindow(IsRenderWindow, 1);
            if (found && found != window) next = found;
            else std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!next) break;
        window = next;
        if (rebuilds == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            firstKb = ResidentKb(pid);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long lastKb = ResidentKb(pid);
    std::printf("F1 soak: %d rebuilds; resident after the first %ld kB, after the last %ld kB\n", rebuilds, firstKb,
                lastKb);
    screen.PressKey(window, "Escape");
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(rebuilds, 20);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(log);
    int going = 0;
    std::string tail;
    for (std::string line; std::getline(in, line);) {
        going += line == "Going to fullscreen...";
        tail = tail.substr(tail.size() > 2000 ? tail.size() - 2000 : 0) + line + "\n";
    }
    EXPECT_EQ(going, 20) << tail;
    std::remove(log.c_str());
}

}  // namespace

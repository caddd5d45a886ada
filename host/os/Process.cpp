// Process facts and signals: the process's age, Ctrl+C turned into a flag the frame loop polls (SDL's own
// handler would turn it into a quit message, which the loop ignores), how freed memory goes back to the
// system, and whether standard error is a terminal.
#include <malloc.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "host/os/Process.h"

namespace host::os {
namespace {
volatile std::sig_atomic_t g_interrupted = 0;

// The first signal asks for a clean end; a second one ends the process at once, should the end hang.
void OnInterrupt(int signal) {
    g_interrupted = 1;
    std::signal(signal, SIG_DFL);
}
}  // namespace

double SecondsSinceProcessStart() {
#ifdef __EMSCRIPTEN__
    // The page's clock starts when the browser began to load it: its age counts the download too.
    return emscripten_get_now() / 1000.0;
#else
    // Field 22 of /proc/self/stat: start time in clock ticks after boot. The command name (field 2) may
    // hold blanks, so counting starts after its closing parenthesis.
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {}
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9 - started;
#endif
}

void ReturnLargeBlocksWhenFreed() {
#ifdef __GLIBC__
    // glibc raises its mapping threshold to the size of each mapped block freed (up to 32 MB): after the
    // first teardown, texture-sized blocks come from the heap and stay resident until a trim, and nothing
    // trims what the renderer lets go of later. Setting the threshold keeps it where glibc starts.
    constexpr int kLargeBlock = 128 << 10;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    // That also fixes the trim threshold at 128 KiB, and a frame's passing blocks then shrink and grow the
    // heap's top many times a frame, each growth faulting its pages in afresh. The program's own frame makes
    // no block; the GL driver's does (llvmpipe takes 64 KiB blocks for the draws, on the thread that draws:
    // some 3 MB a frame in scenes one and four and 19 MB in scene two at 160x120). Without this, at 800x600 the
    // heap's top moves 6 to 25 times a frame and each frame faults 175 to 330 pages in again; with 4 MB it
    // stays put, for about 2 MB more resident at the peak. Teardowns trim everything anyway.
    constexpr int kHeapTopKept = 4 << 20;
    mallopt(M_TRIM_THRESHOLD, kHeapTopKept);
#endif
}

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);   // the terminal closed
    // A reader of stderr that went away (`2>&1 | head`) must not end the run: its lines are lost, that is all.
    std::signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() { return g_interrupted != 0; }

bool ErrorOutputIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace host::os

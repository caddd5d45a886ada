// The page's one thread shares its time with the browser: the program's loops are its own, unwound by
// ASYNCIFY where they poll or sleep. A poll after a presented frame waits for the browser's next frame
// (requestAnimationFrame): the browser shows the frame, delivers the input events the poll then reads, and
// paces the loop at the display's rate. A sleep is a turn too, one that lasts to the browser's next frame
// when a frame waits to be shown. A loop that neither presents nor sleeps still gives the browser a turn at
// each poll, so the page never freezes. Natively nothing waits.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <chrono>
#include <thread>
#endif

#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::win {
namespace {

std::uint64_t g_presents = 0;      // frames the device presented
bool g_turnSincePoll = false;      // a sleep gave the browser its turn since the last poll
std::int64_t g_givenNs = 0;

#ifdef __EMSCRIPTEN__
std::uint64_t g_presentsSeen = 0;  // g_presents when the browser last had its turn

// BrowserTurn.js: sleeps until the browser's next frame, resumed as a user callback so that an exit met
// on the way ends the run quietly, as after emscripten_sleep.
extern "C" void lumaris_wait_for_browser_frame();
void WaitForBrowserFrame() { lumaris_wait_for_browser_frame(); }

// Runs `wait` as the browser's turn and counts its time.
template <typename Wait>
void GiveTurn(Wait wait) {
    const double t0 = emscripten_get_now();
    wait();
    g_givenNs += static_cast<std::int64_t>((emscripten_get_now() - t0) * 1e6);
    g_presentsSeen = g_presents;
}
#endif

}  // namespace

void FramePresented() { ++g_presents; }

std::int64_t TimeGivenToBrowserNs() { return g_givenNs; }

void GiveBrowserTurnAtPoll() {
#ifdef __EMSCRIPTEN__
    if (g_presents != g_presentsSeen)
        GiveTurn([] { WaitForBrowserFrame(); });
    else if (!g_turnSincePoll)
        GiveTurn([] { emscripten_sleep(0); });
#endif
    g_turnSincePoll = false;
}

void SleepGivingBrowserTurn(unsigned milliseconds) {
#ifdef __EMSCRIPTEN__
    // With a frame presented since the browser's last turn, the sleep lasts until the browser's next frame
    // at least, so a loop that presents and sleeps (a modal dialog's) draws once per frame shown.
    GiveTurn([milliseconds] {
        const double end = emscripten_get_now() + milliseconds;
        if (g_presents != g_presentsSeen) WaitForBrowserFrame();
        const double left = end - emscripten_get_now();
        if (left > 0) emscripten_sleep(static_cast<unsigned>(left + 0.5));
    });
    g_turnSincePoll = true;
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

}  // namespace platform::win

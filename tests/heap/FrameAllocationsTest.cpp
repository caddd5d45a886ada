// A pass of the frame loop while a scene plays (no loading, no reload, no tools) makes no heap block on
// the main thread: the real loop runs in its own process, headless, and each block the main thread makes
// is counted in the pass it was made in. A block that appears prints the call stack that made it.
// The shared libraries' own blocks are counted and shown, not judged: the GL driver's for the draws it is
// given (llvmpipe: some 120 to 520 a pass), and SDL's copy of the window title, which shows the demo time
// and so changes every pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "app/Options.h"
#include "app/WinMain.h"
#include "platform/gfx/GlDebug.h"
#include "platform/win/Platform.h"

namespace {

constexpr int kWarmUpPasses = 5;   // the first draws of a scene settle its caches and programs
constexpr int kCountedPasses = 10;
constexpr int kFps = 10;

// Runs the program from fStart for the warm-up and the counted passes, as `lumaris --headless` would, and
// exits 0 when no counted pass made a block of the program's, else 1; each pass's counts go to stderr.
[[noreturn]] void PlayAndCount(float fStart) {
    const float fUntil = fStart + static_cast<float>(kWarmUpPasses + kCountedPasses + 2) / kFps;
    std::vector<std::string> args = {"lumaris", "--headless", "--mode", "160x120", "--fixed-fps", std::to_string(kFps),
                                     "--start", std::to_string(fStart), "--until", std::to_string(fUntil)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    if (ParseCommandLine(static_cast<int>(argv.size()), argv.data()) != -1) std::_Exit(2);
    // As the program's entry goes on from here.
    platform::win::SetHeadless(g_Options.bHeadless);
    if (g_Options.bGlDebug) platform::gfx::EnableGlDebug();
    platform::win::SetFixedStep(1'000'000'000LL / g_Options.iFixedFps);
    const int iFirstPass = 2 + kWarmUpPasses;   // the loop's first pass is number 2
    heaptest::ArmOnThisThread(iFirstPass);
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, 0);
    heaptest::Disarm();
    if (code != 0) std::_Exit(3);
    // The last pass also holds the shutdown.
    const int iEndPass = g_iFrameCount;
    if (iEndPass - iFirstPass < kCountedPasses || iEndPass >= heaptest::kMaxPasses) std::_Exit(4);
    int iOwn = 0;
    for (int i = iFirstPass; i < iFirstPass + kCountedPasses; ++i) {
        const heaptest::CFrameCounts& c = heaptest::CountsOfPass(i);
        std::fprintf(stderr, "pass %d: %d new, %d malloc by the program, %d by shared libraries\n", i, c.iNew,
                     c.iOwnMalloc, c.iLibraryMalloc);
        iOwn += c.iNew + c.iOwnMalloc;
    }
    std::_Exit(iOwn == 0 ? 0 : 1);
}

TEST(FrameAllocations, APassOfAPlayingSceneMakesNoHeapBlock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* szScene;
        float fStart;
    } cases[] = {{"scene one", 30.0f}, {"scene two", 100.0f}, {"scene four", 150.0f}};
    for (const auto& c : cases) EXPECT_EXIT(PlayAndCount(c.fStart), ::testing::ExitedWithCode(0), "") << c.szScene;
}

}  // namespace

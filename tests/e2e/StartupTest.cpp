// The program as a whole, headless: start-up lines, exit codes, the end of the log.
#include <gtest/gtest.h>

#include "Run.h"

namespace {

TEST(Program, HeadlessRunUntilOneSecondEndsCleanlyWithTheStartupLinesInOrder) {
    // One second at a fixed 20 frames per second is about 20 frames, so the run is short and ends
    // by itself.
    const RunResult r = RunLumaris("--headless --fixed-fps 20 --until 1");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(InOrder(r.logLines, {"Start: CTimer::InitTimer", "End: CTimer::InitTimer", "WinMain end... Good bye!"}));
    // back() on an empty vector is undefined, so an empty log has to stop the test here.
    ASSERT_FALSE(r.logLines.empty());
    EXPECT_EQ(r.logLines.back(), "WinMain end... Good bye!");
}

TEST(Program, BadOptionsExitWithTwo) {
    // One command line per case: an unknown option, a malformed size, a malformed shot and two
    // options that contradict each other.
    for (const char* args : {"--no-such-option", "--mode 800by600", "--shot nonsense", "--windowed --fullscreen"})
        EXPECT_EQ(RunLumaris(args).exitCode, 2) << args;
}

TEST(Program, HelpExitsWithZero) { EXPECT_EQ(RunLumaris("--help").exitCode, 0); }

}  // namespace

namespace {

TEST(Program, CriticalErrorShowsItsTextAndExitsWithOne) {
    const RunResult r = RunLumaris("--headless --until 1 --script /nonexistent/demo.xml");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("CRITICAL ERROR: Could not load the xmlscript-file: /nonexistent/demo.xml"),
              std::string::npos)
        << r.stderrText;
    // The timer's lines place the failure after start-up had begun, unlike a rejected option,
    // which exits with 2.
    EXPECT_TRUE(InOrder(r.logLines, {"Start: CTimer::InitTimer", "End: CTimer::InitTimer"}));
}

}  // namespace

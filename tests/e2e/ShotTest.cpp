// --shot as a user meets it: each still taken is said on stderr, a still the run would never reach is a bad
// option, and a run without a window whose only outputs are stills ends after the last one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Run.h"
#include "support/MediaFiles.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Shots, EachShotSaysItWasSavedAndARunOfShotsOnlyEndsAfterTheLast) {
    testmedia::TempDir dir;
    const std::string a = dir / "a.png", b = dir / "b.png";
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        std::vector<std::string> stderrLines;   // all of them, in order
        std::vector<std::string> files;         // there afterwards
        bool goodBye;                           // the frame loop ended (the production's end exits inside a frame)
    };
    const Case cases[] = {
        {"two shots", "--until 2 --shot 1.5:" + b + " --shot 1:" + a, 0,
         {"lumaris: saved " + a + " (demo time 1.000 s)", "lumaris: saved " + b + " (demo time 1.500 s)"}, {a, b}, true},
        {"a shot at --until", "--until 1 --shot 1:" + a, 0, {"lumaris: saved " + a + " (demo time 1.000 s)"}, {a}, true},
        // Without --until, the stills are all the run is for: it ends after the last, not at the production's end.
        {"shots only", "--shot 0.5:" + a + " --shot 1:" + b, 0,
         {"lumaris: saved " + a + " (demo time 0.500 s)", "lumaris: saved " + b + " (demo time 1.000 s)"}, {a, b}, true},
        // A held run draws its start again and again: a shot there is its one still.
        {"a held run's shot", "--start 30 --hold --shot 30:" + a, 0, {"lumaris: saved " + a + " (demo time 30.000 s)"}, {a},
         true},
        {"a shot after the held moment", "--start 30 --hold --shot 30.5:" + b, 2,
         {"--shot: 30.5:" + b + " lies after the moment --hold keeps, 30 s", "Run with --help for more information."}, {},
         false},
        {"a shot after --until", "--until 1 --shot 2:" + b, 2,
         {"--shot: 2:" + b + " lies after --until 1: the run ends before it", "Run with --help for more information."}, {},
         false},
    };
    for (const Case& c : cases) {
        for (const std::string& f : {a, b}) std::filesystem::remove(f);
        const RunResult r = RunLumaris("--headless --mode 160x120 --fixed-fps 10 " + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.stderrText;
        EXPECT_EQ(Lines(r.stderrText), c.stderrLines) << c.name;
        for (const std::string& f : {a, b})
            EXPECT_EQ(std::filesystem::exists(f), std::find(c.files.begin(), c.files.end(), f) != c.files.end())
                << c.name << ": " << f;
        EXPECT_EQ(InOrder(r.logLines, {"WinMain end... Good bye!"}), c.goodBye) << c.name;
        for (const std::string& f : {a, b}) EXPECT_FALSE(std::filesystem::exists(f + ".part")) << c.name;
    }
}

// The program holds the moment once its first frame is drawn, and says so.
TEST(Shots, AHeldRunSaysWhichMomentItHolds) {
    testmedia::TempDir dir;
    const RunResult r = RunLumaris("--headless --mode 160x120 --fixed-fps 10 --start 12 --hold --shot 12:" + (dir / "a.png"));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(InOrder(r.logLines, {"Holding the demo time at 12.00", "WinMain end... Good bye!"}));
}

}  // namespace

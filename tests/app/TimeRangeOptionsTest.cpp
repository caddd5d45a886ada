// --start and --until on the command line: a start inside the production (from 0 up to its end, as the
// script the run reads says) and an end after the start, else a bad option with its reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "support/MediaFiles.h"

namespace {

struct Outcome {
    int code;
    std::string firstLine;   // of stderr
};

Outcome Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "lumaris");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    g_Options = COptions{};
    ::testing::internal::CaptureStderr();
    const int code = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    const std::string err = ::testing::internal::GetCapturedStderr();
    return {code, err.substr(0, err.find('\n'))};
}

TEST(TimeRangeOptions, AStartOutsideTheProductionOrAnEndNotAfterTheStartIsABadOption) {
    testmedia::TempDir dir;
    const std::string shorter = dir / "shorter.xml";
    std::ofstream(shorter) << R"(<DEMO><FLOAT id="Scene1_EndTime" value="20"/><FLOAT id="Scene2_EndTime" value="40"/>)"
                           << R"(<FLOAT id="Scene5_Start" value="60"/></DEMO>)";
    struct Case {
        std::vector<std::string> args;
        int code;               // -1: the run goes on
        std::string firstLine;  // of stderr; empty when the run goes on
    };
    const Case cases[] = {
        {{"--start", "0"}, -1, ""},
        {{"--start", "184.9"}, -1, ""},
        {{"--start", "185"}, 2, "--start: 185 s is at or after the production's end, 185 s"},
        {{"--start", "500"}, 2, "--start: 500 s is at or after the production's end, 185 s"},
        {{"--start", "-5"}, 2, "--start: -5 s is before the production's start, 0 s"},
        {{"--start", "-0.001"}, 2, "--start: -0.001 s is before the production's start, 0 s"},
        {{"--until", "0.1"}, -1, ""},
        {{"--until", "0"}, 2, "--until: 0 s is not after the start, 0 s"},
        {{"--until", "-1"}, 2, "--until: -1 s is not after the start, 0 s"},
        {{"--start", "10", "--until", "5"}, 2, "--until: 5 s is not after the start, 10 s"},
        {{"--start", "10", "--until", "10"}, 2, "--until: 10 s is not after the start, 10 s"},
        {{"--until", "500"}, -1, ""},   // the production ends first
        {{"--benchmark", "--start", "184", "--until", "190"}, -1, ""},
        {{"--capture", "a.mkv", "--start", "190"}, 2, "--start: 190 s is at or after the production's end, 185 s"},
        {{"--capture", "a.mkv", "--start", "12", "--until", "11"}, 2, "--until: 11 s is not after the start, 12 s"},
        // After the start, but before the next frame of the capture's grid.
        {{"--capture", "a.mkv", "--fps", "25", "--start", "10.01", "--until", "10.03"}, 2,
         "--until: no frame of the capture lies before it"},
        // A composer's script says where its production ends.
        {{"--script", shorter, "--start", "59.5"}, -1, ""},
        {{"--script", shorter, "--start", "60"}, 2, "--start: 60 s is at or after the production's end, 60 s"},
        // A script that cannot be read is the run's to report, with its own message.
        {{"--script", dir / "none.xml", "--start", "100"}, -1, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const Outcome o = Parse(c.args);
        EXPECT_EQ(o.code, c.code) << line;
        EXPECT_EQ(o.firstLine, c.firstLine) << line;
    }
    EXPECT_EQ(Parse({"--start", "10", "--until", "12.5"}).code, -1);
    EXPECT_FLOAT_EQ(g_Options.ofStart.value_or(-1.0f), 10.0f);
    EXPECT_FLOAT_EQ(g_Options.ofUntil.value_or(-1.0f), 12.5f);
    g_Options = COptions{};
}

}  // namespace

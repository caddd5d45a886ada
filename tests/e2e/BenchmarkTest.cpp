// The frame-time benchmark run as a whole: its JSON line parses and accounts for every frame of the range,
// scene by scene, however the run ends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Run.h"

namespace {

// The last line of the program's output, parsed.
nlohmann::json LastJsonLine(const std::string& text) {
    std::string last;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) last = text.substr(at, end - at);
    }
    return nlohmann::json::parse(last);   // throws on anything but one JSON value
}

std::vector<std::string> SceneNames(const nlohmann::json& report) {
    std::vector<std::string> names;
    for (const auto& s : report.at("scenes")) names.push_back(s.at("scene").get<std::string>());
    return names;
}

struct BenchmarkCase {
    const char* name;
    const char* range;
    std::vector<std::string> scenes;
    std::vector<int> frames;   // per scene, at 20 frames per second
};

void PrintTo(const BenchmarkCase& c, std::ostream* os) { *os << c.name; }

class Benchmark : public ::testing::TestWithParam<BenchmarkCase> {};

TEST_P(Benchmark, TheJsonLineHoldsEveryFrameOfTheRangeUnderItsScene) {
    const RunResult r = RunLumaris(std::string("--benchmark --mode 320x240 --fps 20 ") + GetParam().range);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    nlohmann::json report;
    ASSERT_NO_THROW(report = LastJsonLine(r.stdoutText)) << r.stdoutText;
    EXPECT_EQ(report.at("width"), 320);
    EXPECT_EQ(report.at("height"), 240);
    EXPECT_EQ(report.at("step_fps"), 20);
    EXPECT_GT(report.at("startup_s").get<double>(), 0.0);
    EXPECT_LT(report.at("startup_s").get<double>(), 120.0);
    ASSERT_EQ(SceneNames(report), GetParam().scenes);
    int total = 0;
    for (std::size_t i = 0; i < GetParam().frames.size(); ++i) {
        const auto& s = report.at("scenes")[i];
        EXPECT_EQ(s.at("frames"), GetParam().frames[i]) << s.at("scene");
        total += s.at("frames").get<int>();
        const double mean = s.at("mean_ms"), median = s.at("median_ms"), p99 = s.at("p99_ms"), fps = s.at("fps");
        EXPECT_GT(median, 0.0);
        EXPECT_GE(p99, median);
        EXPECT_NEAR(fps, 1000.0 / mean, 0.01 * fps);
    }
    EXPECT_EQ(report.at("all").at("frames"), total);
    // Each scene's stages, from its profiled frames: every stage named, the scene passes and the glow drawn.
    for (const auto& s : report.at("scenes")) {
        const auto& stages = s.at("stages");
        for (const char* name : {"other", "glow capture", "glow bright", "glow levels", "render capture", "glow merge",
                                 "stripes", "blur levels", "blur merge", "overlays", "loading screen", "present"})
            EXPECT_TRUE(stages.contains(name)) << s.at("scene") << " " << name;
        for (const char* name : {"glow capture", "render capture", "glow levels", "glow merge", "present"})
            EXPECT_GT(stages.at(name).get<double>(), 0.0) << s.at("scene") << " " << name;
    }
    EXPECT_NE(r.stdoutText.find("\nglow capture "), std::string::npos) << r.stdoutText;
    // The table before it names the same scenes.
    for (const std::string& name : GetParam().scenes) EXPECT_NE(r.stdoutText.find("\n" + name + " "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, Benchmark,
    ::testing::Values(
        // 84.50 to 84.95 s in the first scene, 85.00 to 85.50 s (the frame at --until included) in the second.
        BenchmarkCase{"AcrossTheFirstSceneEnd", "--start 84.5 --until 85.5", {"LumarisScene1", "LumarisScene2"}, {10, 11}},
        // The production ends the process at 185 s: 184.90 and 184.95 s are reported all the same.
        BenchmarkCase{"UpToTheProductionEnd", "--start 184.9", {"LumarisScene4"}, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

// --profile in an ordinary run: the stage table, loading screen included, goes to the log, at the latest when
// the run ends.
TEST(Profile, LogsTheStageTableOfTheFramesDrawn) {
    const RunResult r = RunLumaris("--headless --mode 160x120 --fixed-fps 10 --until 1 --profile");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    int tables = 0, frames = 0;
    bool glow = false, loading = false, frame = false;
    for (const std::string& line : r.logLines) {
        if (line.rfind("- Stage profile over ", 0) == 0) {
            ++tables;
            frames += std::stoi(line.substr(21));
        }
        glow = glow || line.rfind("glow capture ", 0) == 0;
        loading = loading || line.rfind("loading screen ", 0) == 0;
        frame = frame || line.rfind("frame ", 0) == 0;
    }
    EXPECT_GE(tables, 1);
    EXPECT_EQ(frames, 35 + 11);   // the loading ticks, then 0.0 to 1.0 s at 10 fps
    EXPECT_TRUE(glow);
    EXPECT_TRUE(loading);
    EXPECT_TRUE(frame);
}

}  // namespace

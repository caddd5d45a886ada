// The command line of captures and benchmarks, and the benchmark's statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Benchmark.h"
#include "app/Options.h"

namespace {

// Command lines are parsed into g_Options and the results compared, followed by the splitting of a
// capture into chunks and the benchmark's frame statistics. Parse puts a program name in front,
// resets g_Options so that nothing carries over from an earlier call, and hands ParseCommandLine
// writable argument strings. A result of -1 means the options were accepted, and 2 means they were
// refused. Tests therefore check the code first and read g_Options only after an accepted line.
int Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "lumaris");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    g_Options = COptions{};
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// One accepted capture command line and what it must produce. The end frame is exclusive, and the
// start is the first frame divided by the frame rate, in seconds.
struct RangeCase {
    std::vector<std::string> args;
    ECaptureFormat format;
    int first;
    int end;   // -1: to the end of the production
    float start;
};

// GoogleTest finds this function through the parameter's namespace and prints the arguments when a
// case fails, instead of the raw bytes of the struct.
void PrintTo(const RangeCase& c, std::ostream* os) {
    for (const std::string& a : c.args) *os << a << ' ';
}

class CaptureCommandLine : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CaptureCommandLine, GivesTheFormatTheFrameRangeAndItsStartTime) {
    const RangeCase& c = GetParam();
    ASSERT_EQ(Parse(c.args), -1);
    EXPECT_EQ(g_Options.eCapture, c.format);
    EXPECT_EQ(g_Options.iFirstFrame, c.first);
    // An end that was not set becomes -1, the value the cases use for a range that runs to the end
    // of the production.
    EXPECT_EQ(g_Options.oiEndFrame.value_or(-1), c.end);
    // No case expects a negative start, so a start that was never set fails here.
    EXPECT_FLOAT_EQ(g_Options.ofStart.value_or(-1.0f), c.start);
    EXPECT_FALSE(g_Options.ofUntil) << "the range's end stops the capture";
    EXPECT_TRUE(g_Options.bHeadless);
    EXPECT_EQ(g_Options.iFixedFps, g_Options.iFps) << "the clock steps one frame per pass";
}

// Frame 250 at 25 fps starts at 10 s, and frame 30 without a given rate starts at 0.5 s, which
// shows the default of 60 fps. A start of 10.01 s is frame 250.25, rounded up to 251, so the
// capture really begins at 10.04 s. The upper-case MP4 shows that the case of the extension does
// not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureCommandLine,
    ::testing::Values(RangeCase{{"--capture", "a.mkv"}, CAPTURE_H264, 0, -1, 0.0f},
                      RangeCase{{"--capture", "a.MP4", "--fps", "25", "--frames", "250:300"}, CAPTURE_H264, 250, 300, 10.0f},
                      RangeCase{{"--capture", "a.mkv", "--codec", "ffv1", "--frames", "30:"}, CAPTURE_FFV1, 30, -1, 0.5f},
                      RangeCase{{"--capture", "frames/", "--frames", "0:1"}, CAPTURE_PNG, 0, 1, 0.0f},
                      RangeCase{{"--capture", "frames", "--codec", "png"}, CAPTURE_PNG, 0, -1, 0.0f},
                      // --start and --until round to the frame grid: the first frame at or after each.
                      RangeCase{{"--capture", "a.mkv", "--fps", "25", "--start", "184.8"}, CAPTURE_H264, 4620, -1, 184.8f},
                      RangeCase{{"--capture", "a.mkv", "--fps", "25", "--start", "10.01", "--until", "12"}, CAPTURE_H264, 251,
                                300, 10.04f},
                      // --fixed-fps alone sets the frame rate.
                      RangeCase{{"--capture", "a.mkv", "--fixed-fps", "30", "--until", "1"}, CAPTURE_H264, 0, 30, 0.0f}));

TEST(CommandLine, TimesThatAreNotFiniteAreRefusedLikeOtherBadValues) {
    // Every comparison with nan is false, so a check that only looks for values that are too small
    // or too large would let it pass.
    const std::vector<std::vector<std::string>> bad = {
        {"--until", "nan"}, {"--until", "inf"},       {"--start", "nan"},
        {"--start", "-inf"}, {"--shot", "nan:a.png"}, {"--capture", "a.mkv", "--until", "nan"},
    };
    for (const auto& args : bad) EXPECT_EQ(Parse(args), 2) << args[0] << " " << args[1];
    ASSERT_EQ(Parse({"--until", "3.5", "--start", "1"}), -1);
    EXPECT_FLOAT_EQ(g_Options.ofUntil.value_or(-1.0f), 3.5f);
}

TEST(CaptureCommandLine, RejectsOutputsCodecsAndRangesThatDoNotGoTogether) {
    // The first four pair an output with a format it cannot hold. The ranges then fail for being
    // empty (5:5), reversed, negative or without a colon. --frames cannot be combined with
    // --start, equal --start and --until leave no frame, and a capture excludes a benchmark.
    // --frames and --codec on their own lack the capture they apply to.
    const std::vector<std::vector<std::string>> bad = {
        {"--capture", "a.avi"},
        {"--capture", "a.mp4", "--codec", "ffv1"},
        {"--capture", "a.mkv", "--codec", "png"},
        {"--capture", "frames/", "--codec", "h264"},
        {"--capture", "a.mkv", "--frames", "5:5"},
        {"--capture", "a.mkv", "--frames", "9:3"},
        {"--capture", "a.mkv", "--frames", "-1:3"},
        {"--capture", "a.mkv", "--frames", "3"},
        {"--capture", "a.mkv", "--frames", "0:10", "--start", "1"},
        {"--capture", "a.mkv", "--start", "12", "--until", "12"},
        {"--capture", "a.mkv", "--benchmark"},
        {"--frames", "0:10"},
        {"--codec", "ffv1"},
    };
    for (const auto& args : bad) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        EXPECT_EQ(Parse(args), 2) << line;
    }
}

struct ChunkCase {
    CFrameRange range;
    int chunks;
    std::vector<int> starts;   // expected first frames of the parts; empty: only the partition is checked
};

TEST(CaptureChunks, SplitTheRangeIntoContiguousNearEqualPartsCoveringEveryFrameOnce) {
    // The listed starts equal the first frame plus the range length times k divided by the number
    // of chunks, rounded down. For 250:300 in 7 parts, part 1 starts at 250 + 50/7 = 257 and part
    // 6 at 250 + 300/7 = 292. The last part then has 8 frames and the others 7.
    const std::vector<ChunkCase> cases = {
        {{0, 45}, 1, {0}},
        {{0, 45}, 2, {0, 22}},
        {{20, 27}, 7, {20, 21, 22, 23, 24, 25, 26}},
        {{250, 300}, 7, {250, 257, 264, 271, 278, 285, 292}},
        {{3, 4}, 1, {3}},
        {{0, 4625}, 7, {}},        // the production at 25 fps
        {{4620, 4625}, 2, {4620, 4622}},   // its last frames
        {{0, 11100}, 4, {0, 2775, 5550, 8325}},   // at 60 fps
    };
    for (const ChunkCase& c : cases) {
        const std::string name = std::to_string(c.range.iFirst) + ":" + std::to_string(c.range.iEnd) + " in " +
                                 std::to_string(c.chunks);
        // next holds the frame where the following part must begin, so one comparison finds both
        // gaps and overlaps. shortest starts at the range's end, which no part of these ranges can
        // exceed in length, and longest starts at 0.
        int next = c.range.iFirst, shortest = c.range.iEnd, longest = 0;
        for (int k = 0; k < c.chunks; ++k) {
            const CFrameRange part = ChunkOf(c.range, k, c.chunks);
            EXPECT_EQ(part.iFirst, next) << name << ", part " << k << " leaves a gap or overlaps";
            EXPECT_LT(part.iFirst, part.iEnd) << name << ", part " << k << " is empty";
            if (!c.starts.empty()) {
                EXPECT_EQ(part.iFirst, c.starts[static_cast<std::size_t>(k)]) << name << ", part " << k;
            }
            shortest = std::min(shortest, part.iEnd - part.iFirst);
            longest = std::max(longest, part.iEnd - part.iFirst);
            next = part.iEnd;
        }
        EXPECT_EQ(next, c.range.iEnd) << name << ": the last part must end with the range";
        EXPECT_LE(longest - shortest, 1) << name;
    }
}

TEST(CaptureChunks, AChunkOfAClosedRangeIsItsFramesAndKeepsTheRange) {
    ASSERT_EQ(Parse({"--capture", "a.mkv", "--fps", "25", "--frames", "250:300", "--chunk", "6/7"}), -1);
    // Chunks count from zero, so 6/7 is the last of seven and covers frames 292 to 299. The first
    // and end frames now describe the chunk, while iRangeFirst and iRangeEnd keep the whole range.
    EXPECT_EQ(g_Options.iFirstFrame, 292);
    EXPECT_EQ(g_Options.oiEndFrame.value_or(-1), 300);
    EXPECT_FLOAT_EQ(g_Options.ofStart.value_or(-1.0f), 292.0f / 25);
    EXPECT_EQ(g_Options.iRangeFirst, 250);
    EXPECT_EQ(g_Options.iRangeEnd, 300);
    EXPECT_FALSE(g_Options.bChunkMusic);
    // A range to the end of the production is split when the capture starts: the script says where it ends.
    ASSERT_EQ(Parse({"--capture", "a.mkv", "--chunk", "1/4", "--chunk-music"}), -1);
    EXPECT_EQ(g_Options.iChunk, 1);
    EXPECT_EQ(g_Options.iChunks, 4);
    // With no known end there is nothing to divide yet, so only the chunk numbers are stored and
    // the end stays unset.
    EXPECT_FALSE(g_Options.oiEndFrame);
    EXPECT_TRUE(g_Options.bChunkMusic);
}

TEST(CaptureChunks, BadChunksAreBadOptions) {
    // The index must lie between 0 and the count minus one, and both parts must be numbers. Three
    // frames cannot fill four chunks, because one would be empty. --chunk needs a capture, and
    // --chunk-music needs a chunk.
    const std::vector<std::vector<std::string>> bad = {
        {"--capture", "a.mkv", "--chunk", "2/2"},  {"--capture", "a.mkv", "--chunk", "0/0"},
        {"--capture", "a.mkv", "--chunk", "-1/2"}, {"--capture", "a.mkv", "--chunk", "1"},
        {"--capture", "a.mkv", "--chunk", "a/b"},  {"--capture", "a.mkv", "--frames", "0:3", "--chunk", "0/4"},
        {"--chunk", "0/2"},                        {"--capture", "a.mkv", "--chunk-music"},
    };
    for (const auto& args : bad) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        EXPECT_EQ(Parse(args), 2) << line;
    }
}

TEST(BenchmarkCommandLine, RunsHeadlessOnTheFrameStep) {
    ASSERT_EQ(Parse({"--benchmark", "--fps", "30"}), -1);
    EXPECT_TRUE(g_Options.bHeadless);
    EXPECT_EQ(g_Options.iFixedFps, 30);
    ASSERT_EQ(Parse({"--benchmark"}), -1);
    EXPECT_EQ(g_Options.iFixedFps, 60);
}

struct StatsCase {
    std::vector<double> ms;
    CFrameStats expected;
};

TEST(FrameStats, MeanMedianAndNearestRank99thPercentile) {
    std::vector<double> hundred;
    for (int i = 1; i <= 100; ++i) hundred.push_back(i);
    // Filled from 200 down to 1, so the median and the percentile come out right only if the times
    // are put in order first.
    std::vector<double> twoHundred;
    for (int i = 200; i >= 1; --i) twoHundred.push_back(i);
    // The expected values are frame count, mean, median, 99th percentile and frames per second,
    // the last being 1000 divided by the mean. No frames give zeros throughout instead of a
    // division by zero. For 200 values the rank is 0.99 * 200 = 198, whose value is 198.
    const std::vector<StatsCase> cases = {
        {{}, {0, 0, 0, 0, 0}},
        {{4}, {1, 4, 4, 4, 250}},
        {{5, 1, 3}, {3, 3, 3, 5, 1000.0 / 3}},
        {{1, 2, 3, 10}, {4, 4, 2.5, 10, 250}},            // even count: the middle pair averaged
        {hundred, {100, 50.5, 50.5, 99, 1000 / 50.5}},     // rank ceil(0.99 * 100) = 99
        {twoHundred, {200, 100.5, 100.5, 198, 1000 / 100.5}},
    };
    for (const StatsCase& c : cases) {
        const CFrameStats s = ComputeFrameStats(c.ms);
        EXPECT_EQ(s.iFrames, c.expected.iFrames);
        EXPECT_DOUBLE_EQ(s.fMeanMs, c.expected.fMeanMs);
        EXPECT_DOUBLE_EQ(s.fMedianMs, c.expected.fMedianMs);
        EXPECT_DOUBLE_EQ(s.fP99Ms, c.expected.fP99Ms);
        EXPECT_NEAR(s.fFps, c.expected.fFps, 1e-9);
    }
}

}  // namespace

namespace {

TEST(ModeOption, TakesEverySizeFromTheSmallestToTheLargestAndNothingOutside) {
    struct Case {
        const char* mode;
        int code, width, height, refresh;
    };
    // Width and height may run from 16 to 16384 and the rate from 1 to 1000; the refused cases lie
    // just outside. A mode without a rate leaves the refresh at 0. The ten-digit width does not
    // fit a 32-bit int, so it must be refused rather than wrapped into some valid number.
    const Case cases[] = {
        {"16x16", -1, 16, 16, 0},       {"16384x16384@1000", -1, 16384, 16384, 1000}, {"800x600@60", -1, 800, 600, 60},
        {"15x600", 2, 0, 0, 0},         {"800x15", 2, 0, 0, 0},                       {"16385x600", 2, 0, 0, 0},
        {"800x600@0", 2, 0, 0, 0},      {"800x600@1001", 2, 0, 0, 0},                 {"9999999999x600", 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse({"--headless", "--mode", c.mode}), c.code) << c.mode;
        // After a refusal only the return code counts, so the stored mode is not looked at.
        if (c.code != -1) continue;
        EXPECT_EQ(g_Options.iModeWidth, c.width) << c.mode;
        EXPECT_EQ(g_Options.iModeHeight, c.height) << c.mode;
        EXPECT_EQ(g_Options.iModeRefresh, c.refresh) << c.mode;
    }
}

}  // namespace

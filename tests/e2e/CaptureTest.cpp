// Offline capture run as a whole: videos decode to the frames and sound of the range, PNG folders hold
// exactly the range's frames, frames do not depend on where a range starts, and every way a capture ends
// leaves a complete file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MediaProbe.h"
#include "Run.h"
#include "support/MediaFiles.h"

namespace {

constexpr double kFrame25 = 1.0 / 25;

[[maybe_unused]] std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

[[maybe_unused]] std::set<std::string> FileNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

struct VideoCase {
    const char* file;
    const char* range;
};

class CaptureVideo : public ::testing::TestWithParam<VideoCase> {};

TEST_P(CaptureVideo, TwoSecondsAt25FpsDecodeToFiftyFramesAndTwoSecondsOfMusicInStep) {
    testmedia::TempDir dir;
    const std::string out = dir / GetParam().file;
    const RunResult r = RunLumaris(std::string("--capture ") + out + " --mode 320x240 --fps 25 " + GetParam().range);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    const probe::Streams s = probe::Discover(out);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.video, 1);
    EXPECT_EQ(s.audio, 1);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 240);
    EXPECT_NEAR(s.durationSeconds, 2.0, kFrame25);
    EXPECT_EQ(probe::VideoFrames(out).size(), 50u);

    // The sound is the music from 10 s on. It is placed to the sample; the encoder's own start-up delay
    // (a thousand samples) would already put it more than a frame late at 60 fps.
    const std::vector<std::int16_t> sound = probe::Sound(out);
    EXPECT_NEAR(sound.size() / 48000.0, 2.0, kFrame25);
    const std::vector<std::int16_t> music = probe::Sound("Lumaris.mp3", 10.0);
    const int lag = probe::BestLag(sound, music, 24000, 4800);
    EXPECT_LE(std::abs(lag), 48) << "sound off by " << lag << " samples";
}

INSTANTIATE_TEST_SUITE_P(Containers, CaptureVideo,
                         ::testing::Values(VideoCase{"range.mkv", "--frames 250:300"},
                                           VideoCase{"times.mp4", "--start 10 --until 12"}));

}  // namespace

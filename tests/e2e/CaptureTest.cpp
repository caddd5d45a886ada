// Offline capture run as a whole: videos decode to the frames and sound of the range, PNG folders hold
// exactly the range's frames, frames do not depend on where a range starts, and every way a capture ends
// leaves a complete file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

std::set<std::string> FileNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

struct VideoCase {
    const char* name;
    const char* file;
    const char* range;
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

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
                         ::testing::Values(VideoCase{"MatroskaByFrames", "range.mkv", "--frames 250:300"},
                                           VideoCase{"Mp4ByTimes", "times.mp4", "--start 10 --until 12"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// PNG frames of `range` at 64 x 48, 25 fps, in `folder`.
RunResult CapturePng(const std::string& folder, const std::string& range) {
    return RunLumaris("--capture " + folder + "/ --mode 64x48 --fps 25 --frames " + range);
}

TEST(CapturePng, AFolderGetsExactlyTheFramesOfTheRangeNamedByFrameNumber) {
    testmedia::TempDir dir;
    const RunResult r = CapturePng(dir / "frames", "2123:2128");   // across the end of the first scene
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(FileNames(dir / "frames"),
              (std::set<std::string>{"frame_002123.png", "frame_002124.png", "frame_002125.png", "frame_002126.png",
                                     "frame_002127.png"}));
    const probe::Streams s = probe::Discover(dir / "frames/frame_002123.png");
    EXPECT_EQ(s.width, 64);
    EXPECT_EQ(s.height, 48);
    EXPECT_TRUE(InOrder(r.logLines, {"- Capture finished: 5 frames to " + dir / "frames/", "WinMain end... Good bye!"}));
}

// The mean difference of two RGB pictures of the same size, in levels per channel.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 255.0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return sum / static_cast<double>(a.size());
}

std::vector<std::uint8_t> PngPixels(const std::string& path) {
    const auto frames =
        probe::Pull("filesrc location=" + path + " ! pngdec ! videoconvert ! video/x-raw,format=RGB ! appsink name=out sync=false");
    return frames.size() == 1 ? frames[0] : std::vector<std::uint8_t>{};
}

TEST(CapturePng, AFrameMatchesWhereverItsRangeStartsAndInLosslessVideo) {
    // A range starts the television's video at its own first frame (as a jump of the demo time does), so
    // ranges that start a few frames apart show it a few frames apart: the frames are compared by mean
    // difference, which one frame of motion exceeds. The range lies in the last scene.
    constexpr double kSameFrame = 0.3;
    testmedia::TempDir dir;
    ASSERT_EQ(CapturePng(dir / "a", "3500:3505").exitCode, 0);
    ASSERT_EQ(CapturePng(dir / "b", "3497:3505").exitCode, 0);
    ASSERT_EQ(CapturePng(dir / "c", "3500:3505").exitCode, 0);
    const RunResult lossless =
        RunLumaris("--capture " + dir / "l.mkv" + " --codec ffv1 --mode 64x48 --fps 25 --frames 3500:3505");
    ASSERT_EQ(lossless.exitCode, 0) << lossless.stderrText;
    const auto decoded = probe::VideoFrames(dir / "l.mkv");
    ASSERT_EQ(decoded.size(), 5u);
    for (int n = 3500; n < 3505; ++n) {
        const std::string name = "/frame_00" + std::to_string(n) + ".png";
        const auto png = PngPixels(dir / "a" + name);
        ASSERT_EQ(png.size(), 64u * 48 * 3) << name;
        EXPECT_LE(MeanDifference(png, PngPixels(dir / "b" + name)), kSameFrame) << name << " depends on where the range starts";
        EXPECT_LE(MeanDifference(png, PngPixels(dir / "c" + name)), kSameFrame) << name << " differs between two runs";
        EXPECT_LE(MeanDifference(png, decoded[static_cast<std::size_t>(n - 3500)]), kSameFrame)
            << name << " differs in the lossless video";
        if (n > 3500) {
            EXPECT_GT(MeanDifference(png, PngPixels(dir / "a" + "/frame_00" + std::to_string(n - 1) + ".png")), kSameFrame)
                << "consecutive frames must tell apart for this test to mean anything";
        }
    }
}

TEST(CapturePng, TwoCapturesOfTheSameRangeWithTheTelevisionAreIdentical) {
    // At 30 s the opening scene's television fills much of the picture: its video follows the capture's
    // clock, not the wall clock, so the frames match to the byte.
    testmedia::TempDir dir;
    ASSERT_EQ(CapturePng(dir / "x", "750:753").exitCode, 0);
    ASSERT_EQ(CapturePng(dir / "y", "750:753").exitCode, 0);
    for (int n = 750; n < 753; ++n) {
        const std::string name = "/frame_000" + std::to_string(n) + ".png";
        const auto png = PngPixels(dir / "x" + name);
        ASSERT_EQ(png.size(), 64u * 48 * 3) << name;
        EXPECT_EQ(png, PngPixels(dir / "y" + name)) << name << " differs between two captures";
    }
}

TEST(CaptureEnd, TheProductionsEndFinishesAPlayableFileWithTheFramesBeforeIt) {
    testmedia::TempDir dir;
    const std::string out = dir / "end.mkv";
    const RunResult r = RunLumaris("--capture " + out + " --mode 64x48 --fps 25 --start 184.8");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const probe::Streams s = probe::Discover(out);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.audio, 1);
    EXPECT_EQ(probe::VideoFrames(out).size(), 5u) << "184.80 to 184.96 s";
    for (const std::string& line : r.logLines) EXPECT_NE(line, "WinMain end... Good bye!") << "the process ends inside the frame";
}

TEST(CaptureEnd, CtrlCFinishesAPlayableFileWithEveryFrameDrawnSoFar) {
    testmedia::TempDir dir;
    const std::string out = dir / "stopped.mp4", err = dir / "stderr.txt";
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(err.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        execl(bin, bin, "--capture", out.c_str(), "--mode", "64x48", "--fps", "25", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto stderrText = [&] {
        std::ifstream in(err);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    while (stderrText().find("capture: frame") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGINT);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the capture did not stop on Ctrl+C: " << stderrText();
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << stderrText();

    const std::string text = stderrText();
    const auto at = text.find("\ncapture: ");
    ASSERT_NE(at, std::string::npos) << text;
    const int written = std::atoi(text.c_str() + at + 10);
    EXPECT_GT(written, 0);
    const probe::Streams s = probe::Discover(out);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.audio, 1);
    EXPECT_EQ(probe::VideoFrames(out).size(), static_cast<std::size_t>(written));
}

TEST(CaptureSound, WithoutTheMusicFileTheVideoHasNoSoundAndTheLogSaysWhy) {
    testmedia::TempDir dir;
    // The videos the scenes play come along; the music stays behind.
    for (const char* video : {"fight1.avi", "fight2.avi"})
        if (std::filesystem::exists(video)) std::filesystem::copy_file(video, dir / video);
    const std::string out = dir / "silent.mkv";
    const RunResult r = RunLumaris("--capture " + out + " --mode 64x48 --fps 25 --frames 0:10", dir.Path(), LoneBinary());
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(InOrder(r.logLines, {"- The capture has no sound: can't read ./Lumaris.mp3"}));
    const probe::Streams s = probe::Discover(out);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.video, 1);
    EXPECT_EQ(s.audio, 0);
    EXPECT_EQ(probe::VideoFrames(out).size(), 10u);
}

TEST(CaptureErrors, AnOutputThatCannotBeWrittenIsACriticalErrorBeforeAnyFrame) {
    const RunResult r = RunLumaris("--capture /nonexistent-folder/x.mkv --mode 64x48 --fps 25 --frames 0:10");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("Can't capture to /nonexistent-folder/x.mkv"), std::string::npos) << r.stderrText;
    // A capture that never started has no frames and no time of its own to report.
    EXPECT_EQ(r.stderrText.find("capture: 0 frames in"), std::string::npos) << r.stderrText;
}

TEST(CaptureJoin, PartsRenderedApartJoinIntoOneVideoWithoutReencoding) {
    testmedia::TempDir dir;
    for (const char* range : {"250:275", "275:300"}) {
        const std::string part = dir / (std::string("part-") + range + ".mkv");
        ASSERT_EQ(RunLumaris("--capture " + part + " --mode 64x48 --fps 25 --frames " + range).exitCode, 0);
    }
    const std::string joined = dir / "joined.mkv";
    const std::string script = std::string(LUMARIS_SOURCE_DIR) + "/tools/join-captures.sh";
    ASSERT_EQ(std::system((script + " " + joined + " " + dir / "part-250:275.mkv" + " " + dir / "part-275:300.mkv").c_str()), 0);
    const probe::Streams s = probe::Discover(joined);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.video, 1);
    EXPECT_EQ(s.audio, 1);
    EXPECT_NEAR(s.durationSeconds, 2.0, kFrame25);
    EXPECT_EQ(probe::VideoFrames(joined).size(), 50u);
}

}  // namespace

namespace {

TEST(CaptureErrors, ARangeThatStartsPastTheProductionIsACriticalErrorNotAnEmptyFile) {
    testmedia::TempDir dir;
    const RunResult r = RunLumaris("--capture " + dir / "late.mkv" + " --mode 64x48 --fps 25 --frames 4625:4700");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("The capture's first frame (4625) lies past the end of the production"), std::string::npos)
        << r.stderrText;
    EXPECT_FALSE(std::filesystem::exists(dir / "late.mkv"));
    EXPECT_EQ(r.stderrText.find("capture: 0 frames in"), std::string::npos) << r.stderrText;
}

}  // namespace

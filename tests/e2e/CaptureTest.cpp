// Offline capture run as a whole: videos decode to the frames and sound of the range, PNG folders hold
// exactly the range's frames, frames do not depend on where a range starts, and every way a capture ends
// leaves a complete file or none: stopped by a signal, killed, on a full disk or beside a second capture.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// One frame's length at 25 fps, 0.04 s: the slack allowed when the length of a picture or sound
// stream is checked.
constexpr double kFrame25 = 1.0 / 25;

// Holds bare names in a set, so the order in which the folder is read does not matter. A folder
// that does not exist makes the iterator throw, which gtest reports as a failure.
std::set<std::string> FileNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// `name` becomes the end of the test's name, so it may hold only letters, digits and underscores.
// `range` must cover seconds 10 to 12, written either way: at 25 fps frames 250:300 are 250 / 25 =
// 10 s to 300 / 25 = 12 s.
struct VideoCase {
    const char* name;
    const char* file;
    const char* range;
};

// gtest finds this by argument-dependent lookup, so it must stay in VideoCase's namespace; without
// it a failure would show the struct as raw bytes.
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
    // The length check above has a frame of slack and could let 49 or 51 frames pass; the count
    // has none.
    EXPECT_EQ(probe::VideoFrames(out).size(), 50u);

    // The sound is the music from 10 s on. It is placed to the sample; the encoder's own start-up delay
    // (a thousand samples) would already put it more than a frame late at 60 fps.
    const std::vector<std::int16_t> sound = probe::Sound(out);
    EXPECT_NEAR(sound.size() / 48000.0, 2.0, kFrame25);
    const std::vector<std::int16_t> music = probe::Sound("Lumaris.mp3", 10.0);
    const int lag = probe::BestLag(sound, music, 24000, 4800);
    // 48 samples are 1 ms at 48000 a second, so an uncorrected encoder delay of a thousand
    // samples, about 21 ms, fails here.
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
    // The trailing slash is added here, so callers pass the folder without it. They pass folders
    // that do not exist yet: the run has to create them.
    return RunLumaris("--capture " + folder + "/ --mode 64x48 --fps 25 --frames " + range);
}

// The end of a range is left out: 2123:2128 is the five frames 2123 to 2127. The names count from
// the start of the production, not of the range, and are padded to six digits.
TEST(CapturePng, AFolderGetsExactlyTheFramesOfTheRangeNamedByFrameNumber) {
    testmedia::TempDir dir;
    const RunResult r = CapturePng(dir / "frames", "2123:2128");   // across the end of the first scene
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // Comparing whole sets also catches a file too many, such as a frame 2128 or a leftover.
    EXPECT_EQ(FileNames(dir / "frames"),
              (std::set<std::string>{"frame_002123.png", "frame_002124.png", "frame_002125.png", "frame_002126.png",
                                     "frame_002127.png"}));
    const probe::Streams s = probe::Discover(dir / "frames/frame_002123.png");
    EXPECT_EQ(s.width, 64);
    EXPECT_EQ(s.height, 48);
    // `/` binds tighter than `+`, so the path is complete before it joins the text. The farewell
    // line after the summary shows that a range's end leaves through the normal exit, unlike the
    // production's own end, tested further down.
    EXPECT_TRUE(InOrder(r.logLines, {"- Capture finished: 5 frames to " + dir / "frames/", "WinMain end... Good bye!"}));
}

// The mean difference of two RGB pictures of the same size, in levels per channel.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // 255 is the largest mean there can be, so a missing or wrongly sized picture fails an "at
    // most" check, and an empty one never leads to a division by zero.
    if (a.size() != b.size() || a.empty()) return 255.0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return sum / static_cast<double>(a.size());
}

// Gives an empty picture unless exactly one frame is decoded. Callers check the size before they
// compare, since two unreadable files would otherwise count as equal. The path goes into the
// pipeline text unquoted, so it must not hold spaces.
std::vector<std::uint8_t> PngPixels(const std::string& path) {
    const auto frames =
        probe::Pull("filesrc location=" + path + " ! pngdec ! videoconvert ! video/x-raw,format=RGB ! appsink name=out sync=false");
    return frames.size() == 1 ? frames[0] : std::vector<std::uint8_t>{};
}

TEST(CapturePng, AFrameMatchesWhereverItsRangeStartsAndInLosslessVideo) {
    // A range shows the television's video where a capture from the start shows it, so ranges that start
    // apart give the same frames to the byte. The range lies in the last scene, its video well into a loop.
    constexpr double kSameFrame = 0.3;   // between the PNG and the lossless video's colour conversion
    testmedia::TempDir dir;
    // Capture b draws 3497 to 3499 before the shared frames, so anything carried over from frame
    // to frame would show against a. Capture c repeats a exactly, which tells a dependence on the
    // start from plain unsteadiness between runs.
    ASSERT_EQ(CapturePng(dir / "a", "3500:3505").exitCode, 0);
    ASSERT_EQ(CapturePng(dir / "b", "3497:3505").exitCode, 0);
    ASSERT_EQ(CapturePng(dir / "c", "3500:3505").exitCode, 0);
    const RunResult lossless =
        RunLumaris("--capture " + dir / "l.mkv" + " --codec ffv1 --mode 64x48 --fps 25 --frames 3500:3505");
    ASSERT_EQ(lossless.exitCode, 0) << lossless.stderrText;
    const auto decoded = probe::VideoFrames(dir / "l.mkv");
    ASSERT_EQ(decoded.size(), 5u);
    for (int n = 3500; n < 3505; ++n) {
        // The two zeros pad a four-digit frame number to six digits; a range below 1000 or above
        // 9999 would need another prefix.
        const std::string name = "/frame_00" + std::to_string(n) + ".png";
        const auto png = PngPixels(dir / "a" + name);
        // 64 x 48 pixels of 3 bytes are 9216 bytes.
        ASSERT_EQ(png.size(), 64u * 48 * 3) << name;
        EXPECT_TRUE(png == PngPixels(dir / "b" + name)) << name << " depends on where the range starts";
        EXPECT_TRUE(png == PngPixels(dir / "c" + name)) << name << " differs between two runs";
        // Decoded video frames count from zero, so frame 3502 is compared with decoded[2]. The
        // colour conversion differs a little between the two paths, hence a limit instead of
        // equality.
        EXPECT_LE(MeanDifference(png, decoded[static_cast<std::size_t>(n - 3500)]), kSameFrame)
            << name << " differs in the lossless video";
        if (n > 3500) {
            // The previous picture passed the size check in the round before, so the 255 given for
            // an unreadable picture cannot stand in for a real difference.
            EXPECT_GT(MeanDifference(png, PngPixels(dir / "a" + "/frame_00" + std::to_string(n - 1) + ".png")), kSameFrame)
                << "consecutive frames must tell apart for this test to mean anything";
        }
    }
}

TEST(CaptureRange, AtSixtyFpsARangeStartingLaterMeetsTheVideoFramesOfACaptureFromTheStart) {
    // At 60 fps the video's position 24 frames in (1.399999984 s) lies 16 ns before a video frame's time:
    // a position kept to less than the nanosecond shows the next frame there.
    testmedia::TempDir dir;
    // The first character of the range names the file: "0:40" goes to r0.mkv and "24:40" to
    // r2.mkv. Another range added here must start with a different digit or it overwrites one of
    // them.
    for (const char* range : {"0:40", "24:40"}) {
        const RunResult r = RunLumaris("--capture " + dir / (std::string("r") + range[0] + ".mkv") +
                                       " --codec ffv1 --mode 160x120 --fps 60 --frames " + range);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    }
    const auto whole = probe::VideoFrames(dir / "r0.mkv"), later = probe::VideoFrames(dir / "r2.mkv");
    ASSERT_EQ(whole.size(), 40u);
    ASSERT_EQ(later.size(), 16u);
    // The later capture's frame 0 is the production's frame 24, so later[i] belongs to whole[24 +
    // i]. Equality to the byte is fair because ffv1 is lossless.
    for (std::size_t i = 0; i < later.size(); ++i) EXPECT_TRUE(later[i] == whole[24 + i]) << "frame " << 24 + i;
}

TEST(CapturePng, TwoCapturesOfTheSameRangeWithTheTelevisionAreIdentical) {
    // At 30 s the opening scene's television fills much of the picture: its video follows the capture's
    // clock, not the wall clock, so the frames match to the byte.
    testmedia::TempDir dir;
    // Both captures take the same range, so only the time at which they run can set them apart.
    ASSERT_EQ(CapturePng(dir / "x", "750:753").exitCode, 0);
    ASSERT_EQ(CapturePng(dir / "y", "750:753").exitCode, 0);
    for (int n = 750; n < 753; ++n) {
        // Three zeros here, as the frame numbers have three digits.
        const std::string name = "/frame_000" + std::to_string(n) + ".png";
        const auto png = PngPixels(dir / "x" + name);
        ASSERT_EQ(png.size(), 64u * 48 * 3) << name;
        EXPECT_EQ(png, PngPixels(dir / "y" + name)) << name << " differs between two captures";
    }
}

TEST(CaptureEnd, TheProductionsEndFinishesAPlayableFileWithTheFramesBeforeIt) {
    testmedia::TempDir dir;
    const std::string out = dir / "end.mkv";
    // No end is given, so the production's own end has to stop the capture. Its first frame is
    // 184.8 x 25 = 4620.
    const RunResult r = RunLumaris("--capture " + out + " --mode 64x48 --fps 25 --start 184.8");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const probe::Streams s = probe::Discover(out);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.audio, 1);
    // The frames lie at 184.80, 184.84, 184.88, 184.92 and 184.96 s; the next would be at 185.00
    // s, frame 4625, which is already past the end.
    EXPECT_EQ(probe::VideoFrames(out).size(), 5u) << "184.80 to 184.96 s";
    // The farewell line must be absent from the whole log: the process does not return through its
    // normal exit here, so the file has to be complete before it ends.
    for (const std::string& line : r.logLines) EXPECT_NE(line, "WinMain end... Good bye!") << "the process ends inside the frame";
}

TEST(CaptureSound, WithoutTheMusicFileTheVideoHasNoSoundAndTheLogSaysWhy) {
    testmedia::TempDir dir;
    // The videos the scenes play come along; the music stays behind.
    for (const char* video : {"fight1.avi", "fight2.avi"})
        if (std::filesystem::exists(video)) std::filesystem::copy_file(video, dir / video);
    const std::string out = dir / "silent.mkv";
    // The working folder is `dir`, and LoneBinary stands apart from the build folder's media. The
    // usual binary would find Lumaris.mp3 beside itself and the capture would have sound.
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
    // A capture that cannot open its output gives 1; --shot and --log with a missing folder are
    // refused as bad options with 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("Can't capture to /nonexistent-folder/x.mkv"), std::string::npos) << r.stderrText;
    // A capture that never started has no frames and no time of its own to report.
    EXPECT_EQ(r.stderrText.find("capture: 0 frames in"), std::string::npos) << r.stderrText;
}

std::string JoinScript() { return std::string(LUMARIS_SOURCE_DIR) + "/tools/join-captures.sh"; }

// Chunk k of `chunks` of `range` (160 x 120, 25 fps, lossless) as dir/part-k.mkv.
std::string CaptureChunk(const testmedia::TempDir& dir, const std::string& range, int k, int chunks) {
    // `range` is that of the whole capture and k counts from zero: "0:9" in three chunks gives
    // frames 0 to 2, 3 to 5 and 6 to 8.
    const std::string part = dir / ("part-" + std::to_string(k) + ".mkv");
    const RunResult r = RunLumaris("--capture " + part + " --codec ffv1 --mode 160x120 --fps 25 --frames " + range +
                                   " --chunk " + std::to_string(k) + "/" + std::to_string(chunks));
    // An ASSERT returns without a value and so does not compile in a function that returns one; a
    // failed capture is recorded here and the test goes on.
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    return part;
}

TEST(CaptureJoin, FourChunksJoinIntoTheFramesOfOneCaptureWithTheMusicInStepAcrossTheSeams) {
    // Frames 200 to 259 hold the opening scene's television, its video looping at 9 s (frame 225).
    testmedia::TempDir dir;
    std::string parts;
    for (int k : {2, 0, 3, 1}) parts += " " + CaptureChunk(dir, "200:260", k, 4);   // in any order
    const std::string whole = dir / "whole.mkv", joined = dir / "joined.mkv";
    ASSERT_EQ(RunLumaris("--capture " + whole + " --codec ffv1 --mode 160x120 --fps 25 --frames 200:260").exitCode, 0);
    // The command goes through the shell with its paths unquoted, and `parts` brings its own
    // leading space.
    ASSERT_EQ(std::system((JoinScript() + " " + joined + parts).c_str()), 0);

    const auto expected = probe::VideoFrames(whole), frames = probe::VideoFrames(joined);
    ASSERT_EQ(expected.size(), 60u);
    ASSERT_EQ(frames.size(), 60u);
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i] == expected[i]) << "frame " << 200 + i;

    // The music from 8 s on, in step at the start and at each seam (0.6, 1.2, 1.8 s).
    const std::vector<std::int16_t> sound = probe::Sound(joined);
    // 60 frames at 25 fps are 2.4 s.
    EXPECT_NEAR(sound.size() / 48000.0, 2.4, kFrame25);
    // Four chunks of 15 frames put a seam every 0.6 s. The later starts lie 0.05 s before a seam,
    // so that the sound compared runs across it.
    for (double at : {0.0, 0.55, 1.15, 1.75}) {
        const auto from = static_cast<std::ptrdiff_t>(at * 48000);
        // Comes before the copy below, whose start would otherwise lie outside the buffer if the
        // sound were too short.
        ASSERT_GT(static_cast<std::ptrdiff_t>(sound.size()), from + 9600);
        const std::vector<std::int16_t> heard(sound.begin() + from, sound.end());
        // The range starts at 200 / 25 = 8 s, so sound at 0.55 s is compared with the music from
        // 8.55 s.
        const int lag = probe::BestLag(heard, probe::Sound("Lumaris.mp3", 8.0 + at), 4800, 4800);
        EXPECT_LE(std::abs(lag), 48) << "sound off by " << lag << " samples at " << at << " s";
    }
}

TEST(CaptureJoin, AMissingOrDoubledPartFailsNamingThePartsAndLeavesNoOutput) {
    testmedia::TempDir dir;
    std::vector<std::string> p;
    for (int k = 0; k < 3; ++k) p.push_back(CaptureChunk(dir, "0:9", k, 3));
    struct Case {
        std::string parts, out, message;
    };
    // A gap in the middle, at the start and at the end, a doubled part, and a container that
    // cannot take the codec. The script is given only file names, so it must learn from the parts
    // themselves that frames 6 to 8 belong to the whole. The c.mp4 case has two faults, and the
    // missing part must be named even so.
    const std::vector<Case> cases = {
        {p[0] + " " + p[2], dir / "a.mkv", "frames 3 to 5 are missing: no part before " + p[2] + ", after " + p[0]},
        {p[1] + " " + p[2], dir / "b.mkv", "frames 0 to 2 are missing: no part before " + p[1]},
        {p[0] + " " + p[1], dir / "c.mp4", "frames 6 to 8 are missing: no part after " + p[1]},
        {p[0] + " " + p[1] + " " + p[1] + " " + p[2], dir / "d.mkv", p[1] + " (frames 3:6) doubles frames of " + p[1]},
        {p[0] + " " + p[1] + " " + p[2], dir / "e.mp4", "V_FFV1 video goes in .mkv only"},
    };
    for (const Case& c : cases) {
        const std::string err = dir / "err.txt";
        // The space before `2>` matters: without it the shell would take the 2 as the end of the
        // last file name and redirect stdout.
        const int status = std::system((JoinScript() + " " + c.out + " " + c.parts + " 2>" + err).c_str());
        // std::system gives a wait status, not the exit code: an exit with 1 arrives as 256 on
        // Linux.
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.message;
        std::ifstream in(err);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_FALSE(std::filesystem::exists(c.out)) << c.out;
    }
    // rfind with position 0 matches only at the start of the name. Looked at after all cases, so a
    // working file left by one of them is found.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".join", 0), std::string::npos) << "left behind: " << entry.path();
}

// Same 50 frames as the video cases above, cut into two of 25. The parts are Matroska files with
// the default codec, which, unlike ffv1, may go into an .mp4.
TEST(CaptureJoin, H264ChunksJoinIntoAnMp4) {
    testmedia::TempDir dir;
    std::string parts;
    for (int k = 0; k < 2; ++k) {
        const std::string part = dir / ("h" + std::to_string(k) + ".mkv");
        ASSERT_EQ(RunLumaris("--capture " + part + " --mode 64x48 --fps 25 --frames 250:300 --chunk " + std::to_string(k) + "/2").exitCode, 0);
        parts += " " + part;
    }
    const std::string joined = dir / "joined.mp4";
    ASSERT_EQ(std::system((JoinScript() + " " + joined + parts).c_str()), 0);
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
    // 4625 / 25 = 185 s is the first frame time past the end; 4624 would still be drawn.
    const RunResult r = RunLumaris("--capture " + dir / "late.mkv" + " --mode 64x48 --fps 25 --frames 4625:4700");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("The capture's first frame (4625) lies past the end of the production"), std::string::npos)
        << r.stderrText;
    EXPECT_FALSE(std::filesystem::exists(dir / "late.mkv"));
    EXPECT_EQ(r.stderrText.find("capture: 0 frames in"), std::string::npos) << r.stderrText;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program run in the background, its stderr in a file, so that a signal can stop it mid-capture.
class Background {
public:
    Background(const std::vector<std::string>& args, std::string errPath) : m_err(std::move(errPath)) {
        const char* bin = std::getenv("LUMARIS_BIN");
        if (!bin) return;
        std::vector<char*> argv{const_cast<char*>(bin)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            std::freopen(m_err.c_str(), "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            execv(bin, argv.data());
            _exit(127);
        }
    }
    ~Background() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    std::string Stderr() const { return Slurp(m_err); }
    // Waits until stderr holds `text`; false when the program ended or 30 s went by first.
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Stderr().find(text) == std::string::npos) {
            if (Running() == false || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    bool Running() {
        if (m_status) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == 0) return true;
        m_status = status;
        return false;
    }
    void Signal(int signal) const { kill(m_pid, signal); }
    // The wait status once the program ended; killed after 60 s.
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!m_status) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_status = status;
        }
        return *m_status;
    }

private:
    std::string m_err;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The frames the capture says it wrote, from its log line "- Capture finished: N frames to OUT".
std::optional<int> Claimed(const std::string& log) {
    const std::string text = Slurp(log), key = "- Capture finished: ";
    const auto at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(text.c_str() + at + key.size());
}

// A video left under its name decodes every frame its capture claims, and has the music.
void ExpectWholeVideo(const std::string& out, std::optional<int> claimed, const std::string& name) {
    ASSERT_TRUE(claimed) << name << ": no frame count in the log";
    EXPECT_GT(*claimed, 0) << name;
    const probe::Streams s = probe::Discover(out);
    ASSERT_TRUE(s.ok) << name << ": " << out << " does not play";
    EXPECT_EQ(s.audio, 1) << name;
    EXPECT_EQ(probe::VideoFrames(out).size(), static_cast<std::size_t>(*claimed)) << name;
}

const std::vector<std::string> kSmall = {"--mode", "160x120", "--fps", "25"};

std::vector<std::string> CaptureArgs(const std::string& out, const std::string& log, const std::string& frames,
                                     std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--capture", out, "--log", log, "--frames", frames};
    args.insert(args.end(), kSmall.begin(), kSmall.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct SignalCase {
    const char* name;
    const char* file;
    int signal;
    std::vector<std::string> more;   // further options
    int exitCode;                    // -1: ended by the signal
    bool kept;                       // the output is there (else neither it nor a part of it, SIGKILL aside)
};

TEST(CaptureStopped, EachSignalLeavesAWholeFileThatDecodesTheFramesItClaimsOrNone) {
    const SignalCase cases[] = {
        {"SIGINT", "int.mp4", SIGINT, {}, 0, true},
        {"SIGTERM", "term.mkv", SIGTERM, {}, 0, true},
        {"SIGHUP", "hup.mp4", SIGHUP, {}, 0, true},
        {"SIGHUP", "hup.mkv", SIGHUP, {}, 0, true},
        // A chunk cut short is no part of its range: not kept, and a failure, so that it is rendered again.
        {"SIGTERM to a chunk", "chunk.mkv", SIGTERM, {"--chunk", "0/1"}, 1, false},
        {"SIGKILL", "kill.mp4", SIGKILL, {}, -1, false},
        {"SIGKILL", "kill.mkv", SIGKILL, {}, -1, false},
    };
    for (const SignalCase& c : cases) {
        testmedia::TempDir dir;
        const std::string name = std::string(c.name) + " " + c.file, out = dir / c.file, log = dir / "run.log";
        Background run(CaptureArgs(out, log, "0:2000", c.more), dir / "stderr.txt");
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitFor("\rcapture: ")) << name << ": " << run.Stderr();
        run.Signal(c.signal);
        const int status = run.Wait();
        if (c.exitCode < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << name;
        } else {
            if (!WIFEXITED(status)) {
                ADD_FAILURE() << name << ": ended by signal " << WTERMSIG(status);
                continue;
            }
            EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << name << ": " << run.Stderr();
        }
        if (c.kept) {
            ExpectWholeVideo(out, Claimed(log), name);
        } else {
            EXPECT_FALSE(fs::exists(out)) << name << ": a cut-short file under the name asked for";
        }
        if (c.signal != SIGKILL) {
            EXPECT_FALSE(fs::exists(out + ".part")) << name;
            continue;
        }
        // A killed capture leaves its part, unlocked: the next capture to the same file takes it over.
        EXPECT_TRUE(fs::exists(out + ".part")) << name;
        const RunResult again = RunLumaris("--capture " + out + " --mode 160x120 --fps 25 --frames 0:10");
        ASSERT_EQ(again.exitCode, 0) << name << ": " << again.stderrText;
        EXPECT_EQ(probe::VideoFrames(out).size(), 10u) << name;
        EXPECT_FALSE(fs::exists(out + ".part")) << name;
    }
}

TEST(CaptureStopped, AClosedStderrLosesTheLinesNotTheCapture) {
    // `head` leaves after 100 bytes of the progress lines; every later line goes into a closed pipe.
    testmedia::TempDir dir;
    const std::string out = dir / "piped.mp4", log = dir / "run.log";
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    const std::string command = std::string(bin) + " --capture " + out + " --log " + log +
                                " --mode 160x120 --fps 25 --frames 0:300 2>&1 | head -c 100 >/dev/null; "
                                "exit ${PIPESTATUS[0]}";
    const int status = std::system(("bash -c '" + command + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Claimed(log), 300);
    ExpectWholeVideo(out, Claimed(log), "SIGPIPE");
}

TEST(CaptureStopped, ASecondCaptureToTheSameFileIsRefusedAtOnceAndTheFirstGoesOn) {
    testmedia::TempDir dir;
    const std::string out = dir / "one.mkv";
    Background first(CaptureArgs(out, dir / "first.log", "0:400"), dir / "first.txt");
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitFor("\rcapture: ")) << first.Stderr();
    const RunResult second = RunLumaris("--capture " + out + " --mode 160x120 --fps 25 --frames 0:400");
    ASSERT_TRUE(first.Running()) << "the first capture ended before the second was refused: nothing was shown";
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.stderrText.find("Can't capture to " + out + ": another process is writing it (" + out +
                                     ".part is locked)"),
              std::string::npos)
        << second.stderrText;
    const int status = first.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << first.Stderr();
    EXPECT_EQ(Claimed(dir / "first.log"), 400);
    ExpectWholeVideo(out, Claimed(dir / "first.log"), "first capture");
}

// A small tmpfs mounted for the test and removed with it.
class SmallDisk {
public:
    explicit SmallDisk(std::string path) : m_path(std::move(path)) {
        fs::create_directories(m_path);
        if (mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=2m") == 0)
            m_mounted = true;
        else
            m_why = std::strerror(errno);
    }
    ~SmallDisk() {
        if (m_mounted) umount(m_path.c_str());
    }
    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    std::set<std::string> Names() const { return FileNames(m_path); }
    void Empty() const {
        for (const auto& entry : fs::directory_iterator(m_path)) fs::remove_all(entry.path());
    }

private:
    std::string m_path, m_why;
    bool m_mounted = false;
};

TEST(CaptureFullDisk, AFailedCaptureOrShotLeavesNothingAndSaysTheSystemsReason) {
    testmedia::TempDir dir;
    const std::string disk = dir / "disk";
    SmallDisk small(disk);
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Why();
    struct Case {
        const char* name;
        std::string args;
        std::string message;   // in stderr
        bool fill;             // the disk is full before the run
    };
    const Case cases[] = {
        {"lossless video", "--capture " + disk + "/full.mkv --codec ffv1 --mode 640x480 --fps 25 --frames 0:200",
         "No space left", false},
        {"PNG frames", "--capture " + disk + "/frames/ --mode 320x240 --fps 25 --frames 0:200",
         "No space left on device", false},
        {"shot", "--headless --mode 160x120 --fixed-fps 10 --until 1 --shot 0.5:" + disk + "/shot.png",
         "lumaris: cannot write " + disk + "/shot.png: No space left on device", true},
    };
    for (const Case& c : cases) {
        small.Empty();
        if (c.fill) {
            std::ofstream fill(disk + "/fill", std::ios::binary);
            const std::string block(64 * 1024, 'x');
            while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
        }
        const RunResult r = RunLumaris(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << c.name << ": " << r.stderrText;
        const std::set<std::string> expected = c.fill ? std::set<std::string>{"fill"} : std::set<std::string>{};
        EXPECT_EQ(small.Names(), expected) << c.name << ": left behind";
    }
}

TEST(CaptureOptions, AFolderWithEarlierFramesIsRefusedUnlessOverwriteAndOverwriteReplacesThemOnly) {
    testmedia::TempDir dir;
    const std::string folder = dir / "frames";
    fs::create_directories(folder);
    for (const char* name : {"frame_000010.png", "frame_000011.png", "notes.txt"}) std::ofstream(folder + "/" + name) << "x";
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        std::string firstLine;   // of stderr; empty: not checked
        std::set<std::string> after;
    };
    const std::set<std::string> before = {"frame_000010.png", "frame_000011.png", "notes.txt"};
    const Case cases[] = {
        {"earlier frames", "--capture " + folder + "/ --frames 0:3", 2,
         "--capture: " + folder + "/ already holds frames (frame_000010.png): --overwrite replaces them", before},
        {"--overwrite without --capture", "--headless --until 1 --overwrite", 2, "--overwrite requires --capture", before},
        {"--overwrite", "--capture " + folder + "/ --frames 0:3 --overwrite", 0, "",
         {"frame_000000.png", "frame_000001.png", "frame_000002.png", "notes.txt"}},
    };
    for (const Case& c : cases) {
        const RunResult r = RunLumaris(c.args + " --mode 64x48 --fps 25");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.stderrText;
        if (!c.firstLine.empty()) {
            EXPECT_EQ(r.stderrText.substr(0, r.stderrText.find('\n')), c.firstLine) << c.name;
        }
        EXPECT_EQ(FileNames(folder), c.after) << c.name;
        EXPECT_FALSE(fs::exists(dir / "frames.part")) << c.name;
    }
}

TEST(CaptureProgress, CountsTheFramesDoneOutOfTheFramesInTheRange) {
    testmedia::TempDir dir;
    const RunResult r = RunLumaris("--capture " + dir / "p.mkv" + " --mode 64x48 --fps 25 --frames 40:60");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // The last line counts every frame of the range; the progress lines before it, part of them.
    EXPECT_NE(r.stderrText.find("\rcapture: 20 of 20 frames"), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("\ncapture: 20 frames in "), std::string::npos) << r.stderrText;
}

}  // namespace

// The program finds its music and videos from any working folder: the working folder's own files first,
// then the installed copy (../share/lumaris/ beside the executable's folder), then the build folder's
// copy beside the executable; the log names the file opened. Only regular files are taken; a file that is
// not what its name says (a picture or a video as the music, text as a video) ends the run as the system
// does, never with a crash. The music is muted, and says so, where no sound output opens; the panel's
// waveform reads the file the music plays.
// The system's TRUE and FALSE come before glib's macros of the same names.
#include "XScreen.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Run.h"
#include "support/MediaFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMedia[] = {"Lumaris.mp3", "fight1.avi", "fight2.avi"};

// Empty when LUMARIS_BIN is not set; the paths expected in the log then cannot match.
std::string BuildFolder() {
    const char* bin = std::getenv("LUMARIS_BIN");
    return fs::path(bin ? bin : "").parent_path().string();
}

// The scenes load their videos while they are built; the music comes last, when loading ends.
std::vector<std::string> LoadLines(const std::string& music, const std::string& videos) {
    // `music` is a whole path, `videos` only a folder, so a test can expect the two from different
    // places.
    return {"- Loading file: " + videos + "/fight1.avi", "- Loading file: " + videos + "/fight2.avi",
            "- Loading file: " + music};
}

TEST(MediaFolder, FromAnEmptyFolderTheBuildFoldersCopiesArePlayed) {
    testmedia::TempDir empty;
    const RunResult r = RunLumaris("--headless --mode 64x48 --fixed-fps 10 --until 1", empty.Path());
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(InOrder(r.logLines, LoadLines(BuildFolder() + "/Lumaris.mp3", BuildFolder()))) << r.stderrText;
}

// Only the music lies in the working folder, so the videos must still come from the build folder:
// each file is looked up on its own, not the folder as a whole.
TEST(MediaFolder, TheWorkingFoldersOwnFileWinsOverTheBuildFoldersCopy) {
    testmedia::TempDir dir;
    fs::create_symlink(fs::path(BuildFolder()) / "Lumaris.mp3", dir / "Lumaris.mp3");
    const RunResult r = RunLumaris("--headless --mode 64x48 --fixed-fps 10 --until 1", dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(InOrder(r.logLines, LoadLines("./Lumaris.mp3", BuildFolder()))) << r.stderrText;
}

TEST(MediaFolder, TheInstalledCopyWinsOverACopyBesideTheExecutable) {
    // `root` plays the installation; `empty` is the working folder, so that no file there can win
    // first.
    testmedia::TempDir root, empty;
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/share/lumaris");
    std::error_code ec;
    // A hard link saves copying the binary but fails across file systems; the error code keeps it
    // from throwing, and a copy is made instead.
    fs::create_hard_link(LoneBinary(), root / "usr/bin/lumaris", ec);
    if (ec) fs::copy_file(LoneBinary(), root / "usr/bin/lumaris");
    for (const char* file : kMedia) {
        // The media lie in both places, so only the order of the search decides which is opened.
        fs::create_symlink(fs::path(BuildFolder()) / file, root / ("usr/share/lumaris/" + std::string(file)));
        fs::create_symlink(fs::path(BuildFolder()) / file, root / ("usr/bin/" + std::string(file)));
    }
    const RunResult r = RunLumaris("--headless --mode 64x48 --fixed-fps 10 --until 1", empty.Path(), root / "usr/bin/lumaris");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string installed = root / "usr/share/lumaris";
    EXPECT_TRUE(InOrder(r.logLines, LoadLines(installed + "/Lumaris.mp3", installed))) << r.stderrText;
}

TEST(MediaFolder, WithNoCopyAnywhereTheMissingVideoEndsTheRunAsDesigned) {
    testmedia::TempDir empty;
    // None of the three places holds a file: the working folder is empty and LoneBinary has no
    // media around it.
    const RunResult r = RunLumaris("--headless --mode 64x48 --fixed-fps 10 --until 1", empty.Path(), LoneBinary());
    // A missing video ends the run, while missing music only leaves a capture without sound.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("CRITICAL ERROR: Could not add source filter to graph! hr=0x80070002"), std::string::npos)
        << r.stderrText;
    // The log lines are compared as text, so the double slash belongs to the expected name. The
    // first video is already fatal.
    EXPECT_TRUE(InOrder(r.logLines, {"- Loading file: .//fight1.avi"}));
}

// Each case puts one file under a media name into an empty working folder; the build folder's copies stand
// behind it. The run ends by itself, with code 0 or 1 and a line saying what happened, never by a signal.
TEST(MediaFolder, AFileThatIsNotWhatItsNameSaysEndsTheRunAsTheSystemDoesNeverWithACrash) {
    testmedia::TempDir made;
    const std::string build = BuildFolder();
    ASSERT_TRUE(testmedia::Run("gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,width=32,height=24 ! "
                               "pngenc ! filesink location='" + made / "picture.png" + "'"));
    enum Kind { COPY, TEXT, FIFO, FOLDER, DEVICE };
    struct Case {
        const char* name;
        const char* as;        // the media name it takes
        Kind kind;
        std::string from;      // COPY: the file copied
        int exitCode;
        std::string line;      // in the log, or on stderr for exit code 1
    };
    const Case cases[] = {
        {"a picture as the music", "Lumaris.mp3", COPY, made / "picture.png", 0, "- Could not render the file! hr=0x80040265"},
        {"a video as the music", "Lumaris.mp3", COPY, build + "/fight1.avi", 0, "- Loading file: ./Lumaris.mp3"},
        {"text as the music", "Lumaris.mp3", TEXT, "", 0, "- Could not render the file! hr=0x80040265"},
        {"a named pipe as the music", "Lumaris.mp3", FIFO, "", 0, "- Loading file: " + build + "/Lumaris.mp3"},
        {"a folder as the music", "Lumaris.mp3", FOLDER, "", 0, "- Loading file: " + build + "/Lumaris.mp3"},
        {"a device as the music", "Lumaris.mp3", DEVICE, "", 0, "- Loading file: " + build + "/Lumaris.mp3"},
        {"a picture as a video", "fight1.avi", COPY, made / "picture.png", 0, "- Loading file: .//fight1.avi"},
        {"the music as a video", "fight1.avi", COPY, build + "/Lumaris.mp3", 1, "CRITICAL ERROR: Could not connect pins! hr=0x80040217"},
        {"text as a video", "fight1.avi", TEXT, "", 1, "CRITICAL ERROR: Could not connect pins! hr=0x80040217"},
        {"a named pipe as a video", "fight1.avi", FIFO, "", 0, "- Loading file: " + build + "/fight1.avi"},
        {"a folder as a video", "fight1.avi", FOLDER, "", 0, "- Loading file: " + build + "/fight1.avi"},
        {"a device as a video", "fight1.avi", DEVICE, "", 0, "- Loading file: " + build + "/fight1.avi"},
    };
    for (const Case& c : cases) {
        testmedia::TempDir dir;
        const std::string file = dir / c.as;
        switch (c.kind) {
            case COPY: fs::copy_file(c.from, file); break;
            case TEXT: std::ofstream(file) << "this is not a media file\n"; break;
            case FIFO: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
            case FOLDER: fs::create_directory(file); break;
            case DEVICE: fs::create_symlink("/dev/zero", file); break;
        }
        // A run that hangs is killed, and fails as one ended by a signal.
        const RunResult r = RunLumaris("--headless --mode 160x120 --fixed-fps 10 --until 1", dir.Path(),
                                       "timeout -s KILL 60 " + std::string(std::getenv("LUMARIS_BIN")));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.stderrText;
        if (c.exitCode == 0)
            EXPECT_NE(std::find(r.logLines.begin(), r.logLines.end(), c.line), r.logLines.end()) << c.name;
        else
            EXPECT_EQ(r.stderrText, c.line + "\n") << c.name;
    }
}

// The names of every sound output GStreamer offers here, each set to rank 0: for GST_PLUGIN_FEATURE_RANK.
std::string NoSoundOutputs() {
    gst_init(nullptr, nullptr);
    GList* outputs = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_NONE);
    std::string ranks;
    for (GList* item = outputs; item; item = item->next)
        ranks += (ranks.empty() ? "" : ",") + std::string(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(item->data))) + ":0";
    gst_plugin_feature_list_free(outputs);
    return ranks;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

// On the wall clock (no --fixed-fps), as a user plays: with no sound output at all the run says once, on the
// terminal and in the log, that the music is muted and why; as the machine is, no sound library writes to
// the terminal (OpenAL's "AL lib:" lines, ALSA's "ALSA lib" lines).
TEST(MediaFolder, WithoutASoundOutputTheRunSaysOnceThatTheMusicIsMutedAndNothingElseSpeaks) {
    const std::string muted = "lumaris: no sound device, the music is muted: ";
    {
        const RunResult r = RunLumaris("--headless --mode 160x120 --until 1", "",
                                       "GST_PLUGIN_FEATURE_RANK='" + NoSoundOutputs() + "' " + std::getenv("LUMARIS_BIN"));
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.stderrText, muted + "no sound output is installed\n");
        EXPECT_EQ(std::count(r.logLines.begin(), r.logLines.end(), muted + "no sound output is installed"), 1);
        EXPECT_TRUE(InOrder(r.logLines, {"End: CSound::LoadMP3()", muted + "no sound output is installed"}));
    }
    {
        const RunResult r = RunLumaris("--headless --mode 160x120 --until 1");
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_TRUE(LinesWith(r.stderrText, "AL lib").empty()) << r.stderrText;
        EXPECT_TRUE(LinesWith(r.stderrText, "ALSA lib").empty()) << r.stderrText;
        EXPECT_LE(LinesWith(r.stderrText, muted).size(), 1u) << r.stderrText;
        EXPECT_EQ(LinesWith(r.stderrText, "lumaris: ").size(), LinesWith(r.stderrText, "").size())
            << "only the program's own lines:\n" << r.stderrText;
    }
}

// The panel's waveform, on an X server of the test's own: run from a folder whose Lumaris.mp3 is a named pipe,
// the music is the build folder's copy, and so is the waveform drawn in the strip (light blue columns in its
// band: 42 to 120 pixels under the panel's 154 of designed controls, 588 wide from x = 6); Escape then ends
// the program. A waveform reading the pipe would never be drawn, and the program would never end.
TEST(MediaFolder, ThePanelsWaveformIsTheMusicThatPlaysAndANamedPipeNeverHoldsUpTheEnd) {
    const char* bin = std::getenv("LUMARIS_BIN");
    ASSERT_NE(bin, nullptr);
    testmedia::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "Lumaris.mp3").c_str(), 0600), 0);
    XServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    XScreen screen(server.Display());
    ASSERT_TRUE(screen.Connected());
    const std::string log = TempPath("waveform-pipe.log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        setenv("DISPLAY", server.Display().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        execl(bin, bin, "--tools", "--windowed", "--mode", "320x240", "--fixed-fps", "10", "--log", log.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    bool ended = false;
    const auto waitEnd = [&](int tenths) {
        for (int i = 0; i < tenths && !ended; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100)))
            ended = waitpid(child, &status, WNOHANG) == child;
    };
    const unsigned long demo = screen.WaitForWindow([](const std::string& n) { return n.rfind("Time ", 0) == 0; }, 120);
    const unsigned long panel = screen.WaitForWindow([](const std::string& n) { return n == "Demo Control"; }, 30);
    int waveColumns = 0;
    host::gfx::Image shot;
    for (int i = 0; panel && i < 100 && waveColumns < 300; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        if (!screen.Grab(panel, &shot)) break;
        waveColumns = 0;
        for (UINT x = 7; x < 593 && x < shot.width; ++x) {
            int n = 0;
            for (UINT y = 154 + 42; y < 154 + 120 && y < shot.height; ++y) {
                const D3DCOLOR c = shot.At(x, y);
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                n += b > 120 && b > r + 30 && g > 80;
            }
            waveColumns += n >= 3;
        }
    }
    if (demo) screen.PressKey(demo, "Escape");
    waitEnd(300);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    std::vector<std::string> lines;
    {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::remove(log.c_str());
    ASSERT_NE(demo, 0u) << "no render window";
    ASSERT_NE(panel, 0u) << "no control panel";
    EXPECT_GE(waveColumns, 300) << "the waveform runs along the strip";
    EXPECT_TRUE(ended) << "the program did not end after Escape";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(InOrder(lines, {"- Loading file: " + BuildFolder() + "/Lumaris.mp3", "WinMain end... Good bye!"}));
}

}  // namespace

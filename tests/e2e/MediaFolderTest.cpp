// The program finds its music and videos from any working folder: the working folder's own files first,
// then the installed copy (../share/lumaris/ beside the executable's folder), then the build folder's
// copy beside the executable; the log names the file opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

}  // namespace


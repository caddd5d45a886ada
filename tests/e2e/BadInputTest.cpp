// The program on bad input from its working directory and its command line: it either plays or ends with a
// clear message; it never crashes or hangs. Each run gets a working directory of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Run.h"
#include "support/MediaFiles.h"

namespace {

namespace fs = std::filesystem;

// The bytes of a file the build made beside the binary.
std::string BuiltFile(const std::string& name) {
    const char* bin = std::getenv("LUMARIS_BIN");
    std::ifstream in(fs::path(bin ? bin : "").parent_path() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A working directory with the built videos, so that only what a case breaks is missing or bad.
void LinkVideos(const testmedia::TempDir& dir) {
    const char* bin = std::getenv("LUMARIS_BIN");
    std::error_code ec;
    for (const char* video : {"fight1.avi", "fight2.avi"})
        fs::create_symlink(fs::absolute(fs::path(bin ? bin : "").parent_path() / video), dir / video, ec);
}

std::string Garbage(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
    return s;
}

TEST(BadMusic, TheDemoPlaysSilentlyToTheEndOfItsRun) {
    const std::string mp3 = BuiltFile("Lumaris.mp3");
    ASSERT_GT(mp3.size(), 100000u);
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"truncated", true, mp3.substr(0, mp3.size() / 50)},
        {"cut inside the first frame", true, mp3.substr(0, 300)},
        {"not an MP3", true, Garbage(64 * 1024)},
        {"a text", true, "<DEMO/>\n"},
    };
    for (const Case& c : cases) {
        testmedia::TempDir dir;
        LinkVideos(dir);
        if (c.present) Write(dir / "Lumaris.mp3", c.bytes);
        const RunResult r = RunLumaris("--headless --fixed-fps 20 --until 2", dir.Path(), LoneBinary());
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.stderrText;
        EXPECT_TRUE(InOrder(r.logLines, {"- Loading file: ./Lumaris.mp3", "End: CSound::LoadMP3()",
                                         "WinMain end... Good bye!"}))
            << c.name;
    }
}

TEST(BadScript, AnUnreadableOrBrokenScriptEndsWithItsMessageAndCodeOne) {
    testmedia::TempDir dir;
    LinkVideos(dir);
    fs::create_directory(dir / "a-directory.xml");
    Write(dir / "empty.xml", "");
    Write(dir / "broken.xml", "<DEMO><FLOAT id=\"a\" value=\"1\"></DEMO>");
    Write(dir / "binary.xml", Garbage(4096));
    struct Case {
        std::string file, message;
    };
    const Case cases[] = {
        {dir / "a-directory.xml", "Could not load the xmlscript-file: " + dir / "a-directory.xml"},
        {dir / "empty.xml", "Could not load the xmlscript-file: " + dir / "empty.xml"},
        {dir / "broken.xml", "Could not load the xmlscript-file: " + dir / "broken.xml"},
        {dir / "binary.xml", "Could not load the xmlscript-file: " + dir / "binary.xml"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunLumaris("--headless --fixed-fps 20 --until 1 --script " + c.file, dir.Path());
        EXPECT_EQ(r.exitCode, 1) << c.file << "\n" << r.stderrText;
        EXPECT_NE(r.stderrText.find("CRITICAL ERROR: " + c.message), std::string::npos) << r.stderrText;
    }
}

TEST(BadScript, AScriptWithoutTheProductionsIdsEndsWithTheLookupMessage) {
    testmedia::TempDir dir;
    LinkVideos(dir);
    Write(dir / "bare.xml", "<DEMO><FLOAT id=\"Other\" value=\"1\"/></DEMO>");
    const RunResult r = RunLumaris("--headless --fixed-fps 20 --until 1 --script " + dir / "bare.xml", dir.Path());
    EXPECT_EQ(r.exitCode, 1) << r.stderrText;
    // Which id is missed first depends on who asks first: the scenes while they are built, or the timeline.
    EXPECT_NE(r.stderrText.find("CRITICAL ERROR: Could not find the "), std::string::npos) << r.stderrText;
}

}  // namespace

namespace {

TEST(BadVideo, AMissingEmptyOrCorruptVideoEndsWithItsMessageAndCodeOne) {
    const std::string mp3 = BuiltFile("Lumaris.mp3");
    struct Case {
        const char* video;   // the one broken; the other is the built one
        bool present;
        std::string bytes, message;
    };
    const Case cases[] = {
        {"fight1.avi", false, "", "Could not add source filter to graph! hr=0x80070002"},
        {"fight2.avi", false, "", "Could not add source filter to graph! hr=0x80070002"},
        {"fight1.avi", true, "", "Could not connect pins! hr=0x"},
        {"fight2.avi", true, Garbage(64 * 1024), "Could not connect pins! hr=0x"},
    };
    for (const Case& c : cases) {
        testmedia::TempDir dir;
        Write(dir / "Lumaris.mp3", mp3);
        LinkVideos(dir);
        fs::remove(dir / c.video);
        if (c.present) Write(dir / c.video, c.bytes);
        const RunResult r = RunLumaris("--headless --fixed-fps 20 --until 1", dir.Path(), LoneBinary());
        EXPECT_EQ(r.exitCode, 1) << c.video << "\n" << r.stderrText;
        EXPECT_NE(r.stderrText.find("CRITICAL ERROR: " + c.message), std::string::npos) << c.video << "\n" << r.stderrText;
    }
}

}  // namespace

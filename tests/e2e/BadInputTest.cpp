// The program on bad input from its working directory and its command line: it either plays or ends with a
// clear message; it never crashes or hangs. Each run gets a working directory of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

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

// The system's line, then one that says why: the parser's reason and where, or what kind of file it is.
TEST(BadScript, AnUnreadableOrBrokenScriptEndsWithItsMessageAndCodeOne) {
    testmedia::TempDir dir;
    LinkVideos(dir);
    fs::create_directory(dir / "a-directory.xml");
    Write(dir / "empty.xml", "");
    Write(dir / "broken.xml", "<DEMO>\n<FLOAT id=\"a\" value=\"1\">\n</DEMO>");
    Write(dir / "binary.xml", Garbage(4096));
    const std::string fifo = dir / "fifo.xml", huge = dir / "huge.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Write(huge, "");
    fs::resize_file(huge, (64u << 20) + 1);   // sparse: no disk is used
    struct Case {
        std::string file, reason;   // an empty reason: the parser's, whatever it says about garbage
    };
    const Case cases[] = {
        {dir / "a-directory.xml", "Not a regular file"},
        {dir / "empty.xml", "No root element at line 1, column 1"},
        {dir / "broken.xml", "Start-end tags mismatch at line 3, column 3"},
        {dir / "binary.xml", ""},
        {"/dev/zero", "Not a regular file"},
        {fifo, "Not a regular file"},   // opened without waiting for a writer
        {huge, "The file is larger than 64 MB"},
    };
    // A hang would be a failure too: the run is cut off long before a test's time runs out.
    const std::string program = "timeout -s KILL 30 " + std::string(std::getenv("LUMARIS_BIN"));
    for (const Case& c : cases) {
        const RunResult r = RunLumaris("--headless --fixed-fps 20 --until 1 --script " + c.file, dir.Path(), program);
        EXPECT_EQ(r.exitCode, 1) << c.file << "\n" << r.stderrText;
        const std::string head = "CRITICAL ERROR: Could not load the xmlscript-file: " + c.file + "\n";
        EXPECT_NE(r.stderrText.find(head + c.reason + (c.reason.empty() ? "" : "\n")), std::string::npos) << r.stderrText;
        if (c.reason.empty()) {
            EXPECT_NE(r.stderrText.find(" at line ", r.stderrText.find(head)), std::string::npos) << r.stderrText;
        }
    }
}

// A script whose fault would only show when its value is first used (minutes into a run, or never: an end
// that never comes) is refused before anything is built or drawn, with the text that use would show.
TEST(BadScript, AScriptThatWouldFailWhenFirstUsedIsRefusedBeforeTheFirstFrame) {
    std::ifstream in(std::string(LUMARIS_SOURCE_DIR) + "/resources/script/demo.xml", std::ios::binary);
    const std::string builtIn{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(builtIn.empty());
    const std::string kEnd = R"(<FLOAT id="Scene1_EndTime" value="85.0"/>)";
    const std::string kFadeEnd = "\t\t<D3DXVECTOR4 id=\"\" x=\"0\" y=\"0\" z=\"0\" w=\"0\"/>\n\t</ANIMATOR_D3DXVECTOR4>\n\n\t<!-- Scene 5";
    struct Case {
        const char* name;
        std::string from, to, id, message;
    };
    const Case cases[] = {
        {"scene four's fade with one point", kFadeEnd, "\t</ANIMATOR_D3DXVECTOR4>\n\n\t<!-- Scene 5", "Scene4_Fade",
         "ERROR: CAnimator::CalcPosition - To few control points to animate"},
        {"a Catmull-Rom blur in scene four", R"(id="Scene4_BlurAmount" type="COS")", R"(id="Scene4_BlurAmount" type="CATMULLROM")",
         "Scene4_BlurAmount", "ERROR: CAnimator::CatmullRomInterpolate: Only types of D3DXVECTOR3 can be CatmullRom interpolated"},
        {"the production's end gone", R"(<FLOAT id="Scene5_Start" value="185"/>)", "", "Scene5_Start",
         "Could not find the Float with id: Scene5_Start"},
        {"an end beyond the float range", kEnd, R"(<FLOAT id="Scene1_EndTime" value="1e39"/>)", "Scene1_EndTime",
         "Not a finite number in the Float with id: Scene1_EndTime"},
        {"an end that is no number", kEnd, R"(<FLOAT id="Scene1_EndTime" value="nan"/>)", "Scene1_EndTime",
         "Not a finite number in the Float with id: Scene1_EndTime"},
    };
    for (const Case& c : cases) {
        testmedia::TempDir dir;
        LinkVideos(dir);
        std::string text = builtIn;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.name;
        const std::string script = dir / "demo.xml", shot = dir / "first.png";
        Write(script, text.replace(at, c.from.size(), c.to));
        const RunResult r =
            RunLumaris("--headless --fixed-fps 20 --until 1 --shot 0:" + shot + " --script " + script, dir.Path());
        EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.stderrText;
        EXPECT_NE(r.stderrText.find("CRITICAL ERROR: " + c.message + "\n"), std::string::npos) << c.name << "\n" << r.stderrText;
        EXPECT_TRUE(InOrder(r.logLines, {"Script refused: " + script + ": " + c.id + ": " + c.message})) << c.name;
        EXPECT_FALSE(InOrder(r.logLines, {"Start: CLumarisScene1::CLumarisScene1"})) << c.name << ": a scene was built";
        EXPECT_FALSE(fs::exists(shot)) << c.name;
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

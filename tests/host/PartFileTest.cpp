// Outputs that appear whole or not at all: written as NAME.part and renamed, a part a killed writer left
// taken over, a symbolic link written through to its file, and a device written as it is (never replaced).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/os/PartFile.h"
#include "support/MediaFiles.h"

namespace {

namespace fs = std::filesystem;
using host::os::PartFile;

// A file that cannot be opened reads as an empty string, so a missing output fails the comparison
// with its expected text instead of throwing.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PartFile, AFileIsWrittenWholeThroughItsPartAndALeftOverPartIsTakenOver) {
    testmedia::TempDir dir;
    const std::string path = dir / "out.png";
    // Each temporary stream closes at its semicolon, so the text is on disk before WriteWhole
    // runs. The left-over is 25 bytes against the 3 of "new": a part taken over without being
    // emptied would show in the result.
    std::ofstream(path + ".part") << "what a killed writer left";
    std::ofstream(path) << "old";
    ASSERT_TRUE(host::os::WriteWhole(path, "new", 3));
    EXPECT_EQ(Slurp(path), "new");
    EXPECT_FALSE(fs::exists(path + ".part"));
}

TEST(PartFile, ALinkIsWrittenThroughToItsFileAndStaysALink) {
    testmedia::TempDir dir;
    fs::create_directories(dir / "real");
    std::ofstream(dir / "real/out.png") << "old";
    fs::create_symlink(dir / "real/out.png", dir / "link.png");
    // A rename onto the link's own name would turn it into a regular file and leave "old" in
    // real/out.png; the checks below catch both.
    ASSERT_TRUE(host::os::WriteWhole(dir / "link.png", "new", 3));
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(Slurp(dir / "real/out.png"), "new");
    EXPECT_FALSE(fs::exists(dir / "link.png.part"));
    EXPECT_FALSE(fs::exists(dir / "real/out.png.part"));
}

TEST(PartFile, ADeviceIsWrittenAsItIsAndNeverReplaced) {
    std::string error;
    auto part = PartFile::Claim("/dev/null", PartFile::Kind::File, &error);
    ASSERT_NE(part, nullptr) << error;
    EXPECT_EQ(part->WritePath(), "/dev/null");
    EXPECT_TRUE(part->Commit(&error)) << error;
    // Let go before the checks, so that they also cover what the destructor does to the device's
    // path.
    part.reset();
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists("/dev/null.part"));
    // Cleared so that ENOSPC can only come from this call; /dev/full opens normally and fails on
    // writing.
    errno = 0;
    EXPECT_FALSE(host::os::WriteWhole("/dev/full", "x", 1));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(PartFile, AFolderAppearsWholeOrGoesIntoTheFolderThereWithItsOtherFiles) {
    testmedia::TempDir dir;
    struct Case {
        const char* name;
        bool there;   // the target folder exists beforehand, holding other.txt
        bool commit;
    };
    for (const Case& c : {Case{"new", false, true}, Case{"there", true, true}, Case{"abandoned", true, false}}) {
        const std::string target = dir / c.name;
        if (c.there) {
            fs::create_directories(target);
            std::ofstream(target + "/other.txt") << "x";
        }
        std::string error;
        // The trailing slash must not give "new/.part" inside the target; the second claim below
        // spells the folder without it and must still meet the same lock.
        auto part = PartFile::Claim(target + "/", PartFile::Kind::Folder, &error);
        ASSERT_NE(part, nullptr) << c.name << ": " << error;
        EXPECT_EQ(part->WritePath(), target + ".part") << c.name;
        ASSERT_TRUE(host::os::WriteWhole(part->WritePath() + "/frame.png", "f", 1)) << c.name;
        EXPECT_EQ(PartFile::Claim(target, PartFile::Kind::Folder, &error), nullptr) << c.name << ": a second writer";
        if (c.commit) {
            EXPECT_TRUE(part->Commit(&error)) << c.name << ": " << error;
        }
        // With no commit, destruction alone has to remove the part and the frame in it, leaving
        // other.txt untouched.
        part.reset();
        EXPECT_FALSE(fs::exists(target + ".part")) << c.name;
        EXPECT_EQ(fs::exists(target + "/frame.png"), c.commit) << c.name;
        EXPECT_EQ(fs::exists(target + "/other.txt"), c.there) << c.name;
    }
}

}  // namespace

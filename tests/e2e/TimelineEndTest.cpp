// The end of the production, run as a whole: exit code 0 at "Scene5_Start" with no frame presented there.
#include <gtest/gtest.h>

#include <filesystem>

#include "Run.h"

namespace {

TEST(Timeline, AtTheLastSceneEndTheProgramExitsWithZeroWithoutAFrameOrShutdown) {
    const std::string before = TempPath("before.png"), atEnd = TempPath("end.png");
    // A picture left by an earlier run would let the first existence check pass wrongly and make
    // the second fail.
    std::filesystem::remove(before);
    std::filesystem::remove(atEnd);
    // Steps of 1/20 s from 184.8 reach 185 after four, so one shot falls on the starting frame and
    // the other on the end.
    const RunResult r =
        RunLumaris("--headless --fixed-fps 20 --start 184.8 --shot 184.8:" + before + " --shot 185:" + atEnd);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(std::filesystem::exists(before)) << "frames before the end are presented";
    EXPECT_FALSE(std::filesystem::exists(atEnd)) << "no frame is presented at the end time";
    EXPECT_TRUE(InOrder(r.logLines, {"Start: CCamera::CreateCamera", "End: CSound::LoadMP3()"}));
    // A normal end also exits with 0; only the absent good-bye line tells the two apart.
    for (const std::string& line : r.logLines) EXPECT_NE(line, "WinMain end... Good bye!") << "the shutdown is skipped";
    std::filesystem::remove(before);
    std::filesystem::remove(atEnd);
}

}  // namespace

// The stage profile: what a frame's stages are charged, the table and JSON it is reported in.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "render/RenderTestSupport.h"
#include "render/StageProfile.h"
#include "support/SteppedClock.h"

namespace {

// The braces zero the stages not named in the list. A stage named twice keeps its last value.
CStageTimes Times(std::initializer_list<std::pair<EStage, double>> values) {
    CStageTimes t{};
    for (const auto& [stage, ms] : values) t[stage] = ms;
    return t;
}

TEST(StageProfile, OffItChargesNothingButStillKnowsTheRunningStage) {
    CStageProfile profile;
    profile.BeginFrame();
    // Switch returns the stage that was running before it; a frame starts out in STAGE_OTHER.
    EXPECT_EQ(profile.Switch(STAGE_GLOW_CAPTURE), STAGE_OTHER);
    // Long enough that a charge made by mistake would show up as clearly more than zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(profile.Switch(STAGE_BLUR_LEVELS), STAGE_GLOW_CAPTURE);
    for (double ms : profile.EndFrame()) EXPECT_EQ(ms, 0.0);
}

// On the stepped clock the frame runs as follows: other from 0 to 2 ms, render capture to 5, blur
// levels to 35, then render capture again to 45. Render capture thus gets 3 + 10 = 13 ms in two
// pieces.
TEST(StageProfile, OnEachStageIsChargedTheTimeUntilTheNextSwitchAndScopesNest) {
    using std::chrono::milliseconds;
    // Declared before the device so that it is destroyed after it; until then g_Log writes to the
    // temporary file.
    rendertest::LogCapture log;
    rendertest::RegisteredDevice device;   // every boundary of a profiled frame finishes its GL queue
    ASSERT_TRUE(device.Ok());
    testclock::SteppedClock clock;
    CStageProfile& profile = GetStageProfile();   // the one CStageScope switches
    profile.SetClock(clock.Source());
    // This profile is shared by the whole process, so the totals are emptied next, before the
    // frame, lest frames profiled earlier be counted with this one.
    profile.Enable(true);
    (void)profile.TakeTotals();
    profile.BeginFrame();
    clock.Step(milliseconds(2));
    profile.Switch(STAGE_RENDER_CAPTURE);
    clock.Step(milliseconds(3));
    {
        // The scope's end switches back to the stage it interrupted, so the 10 ms step after the
        // block goes to render capture.
        CStageScope blur(STAGE_BLUR_LEVELS);
        clock.Step(milliseconds(30));
        EXPECT_EQ(profile.Switch(STAGE_BLUR_LEVELS), STAGE_BLUR_LEVELS);   // the running stage again: no change
    }
    clock.Step(milliseconds(10));
    const CStageTimes t = profile.EndFrame();
    profile.Enable(false);
    // The clock is a local of this test, so the shared profile must not go on using its source.
    profile.SetClock(nullptr);

    EXPECT_DOUBLE_EQ(t[STAGE_OTHER], 2.0);
    EXPECT_DOUBLE_EQ(t[STAGE_BLUR_LEVELS], 30.0);
    EXPECT_DOUBLE_EQ(t[STAGE_RENDER_CAPTURE], 13.0);   // before the scope, and resumed once it ended
    EXPECT_EQ(t[STAGE_GLOW_CAPTURE], 0.0);
    double fSum = 0;
    for (double ms : t) fSum += ms;
    // 2 + 30 + 13 = 45, the sum of the steps: no time is lost or charged twice.
    EXPECT_DOUBLE_EQ(fSum, 45.0);
    // The frame is also kept for the next report.
    const CStageTotals totals = profile.TakeTotals();
    EXPECT_EQ(totals.Frames(), 1);
    EXPECT_EQ(totals.Mean()[STAGE_BLUR_LEVELS], t[STAGE_BLUR_LEVELS]);
    // Taking the totals also empties them.
    EXPECT_EQ(profile.TakeTotals().Frames(), 0);
}

// Without a clock of its own the profile reads the steady clock: a stage is charged at least the time
// slept in it, and no more than the wall time around the frame.
TEST(StageProfile, ByDefaultStagesAreChargedTheirWallTime) {
    CStageProfile profile;
    profile.Enable(true);
    // Taken before BeginFrame, with the end read after EndFrame, so the wall time encloses the
    // whole frame and bounds the sum of its stages from above.
    const auto tStart = std::chrono::steady_clock::now();
    profile.BeginFrame();
    profile.Switch(STAGE_STRIPES);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const CStageTimes t = profile.EndFrame();
    const double fWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_GE(t[STAGE_STRIPES], 5.0);
    double fSum = 0;
    for (double ms : t) fSum += ms;
    EXPECT_LE(fSum, fWallMs);
}

TEST(StageProfile, SamplingProfilesAFrameOnlyOnceItsIntervalHasPassedAndTheSinkGetsEachProfiledFrame) {
    using std::chrono::milliseconds;
    testclock::SteppedClock clock;
    CStageProfile profile(clock.Source());
    std::vector<CStageTimes> sunk;
    profile.SetFrameSink([&](const CStageTimes& t) { sunk.push_back(t); });
    const auto frame = [&](int iMs) {   // a frame of iMs spent in the stripes
        profile.BeginFrame();
        profile.Switch(STAGE_STRIPES);
        clock.Step(milliseconds(iMs));
        profile.EndFrame();
    };
    for (int i = 0; i < 5; ++i) frame(100);
    EXPECT_TRUE(sunk.empty()) << "off and not sampling: nothing profiled";

    // The interval is in seconds, 200 ms here, while the frames below are given in milliseconds.
    profile.SampleEvery(0.2);
    // The frames begin at 0, 39, 78, 117 and 156 ms after sampling is turned on; only the first is
    // due.
    for (int i = 0; i < 5; ++i) frame(39);   // 195 ms: one interval
    ASSERT_EQ(sunk.size(), 1u) << "the first frame is sampled, the rest of its interval not";
    EXPECT_DOUBLE_EQ(sunk[0][STAGE_STRIPES], 39.0);
    clock.Step(milliseconds(4));   // 199 ms since the sampled frame began
    // Begins at 199 ms and ends at 200. The test for a due sample is made at a frame's beginning,
    // so this one is skipped and the next, beginning at 200, is taken.
    frame(1);
    EXPECT_EQ(sunk.size(), 1u) << "a millisecond short of the interval";
    frame(1);
    EXPECT_EQ(sunk.size(), 2u) << "the next interval's first frame";
    clock.Step(milliseconds(500));   // a long stall samples one frame, not the intervals it spans
    frame(1);
    frame(1);
    EXPECT_EQ(sunk.size(), 3u);

    // Sampling is switched off, so the two frames that follow reach the sink only because the
    // profile is enabled: 3 + 2 = 5.
    profile.SampleEvery(0);
    profile.Enable(true);
    frame(1);
    frame(1);
    EXPECT_EQ(sunk.size(), 5u) << "enabled: every frame";
    // Sampled frames go into the totals just as those of an enabled profile do.
    EXPECT_EQ(profile.TakeTotals().Frames(), 5);
    profile.SetFrameSink(nullptr);
    frame(1);
    EXPECT_EQ(sunk.size(), 5u);
}

// Shares are taken from the last column alone: 6 of 8 ms is 75% and 2 of 8 is 25%. Present has
// time only in the first column, so it keeps its row with a share of 0.
TEST(StageProfile, TheTableListsTheStagesAnyColumnUsedWithTheFrameAndTheLastColumnsShares) {
    const std::string table = StageTable({{"one", Times({{STAGE_GLOW_CAPTURE, 3.0}, {STAGE_PRESENT, 1.0}})},
                                          {"all", Times({{STAGE_GLOW_CAPTURE, 6.0}, {STAGE_BLUR_MERGE, 2.0}})}});
    EXPECT_NE(table.find("stage ms                    one            all   share\n"), std::string::npos) << table;
    EXPECT_NE(table.find("glow capture              3.000          6.000   75.0%\n"), std::string::npos) << table;
    EXPECT_NE(table.find("blur merge                0.000          2.000   25.0%\n"), std::string::npos) << table;
    EXPECT_NE(table.find("present                   1.000          0.000    0.0%\n"), std::string::npos) << table;
    EXPECT_NE(table.find("frame                     4.000          8.000\n"), std::string::npos) << table;
    // Zero in both columns, so the stage gets no row.
    EXPECT_EQ(table.find("blur levels"), std::string::npos) << table;
}

TEST(StageProfile, TheJsonNamesEveryStage) {
    const nlohmann::json j = nlohmann::json::parse(StageJson(Times({{STAGE_STRIPES, 1.25}})));
    // The exact size, together with the lookup of each name, rules out extra keys and two stages
    // sharing a name.
    ASSERT_EQ(j.size(), static_cast<std::size_t>(STAGE_COUNT));
    for (int s = 0; s < STAGE_COUNT; ++s) EXPECT_TRUE(j.contains(StageName(s))) << StageName(s);
    EXPECT_EQ(j.at("stripes").get<double>(), 1.25);
    EXPECT_EQ(j.at("other").get<double>(), 0.0);
}

TEST(StageProfile, TotalsGiveMeansOverTheFramesAdded) {
    CStageTotals totals, more;
    totals.Add(Times({{STAGE_GLOW_MERGE, 2.0}}));
    totals.Add(Times({{STAGE_GLOW_MERGE, 4.0}, {STAGE_OVERLAYS, 1.0}}));
    more.Add(Times({{STAGE_GLOW_MERGE, 6.0}}));
    EXPECT_EQ(totals.Mean()[STAGE_GLOW_MERGE], 3.0);
    // A frame that lacks a stage counts as zero for it: 1 ms over two frames gives 0.5.
    EXPECT_EQ(totals.Mean()[STAGE_OVERLAYS], 0.5);
    totals.Merge(more);
    EXPECT_EQ(totals.Frames(), 3);
    // Merging adds sums and frame counts: (2 + 4 + 6) / 3 = 4. Averaging the two means, 3 and 6,
    // would give 4.5.
    EXPECT_EQ(totals.Mean()[STAGE_GLOW_MERGE], 4.0);
    // With no frames the mean is 0 rather than a division by zero.
    EXPECT_EQ(CStageTotals().Mean()[STAGE_GLOW_MERGE], 0.0);
}

}  // namespace

// The production's picture does not drift: one run from the start at 400x300 and a fixed 10 fps, with a shot
// at each moment that has a fixture in reference/, compared with those frames. Such a run gives the same
// bytes every time, so the allowance only covers rounding in work that is drawn differently but meant to be
// the same: at most 0.5/255 mean difference per channel and at most 0.1 % of pixels off by more than 4/255.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "Run.h"

namespace {

constexpr int kTimes[] = {2, 12, 30, 60, 80, 84, 90, 100, 125, 131, 140, 150, 165, 178};

std::string ReferencePath(int t) {
    return std::string(LUMARIS_SOURCE_DIR) + "/tests/e2e/reference/frame_" + std::to_string(t) + ".png";
}

// The comparison itself: a frame shifted by one brightness step everywhere passes, one with a small patch
// changed by more than the allowance does not.
TEST(ReferenceFrames, ToleranceLetsRoundingPassAndCatchesAChangedPatch) {
    Picture a;
    a.width = 100, a.height = 100;
    a.rgb.assign(100 * 100 * 3, 100);
    Picture rounded = a;
    for (std::size_t i = 0; i < rounded.rgb.size(); i += 7) rounded.rgb[i] = 101;
    const Difference r = Compare(a, rounded);
    EXPECT_LE(*std::max_element(r.mean.begin(), r.mean.end()), 0.5);
    EXPECT_EQ(r.offShare, 0.0);

    Picture patched = a;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) patched.rgb[(y * 100 + x) * 3 + 1] = 110;
    const Difference p = Compare(a, patched);
    EXPECT_NEAR(p.offShare, 16.0 / 10000.0, 1e-12);
    EXPECT_NEAR(p.mean[1], 16.0 * 10.0 / 10000.0, 1e-12);
    EXPECT_EQ(p.mean[0], 0.0);
}

// One run of the production on `path` (empty: the default), with `path` and the context's version in its log.
void ExpectReferenceFrames(const std::string& path, const std::string& versionPrefix) {
    std::string args = "--headless --mode 400x300 --fixed-fps 10 --until 178.05";
    if (!path.empty()) args += " --gl " + path;
    for (int t : kTimes) args += " --shot " + std::to_string(t) + ":" + TempPath("ref" + std::to_string(t) + ".png");
    const RunResult r = RunLumaris(args);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const std::string chosen = "gfx: path " + (path.empty() ? std::string("4.5") : path) + " on " + versionPrefix;
    EXPECT_TRUE(std::any_of(r.logLines.begin(), r.logLines.end(),
                            [&](const std::string& l) { return l.rfind(chosen, 0) == 0; }))
        << "no line starting \"" << chosen << "\" in the log";
    double worst = 0;
    for (int t : kTimes) {
        const std::string shot = TempPath("ref" + std::to_string(t) + ".png");
        const Picture now = Load(shot), reference = Load(ReferencePath(t));
        ASSERT_EQ(reference.width, 400) << "no reference frame at " << t << " s";
        ASSERT_EQ(reference.height, 300);
        ASSERT_EQ(now.width, 400) << "no shot at " << t << " s";
        ASSERT_EQ(now.height, 300);
        const Difference d = Compare(now, reference);
        worst = std::max(worst, *std::max_element(d.mean.begin(), d.mean.end()));
        const bool bSame = WithinTolerance(d);
        EXPECT_TRUE(bSame) << "at " << t << " s: mean difference " << d.mean[0] << " " << d.mean[1] << " " << d.mean[2]
                           << ", " << 100.0 * d.offShare << " % of pixels off by more than 4 (kept at " << shot << ")";
        if (bSame) std::filesystem::remove(shot);
    }
    std::printf("worst mean difference of the frames: %.4f/255\n", worst);
}


TEST(ReferenceFrames, TheProductionMatchesItsReferenceFrames) { ExpectReferenceFrames("", "4.5"); }

TEST(ReferenceFrames, TheProductionMatchesItsReferenceFramesOnOpenGl33) {
    const MesaOffers offers("MESA_GL_VERSION_OVERRIDE", "3.3");
    ExpectReferenceFrames("3.3", "3.3");
}

TEST(ReferenceFrames, TheProductionMatchesItsReferenceFramesOnOpenGlEs30) {
    const MesaOffers offers("MESA_GLES_VERSION_OVERRIDE", "3.0");
    ExpectReferenceFrames("es3", "OpenGL ES 3.0");
}

}  // namespace

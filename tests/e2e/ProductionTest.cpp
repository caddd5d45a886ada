// The whole production, run headless from the first frame to its end at a low fixed frame rate and a small
// mode: loading order, exit code, and picture statistics that tell the scenes apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "PngRgb.h"
#include "Run.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // Mean of (r + g + b) / 3 over rows [y0, y1) given as fractions of the height, 0 to 255.
    double Mean(double y0 = 0.0, double y1 = 1.0) const { return Over(y0, y1, [](double l) { return l; }); }
    // Share of pixels in rows [y0, y1) darker than 40.
    double DarkShare(double y0, double y1) const { return Over(y0, y1, [](double l) { return l < 40.0 ? 1.0 : 0.0; }); }

    template <class F>
    double Over(double y0, double y1, F f) const {
        double sum = 0.0;
        int n = 0;
        for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y)
            for (int x = 0; x < width; ++x, ++n) {
                const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                sum += f((p[0] + p[1] + p[2]) / 3.0);
            }
        return n ? sum / n : 0.0;
    }
};

// Mean over all pixels and channels of |a - b|, 0 to 255.
double MeanDifference(const Picture& a, const Picture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
    return sum / static_cast<double>(a.rgb.size());
}

Picture Load(const std::string& path) {
    Picture p;
    p.rgb = ReadPngRgb(path, p.width, p.height);
    return p;
}

// The title is white letters that darken what is under them: a band of dark letters across the middle of an
// otherwise bright picture.
bool ShowsTheTitle(const Picture& p) {
    return p.DarkShare(0.45, 0.55) - p.DarkShare(0.2, 0.3) > 0.1 && p.Mean(0.2, 0.3) > 80.0;
}

TEST(Production, PlaysFromTheLoadingScreenToTheEndWithEachSceneInItsPlace) {
    const std::vector<std::string> times = {"0", "2", "30", "60", "83", "100", "150"};
    std::string args = "--headless --mode 320x240 --fixed-fps 2";
    for (const std::string& t : times) args += " --shot " + t + ":" + TempPath("at" + t + ".png");
    const RunResult r = RunLumaris(args);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;

    // Every loading tick, in order, before the first frame starts the television's video.
    std::vector<std::string> expected;
    for (int i = 1; i <= 35; ++i) expected.push_back("-- Loading tick: " + std::to_string(i));
    expected.push_back("- Starting the DirectShow graph!");
    EXPECT_TRUE(InOrder(r.logLines, expected));
    int ticks = 0;
    for (const std::string& line : r.logLines) ticks += line.rfind("-- Loading tick: ", 0) == 0;
    EXPECT_EQ(ticks, 35);

    std::map<std::string, Picture> at;
    for (const std::string& t : times) {
        at[t] = Load(TempPath("at" + t + ".png"));
        std::filesystem::remove(TempPath("at" + t + ".png"));
        ASSERT_EQ(at[t].width, 320) << "no picture at " << t;
        ASSERT_EQ(at[t].height, 240);
    }
    // The first frame is the loading picture alone (the scene is faded to black); two seconds on, the
    // scene has barely come up and the picture has barely faded; by 30 s the opening scene has taken over.
    EXPECT_GT(at["0"].Mean(), 20.0);
    EXPECT_LT(MeanDifference(at["2"], at["0"]), 12.0) << MeanDifference(at["2"], at["0"]);
    EXPECT_GT(MeanDifference(at["30"], at["0"]), 25.0) << MeanDifference(at["30"], at["0"]);
    EXPECT_GT(at["30"].Mean(), 20.0);
    // The title comes with the blur at the end of scene one, not before.
    EXPECT_TRUE(ShowsTheTitle(at["83"])) << at["83"].DarkShare(0.45, 0.55) << " " << at["83"].Mean(0.2, 0.3);
    EXPECT_FALSE(ShowsTheTitle(at["60"]));
    // Scene two's sunlit sky box is far brighter than the space of scenes one and four.
    EXPECT_GT(at["100"].Mean(), 1.5 * at["60"].Mean()) << at["100"].Mean() << " vs " << at["60"].Mean();
    EXPECT_GT(at["150"].Mean(), 10.0);
}

// Every scene, effect and video frame of the production at a small mode, with the driver reporting each GL
// fault at its call: none is reported, and the run ends as it always does (exit code 0 at the production's
// end: nothing else ends this run).
TEST(Production, PlaysToTheEndWithoutAGlFault) {
    const RunResult r = RunLumaris("--headless --mode 160x120 --fixed-fps 5 --gl-debug");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.stderrText.find("GL fault"), std::string::npos) << r.stderrText;
    for (const std::string& line : r.logLines) EXPECT_NE(line.rfind("gfx: GL ", 0), 0u) << line;
    EXPECT_TRUE(InOrder(r.logLines, {"-- Loading tick: 35", "- Starting the DirectShow graph!"}));
}

}  // namespace

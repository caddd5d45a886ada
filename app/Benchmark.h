// The frame-time benchmark: headless, on the fixed frame step, over the production or --start/--until.
// Each frame is timed from the end of the one before to the moment the GPU has finished it, less any time
// the page waited for the browser in between (the GPU had finished before it), and counted
// for the scene its demo time falls in. The report (a table and one JSON line on stdout) is printed when
// the run ends, however it ends: range, production end (an exit hook), or Ctrl+C. Every fourth frame is
// profiled stage by stage (finishing the GL queue at each stage boundary, which stops llvmpipe from
// overlapping one stage's vertex work with the last one's pixels): those frames give each scene's mean time
// per stage, and the frame statistics come from the others, so the profile does not slow what they measure.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/StageProfile.h"

struct CFrameStats {
    int iFrames = 0;   // every frame, profiled or not
    double fMeanMs = 0, fMedianMs = 0, fP99Ms = 0;
    double fFps = 0;   // 1000 / mean
};

// Mean, median (middle pair averaged) and 99th percentile (nearest rank) of frame times in ms.
CFrameStats ComputeFrameStats(std::vector<double> frameMs);

struct CBenchmarkReport {
    struct CScene {
        std::string strName;
        CFrameStats stats;
        CStageTimes stages{};   // mean ms per stage
    };
    unsigned uWidth = 0, uHeight = 0;
    int iFps = 0;               // the fixed step is 1 / iFps
    double fStartupSeconds = 0;
    std::vector<CScene> scenes;   // in the production's order, only those drawn
    CFrameStats all;
    CStageTimes allStages{};

    std::string Table() const;
    std::string Json() const;   // one line
};

class CBenchmark {
public:
    static std::unique_ptr<CBenchmark> FromOptions();   // null unless --benchmark
    ~CBenchmark();
    CBenchmark(const CBenchmark&) = delete;
    CBenchmark& operator=(const CBenchmark&) = delete;

    // Before the frame: turns the stage profile on for the frames that are profiled.
    void BeginFrame();
    // After the demo drew a frame: waits for the GPU and records the frame's time and its stage times under
    // its scene.
    void EndFrame(const CStageTimes& stages);
    // Prints the report once; later calls do nothing. False when it could not be written whole (the
    // reason is on stderr then): a benchmark whose figures went nowhere has failed.
    bool Finish();
    CBenchmarkReport Report() const;

private:
    CBenchmark() = default;

    static constexpr int kScenes = 3;
    static constexpr int kProfileEvery = 4;
    std::vector<double> m_frameMs[kScenes];       // frames not profiled
    std::vector<double> m_profiledMs[kScenes];    // profiled frames; their times only count when no other frame does
    int m_iFrame = 0;
    bool m_bProfiled = false;                     // this frame
    CStageTotals m_stages[kScenes];
    std::chrono::steady_clock::time_point m_tLastEnd;
    std::int64_t m_iGivenNs = 0;     // the time given to the browser (in the page) at m_tLastEnd
    double m_fStartupSeconds = -1;   // until the first frame is done
    bool m_bFinished = false;
    bool m_bWritten = false;
};

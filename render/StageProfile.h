// Where a frame's time goes, stage by stage. While profiling, every stage boundary finishes the GL queue, so
// the wall time between two boundaries is the work of that stage alone: llvmpipe's timer queries do not
// measure its threaded rasterizer, and a queue left unfinished would charge one stage's pixels to the next.
// With profiling off, switching stages costs one branch and draws exactly as before.
#pragma once
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

enum EStage {
    STAGE_OTHER,            // inside the frame, outside every named stage: animators, camera, state set-up
    STAGE_GLOW_CAPTURE,     // the scene pass that draws what glows
    STAGE_GLOW_BRIGHT,      // the glow's bright pass
    STAGE_GLOW_LEVELS,      // the glow's blurred levels
    STAGE_RENDER_CAPTURE,   // the scene pass that draws what is shown
    STAGE_GLOW_MERGE,       // the glow added onto the shown pass
    STAGE_STRIPES,          // the additive stripes, in either pass
    STAGE_BLUR_LEVELS,      // the blur pyramid's levels
    STAGE_BLUR_MERGE,       // the blur pyramid's merge onto the frame
    STAGE_OVERLAYS,         // border, title, fades
    STAGE_LOADING,          // the loading screen
    STAGE_PRESENT,          // present, shots and capture read-back
    STAGE_COUNT
};

// Milliseconds per stage.
using CStageTimes = std::array<double, STAGE_COUNT>;

const char* StageName(int iStage);

// A table with one row per stage (stages no column used are left out), one column per named set of mean
// times, a "frame" row with each column's sum, and each stage's share in percent of the last column's frame.
struct CStageColumn {
    std::string strName;
    CStageTimes times;
};
std::string StageTable(const std::vector<CStageColumn>& columns);

// {"glow capture":1.2340,...}: every stage, mean ms.
std::string StageJson(const CStageTimes& times);

// Sums frames' stage times and gives their means: the benchmark keeps one per scene, --profile one per
// stretch of the log.
class CStageTotals {
public:
    void Add(const CStageTimes& frame);
    void Merge(const CStageTotals& other);
    int Frames() const { return m_iFrames; }
    CStageTimes Mean() const;
    void Reset() { *this = CStageTotals(); }

private:
    CStageTimes m_Sum{};
    int m_iFrames = 0;
};

class CStageProfile {
public:
    using Clock = std::chrono::steady_clock;
    // Where stage times and sampling intervals are read: the steady clock, unless a test steps time itself.
    using ClockSource = std::function<Clock::time_point()>;

    explicit CStageProfile(ClockSource now = &Clock::now) : m_Now(std::move(now)) {}
    // Empty: the steady clock again.
    void SetClock(ClockSource now) { m_Now = now ? std::move(now) : ClockSource(&Clock::now); }
    Clock::time_point Now() const { return m_Now(); }

    // Profiling on: stage boundaries finish the GPU's queue and time the stages. Off by default.
    void Enable(bool bOn) { m_bOn = bOn; }
    // What waits for the GPU at a profiled frame's stage boundaries, so that a stage's work lies inside its
    // time even on renderers that defer it (null: nothing waits). The program gives it at start-up.
    using GpuFinish = void (*)();
    void SetGpuFinish(GpuFinish pFinish) { m_pFinishGpu = pFinish; }
    bool IsOn() const { return m_bOn; }
    bool InFrame() const { return m_bInFrame; }
    // Besides Enable's frames, profiles a frame whenever `fSeconds` have passed since the last sampled one
    // began (0: never), so a live view costs a bounded few profiled frames a second whatever the frame rate.
    void SampleEvery(double fSeconds) { m_fSampleEvery = fSeconds; }
    // Called with every profiled frame's stage times as it closes (empty: nobody).
    void SetFrameSink(std::function<void(const CStageTimes&)> sink) { m_Sink = std::move(sink); }
    bool HasFrameSink() const { return static_cast<bool>(m_Sink); }

    // Opens a frame in STAGE_OTHER, zeroing its times.
    void BeginFrame();
    // Makes `eStage` the running stage and returns the one it replaces; outside a frame it only records which.
    EStage Switch(EStage eStage);
    // Closes the frame and returns its stage times (all zero when profiling is off).
    const CStageTimes& EndFrame();

    // The frames closed since the last call, loading-screen frames included, and a fresh start.
    CStageTotals TakeTotals();

private:
    void Charge(Clock::time_point tNow);

    ClockSource m_Now;
    void FinishGpu() const {
        if (m_pFinishGpu) m_pFinishGpu();
    }

    bool m_bOn = false;
    bool m_bInFrame = false;
    GpuFinish m_pFinishGpu = nullptr;
    double m_fSampleEvery = 0;               // seconds; 0: no sampling
    Clock::time_point m_tLastSample;         // start of the last sampled frame
    std::function<void(const CStageTimes&)> m_Sink;
    EStage m_eCurrent = STAGE_OTHER;
    Clock::time_point m_tStageStart;
    CStageTimes m_Frame{};
    CStageTotals m_Totals;
};

CStageProfile& GetStageProfile();

// The stage for the rest of a block; the stage before it resumes at the end.
class CStageScope {
public:
    explicit CStageScope(EStage eStage) : m_ePrevious(GetStageProfile().Switch(eStage)) {}
    ~CStageScope() { GetStageProfile().Switch(m_ePrevious); }
    CStageScope(const CStageScope&) = delete;
    CStageScope& operator=(const CStageScope&) = delete;

private:
    EStage m_ePrevious;
};

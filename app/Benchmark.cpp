/*
 * Times the frames of a run and prints per-scene and overall statistics as a table followed by a
 * JSON line. FromOptions starts the clock and registers an exit hook; BeginFrame then has to come
 * before a frame and EndFrame after it, because BeginFrame decides whether the frame is profiled
 * and EndFrame files its time by that decision. Report turns the per-scene lists into figures, and
 * Finish prints them once, whether the destructor or the exit hook, through g_pActiveBenchmark,
 * gets there first.
 */
#include "app/Benchmark.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "app/Options.h"
#include "app/SetupDialog.h"
#include "app/WinMain.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "demo/Demo.h"
#include "host/gfx/GpuFinish.h"
#include "host/os/Process.h"
#include "platform/win/Platform.h"

namespace {

// Indexed by the same scene number as m_frameMs, so the order must match CDemo::EScene.
constexpr const char* kSceneNames[] = {"LumarisScene1", "LumarisScene2", "LumarisScene4"};

CBenchmark* g_pActiveBenchmark = nullptr;

// The production ends the process inside a frame: the report is printed then.
void FinishAtExit() {
    if (g_pActiveBenchmark && !g_pActiveBenchmark->Finish()) {
        // _Exit does not run the normal stdio clean-up, so buffered output is flushed first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

std::string StatsJson(const CFrameStats& s) {
    return FormatString(R"("frames":%d,"mean_ms":%.4f,"median_ms":%.4f,"p99_ms":%.4f,"fps":%.2f)", s.iFrames, s.fMeanMs,
                        s.fMedianMs, s.fP99Ms, s.fFps);
}

std::string StatsRow(const std::string& strName, const CFrameStats& s) {
    return FormatString("%-16s %8d %10.3f %10.3f %10.3f %10.1f\n", strName.c_str(), s.iFrames, s.fMeanMs, s.fMedianMs,
                        s.fP99Ms, s.fFps);
}

}  // namespace

// Takes the times by value because sorting reorders them. An empty list gives all zeros.
CFrameStats ComputeFrameStats(std::vector<double> frameMs) {
    CFrameStats s;
    if (frameMs.empty()) return s;
    std::sort(frameMs.begin(), frameMs.end());
    const std::size_t n = frameMs.size();
    s.iFrames = static_cast<int>(n);
    s.fMeanMs = std::accumulate(frameMs.begin(), frameMs.end(), 0.0) / static_cast<double>(n);
    // For 10, 12, 14, 40 the middle pair is at indices 1 and 2, giving 13.
    s.fMedianMs = n % 2 ? frameMs[n / 2] : (frameMs[n / 2 - 1] + frameMs[n / 2]) / 2;
    // With 150 frames the rank is ceil(148.5) = 149, which is index 148 in the sorted list.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    s.fP99Ms = frameMs[std::max<std::size_t>(rank, 1) - 1];
    s.fFps = s.fMeanMs > 0 ? 1000.0 / s.fMeanMs : 0.0;
    return s;
}

std::string CBenchmarkReport::Table() const {
    std::string text = FormatString("Benchmark at %ux%u, fixed step 1/%d s\n", uWidth, uHeight, iFps);
    text += FormatString("%-16s %8s %10s %10s %10s %10s\n", "scene", "frames", "mean ms", "median ms", "p99 ms", "fps");
    for (const CScene& s : scenes) text += StatsRow(s.strName, s.stats);
    text += StatsRow("all", all);
    text += FormatString("start-up: %.3f s\n", fStartupSeconds);
    std::vector<CStageColumn> columns;
    for (const CScene& s : scenes) columns.push_back({s.strName, s.stages});
    columns.push_back({"all", allStages});
    text += StageTable(columns);
    return text;
}

std::string CBenchmarkReport::Json() const {
    std::string text = FormatString(R"({"width":%u,"height":%u,"step_fps":%d,"startup_s":%.3f,"scenes":[)", uWidth,
                                    uHeight, iFps, fStartupSeconds);
    for (std::size_t i = 0; i < scenes.size(); ++i)
        text += (i ? ",{" : "{") + FormatString(R"("scene":"%s",)", scenes[i].strName.c_str()) + StatsJson(scenes[i].stats) +
                R"(,"stages":)" + StageJson(scenes[i].stages) + "}";
    return text + "],\"all\":{" + StatsJson(all) + "}}";
}

std::unique_ptr<CBenchmark> CBenchmark::FromOptions() {
    if (!g_Options.bBenchmark) return nullptr;
    std::unique_ptr<CBenchmark> pBenchmark(new CBenchmark());
    // The first frame is timed from here, having no earlier frame end to start from.
    pBenchmark->m_tLastEnd = std::chrono::steady_clock::now();
    pBenchmark->m_iGivenNs = platform::win::TimeGivenToBrowserNs();
    g_pActiveBenchmark = pBenchmark.get();
    // The static registers the hook once per process; it looks up the active benchmark when it
    // runs.
    static const bool bHooked = std::atexit(FinishAtExit) == 0;
    (void)bHooked;
    host::os::CatchInterrupt();
    return pBenchmark;
}

CBenchmark::~CBenchmark() {
    // Must come before the pointer is cleared and the members go, since the report is built from
    // them.
    Finish();
    if (g_pActiveBenchmark == this) g_pActiveBenchmark = nullptr;
}

void CBenchmark::BeginFrame() {
    if (m_bFinished) return;
    // The second frame is the first profiled: a range of two frames still has one of each.
    m_bProfiled = g_Options.bProfile || m_iFrame % kProfileEvery == 1;
    ++m_iFrame;
    GetStageProfile().Enable(m_bProfiled);
}

void CBenchmark::EndFrame(const CStageTimes& stages) {
    if (m_bFinished) return;
    // The clock is read only after this wait, so the GPU's work counts towards this frame and not
    // the next.
    host::gfx::FinishGpuWork(GetDevice());
    const auto tNow = std::chrono::steady_clock::now();
    if (m_fStartupSeconds < 0) m_fStartupSeconds = host::os::SecondsSinceProcessStart();
    // In the page the frame loop waits for the browser's frame at each pass; the frame is what the program
    // spends, as natively, where no time is given away.
    const std::int64_t iGivenNs = platform::win::TimeGivenToBrowserNs();
    // If 20 ms passed and the browser's total grew by 4,000,000 ns, the frame counts as 16 ms.
    const double fMs = std::chrono::duration<double, std::milli>(tNow - m_tLastEnd).count() -
                       static_cast<double>(iGivenNs - m_iGivenNs) * 1e-6;
    m_tLastEnd = tNow;
    m_iGivenNs = iGivenNs;
    const CDemo::EScene eScene = CDemo::ChooseScene(GetDemoTime());
    // SCENE_END has no slot in the per-scene arrays, so such a frame is timed but not stored.
    if (eScene != CDemo::SCENE_END) {
        if (m_bProfiled) {
            m_profiledMs[eScene].push_back(fMs);
            m_stages[eScene].Add(stages);
        } else {
            m_frameMs[eScene].push_back(fMs);
        }
    }
    // Tested after recording, so the frame during which the interrupt came is still counted.
    if (host::os::InterruptRequested()) g_bRunning = false;
}

CBenchmarkReport CBenchmark::Report() const {
    CBenchmarkReport r;
    r.uWidth = g_SelectedMode.Width;
    r.uHeight = g_SelectedMode.Height;
    r.iFps = g_Options.iFps;
    // Still -1 when no frame was completed; reported as 0 then.
    r.fStartupSeconds = std::max(0.0, m_fStartupSeconds);
    std::vector<double> all;
    CStageTotals allStages;
    int iAllFrames = 0;
    for (int i = 0; i < kScenes; ++i) {
        const int iFrames = static_cast<int>(m_frameMs[i].size() + m_profiledMs[i].size());
        if (iFrames == 0) continue;
        // Falls back to profiled times when a scene has no others, as when bProfile profiles every
        // frame.
        const std::vector<double>& timed = m_frameMs[i].empty() ? m_profiledMs[i] : m_frameMs[i];
        r.scenes.push_back({kSceneNames[i], ComputeFrameStats(timed), m_stages[i].Mean()});
        // Replaces the count of timed frames: 3 plain and 1 profiled show as 4, though the mean
        // comes from 3.
        r.scenes.back().stats.iFrames = iFrames;
        iAllFrames += iFrames;
        all.insert(all.end(), timed.begin(), timed.end());
        allStages.Merge(m_stages[i]);
    }
    r.allStages = allStages.Mean();
    // Computed over the pooled frame times, not the scenes' means, so a longer scene weighs more.
    r.all = ComputeFrameStats(all);
    r.all.iFrames = iAllFrames;
    return r;
}

bool CBenchmark::Finish() {
    if (m_bFinished) return m_bWritten;
    m_bFinished = true;
    const CBenchmarkReport r = Report();
    // printf may only fill the buffer, so the flush is checked too before the report counts as
    // written.
    m_bWritten = std::printf("%s%s\n", r.Table().c_str(), r.Json().c_str()) >= 0 && std::fflush(stdout) == 0;
    if (!m_bWritten) std::fprintf(stderr, "lumaris: cannot write the benchmark report: %s\n", std::strerror(errno));
    return m_bWritten;
}

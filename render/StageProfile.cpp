/*
 * Charges the wall time between two stage boundaries to the stage that was running, then sums
 * frames into means and prints them as a table or JSON. BeginFrame decides whether a frame is
 * timed, Switch moves the charge from stage to stage, and EndFrame closes the frame and passes its
 * times to the totals and the sink.
 */
#include "render/StageProfile.h"

#include "core/Log.h"

namespace {

// EStage indexes this array, so a new stage needs its name at the same position.
constexpr const char* kStageNames[STAGE_COUNT] = {
    "other",         "glow capture", "glow bright", "glow levels", "render capture", "glow merge",
    "stripes",       "blur levels",  "blur merge",  "overlays",    "loading screen", "present",
};

}  // namespace

const char* StageName(int iStage) { return iStage >= 0 && iStage < STAGE_COUNT ? kStageNames[iStage] : "?"; }

std::string StageTable(const std::vector<CStageColumn>& columns) {
    std::string text = FormatString("%-16s", "stage ms");
    for (const CStageColumn& c : columns) text += FormatString(" %14s", c.strName.c_str());
    text += FormatString(" %7s\n", "share");
    std::vector<double> frame(columns.size(), 0.0);
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (double ms : columns[c].times) frame[c] += ms;
    for (int s = 0; s < STAGE_COUNT; ++s) {
        bool bUsed = false;
        for (const CStageColumn& c : columns) bUsed = bUsed || c.times[s] > 0.0;
        // With no columns nothing counts as used, so columns.back() below is not reached.
        if (!bUsed) continue;
        text += FormatString("%-16s", StageName(s));
        for (const CStageColumn& c : columns) text += FormatString(" %14.3f", c.times[s]);
        // If the last column has 2 ms here in an 8 ms frame, the share prints as 25.0%.
        const double fLast = columns.back().times[s], fFrame = frame.back();
        text += FormatString(" %6.1f%%\n", fFrame > 0 ? 100.0 * fLast / fFrame : 0.0);
    }
    text += FormatString("%-16s", "frame");
    for (double ms : frame) text += FormatString(" %14.3f", ms);
    return text + "\n";
}

std::string StageJson(const CStageTimes& times) {
    std::string text = "{";
    for (int s = 0; s < STAGE_COUNT; ++s) text += FormatString(R"(%s"%s":%.4f)", s ? "," : "", kStageNames[s], times[s]);
    return text + "}";
}

void CStageProfile::BeginFrame() {
    m_Frame.fill(0.0);
    m_eCurrent = STAGE_OTHER;
    m_bInFrame = m_bOn;
    if (!m_bInFrame && m_fSampleEvery > 0) {
        const Clock::time_point tNow = m_Now();
        if (std::chrono::duration<double>(tNow - m_tLastSample).count() >= m_fSampleEvery) {
            m_tLastSample = tNow;
            m_bInFrame = true;
        }
    }
    if (!m_bInFrame) return;
    // Empties the queue before the clock starts, so earlier work is not charged to STAGE_OTHER.
    FinishGpu();
    m_tStageStart = m_Now();
}

void CStageProfile::Charge(Clock::time_point tNow) {
    m_Frame[m_eCurrent] += std::chrono::duration<double, std::milli>(tNow - m_tStageStart).count();
    // One instant ends a stage and starts the next, so the stage times add up to the whole frame.
    m_tStageStart = tNow;
}

EStage CStageProfile::Switch(EStage eStage) {
    const EStage ePrevious = m_eCurrent;
    if (m_bInFrame && eStage != m_eCurrent) {
        // The wait comes before the clock is read, so it counts for the stage being left.
        FinishGpu();
        Charge(m_Now());
    }
    m_eCurrent = eStage;
    return ePrevious;
}

const CStageTimes& CStageProfile::EndFrame() {
    if (m_bInFrame) {
        FinishGpu();
        Charge(m_Now());
    }
    if (m_bInFrame) {
        m_Totals.Add(m_Frame);
        if (m_Sink) m_Sink(m_Frame);
    }
    m_bInFrame = false;
    m_eCurrent = STAGE_OTHER;
    // The next BeginFrame zeroes the array behind this reference; copy it to keep the times.
    return m_Frame;
}

CStageTotals CStageProfile::TakeTotals() {
    CStageTotals totals = m_Totals;
    m_Totals.Reset();
    return totals;
}

CStageProfile& GetStageProfile() {
    static CStageProfile profile;
    return profile;
}

void CStageTotals::Add(const CStageTimes& frame) {
    for (int s = 0; s < STAGE_COUNT; ++s) m_Sum[s] += frame[s];
    ++m_iFrames;
}

// Adds sums and counts, not means: 10 frames of 2 ms and 30 of 1 ms give 50 / 40 = 1.25 ms.
void CStageTotals::Merge(const CStageTotals& other) {
    for (int s = 0; s < STAGE_COUNT; ++s) m_Sum[s] += other.m_Sum[s];
    m_iFrames += other.m_iFrames;
}

CStageTimes CStageTotals::Mean() const {
    CStageTimes mean{};
    if (m_iFrames == 0) return mean;
    for (int s = 0; s < STAGE_COUNT; ++s) mean[s] = m_Sum[s] / m_iFrames;
    return mean;
}

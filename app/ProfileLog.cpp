/*
 * Logs mean stage times at intervals: Poll compares the elapsed wall time with the interval and
 * leaves the output to Flush, which also works when called directly.
 */
#include "app/ProfileLog.h"

#include <sstream>
#include <string>

#include "core/Log.h"

CProfileLog::CProfileLog(double fEverySeconds)
    : m_fEverySeconds(fEverySeconds), m_tStart(std::chrono::steady_clock::now()) {}

void CProfileLog::Poll() {
    const auto tNow = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(tNow - m_tStart).count() >= m_fEverySeconds) Flush();
}

void CProfileLog::Flush() {
    // Restarted before the empty check, so an interval without frames also begins a new one.
    m_tStart = std::chrono::steady_clock::now();
    const CStageTotals totals = GetStageProfile().TakeTotals();
    if (totals.Frames() == 0) return;
    g_Log.Append("- Stage profile over ").AppendInt(totals.Frames()).Append(" frames:").EndLine(g_cEndLine);
    std::istringstream table(StageTable({{"mean", totals.Mean()}}));
    for (std::string strLine; std::getline(table, strLine);) g_Log.Append(strLine).EndLine(g_cEndLine);
}

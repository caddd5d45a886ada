// --profile: the frame's stage times, averaged over a few seconds of running, written to the log as a table.
#pragma once
#include <chrono>

#include "render/StageProfile.h"

class CProfileLog {
public:
    explicit CProfileLog(double fEverySeconds = 3.0);
    // Adds a frame; once the stretch is long enough, logs its table and starts the next.
    void Add(const CStageTimes& frame);
    // Logs what has been added since the last table, if anything.
    void Flush();

private:
    double m_fEverySeconds;
    std::chrono::steady_clock::time_point m_tStart;
    CStageTotals m_Totals;
};

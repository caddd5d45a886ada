// --profile: the stage profile's frames, averaged over a few seconds of running, written to the log as a table.
#pragma once
#include <chrono>

#include "render/StageProfile.h"

class CProfileLog {
public:
    explicit CProfileLog(double fEverySeconds = 3.0);
    // After a frame: once the stretch is long enough, logs the table of the frames the profile closed in it.
    void Poll();
    // Logs the frames closed since the last table, if any.
    void Flush();

private:
    double m_fEverySeconds;
    std::chrono::steady_clock::time_point m_tStart;
};

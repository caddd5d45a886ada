// Waiting on what keeps the wall clock's time (a pipeline playing, a thread's work): a loaded machine may
// start it late, which the wait absorbs, so tests bound how long it may take generously rather than tightly.
#pragma once
#include <chrono>
#include <thread>

namespace testclock {

// Polls `reached` until it holds or `limit` of wall time has passed; its last answer.
template <class F>
bool Eventually(F reached, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    using Clock = std::chrono::steady_clock;
    for (const auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
        if (reached()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return reached();
}

}  // namespace testclock

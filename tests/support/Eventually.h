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

namespace testclock {

// A video graph started and seeked to 1 s reaches 1 s (within Eventually's wait) and is never seen in the
// middle of its first second, as it would be for the best part of a second playing from 0 s in real time,
// however late a loaded machine starts it. `position` is its IMediaPosition.
template <class Position>
bool SkipsItsFirstSecond(Position* position) {
    bool bMiddle = false;
    const bool bReached = Eventually([&] {
        double t = 0;
        if (FAILED(position->get_CurrentPosition(&t))) return false;
        bMiddle = bMiddle || (t > 0.2 && t < 0.8);
        return t >= 1.0;
    });
    return bReached && !bMiddle;
}

}  // namespace testclock

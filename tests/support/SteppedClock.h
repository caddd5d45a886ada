// A steady clock that moves only when the test steps it, for classes that take their clock as a function:
// their durations and intervals come out exact whatever the machine's load.
#pragma once
#include <chrono>
#include <functional>

namespace testclock {

class SteppedClock {
public:
    using Clock = std::chrono::steady_clock;

    // Far from the clock's epoch, as a real steady clock is after boot.
    SteppedClock() : m_tNow(Clock::time_point(std::chrono::hours(1))) {}
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;

    void Step(std::chrono::microseconds d) { m_tNow += d; }
    Clock::time_point Now() const { return m_tNow; }
    // What the class reads; valid while this clock lives.
    std::function<Clock::time_point()> Source() const {
        return [this] { return m_tNow; };
    }

private:
    Clock::time_point m_tNow;
};

}  // namespace testclock

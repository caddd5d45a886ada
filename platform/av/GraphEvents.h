// A graph's event queue. Streaming threads and the main thread's frame puller add events; GetEvent takes
// them on the main thread, in order, waiting as long as it is asked to. A renderer's error is an event too
// (EC_ERROR_STILLPLAYING), so that it reaches the thread that can report it; only one waits at a time, so a
// renderer failing on every frame cannot bury the end of the stream behind its errors.
#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "platform/av/DShow.h"

namespace platform::av {

class GraphEvents {
public:
    GraphEvents() = default;
    ~GraphEvents();   // frees the parameters of events never taken
    GraphEvents(const GraphEvents&) = delete;
    GraphEvents& operator=(const GraphEvents&) = delete;

    void Push(long code, LONG_PTR param1);
    // What a renderer threw; dropped (and freed) while another such event waits.
    void PushFailure(std::exception_ptr thrown);
    // E_ABORT when nothing came within msTimeout (negative: waits forever).
    HRESULT Take(long* code, LONG_PTR* param1, LONG_PTR* param2, long msTimeout);
    static void FreeParams(long code, LONG_PTR param1, LONG_PTR param2);

private:
    struct Event {
        long code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Event> m_events;
};

}  // namespace platform::av

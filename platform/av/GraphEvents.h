// A graph's event queue. Streaming threads and the main thread's frame puller add events; GetEvent takes
// them on the main thread, in order, waiting as long as it is asked to.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/av/DShow.h"

namespace platform::av {

class GraphEvents {
public:
    void Push(long code, LONG_PTR param1);
    // E_ABORT when nothing came within msTimeout (negative: waits forever).
    HRESULT Take(long* code, LONG_PTR* param1, LONG_PTR* param2, long msTimeout);

private:
    struct Event {
        long code;
        LONG_PTR param1;
    };

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Event> m_events;
};

}  // namespace platform::av

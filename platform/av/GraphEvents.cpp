#include "platform/av/GraphEvents.h"

#include <chrono>

namespace platform::av {

void GraphEvents::Push(long code, LONG_PTR param1) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({code, param1});
    m_cv.notify_all();
}

HRESULT GraphEvents::Take(long* code, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto ready = [this] { return !m_events.empty(); };
    if (msTimeout < 0) m_cv.wait(lock, ready);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(msTimeout), ready)) return E_ABORT;
    const Event e = m_events.front();
    m_events.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = 0;
    return S_OK;
}

}  // namespace platform::av

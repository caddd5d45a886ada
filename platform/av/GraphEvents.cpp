/*
 * Holds events in a deque under one mutex, so that threads can add them while another takes them,
 * first in, first out. A failure travels as a heap-allocated exception_ptr whose address is in
 * param2. Whoever takes such an event owns it: read it with EventException, then pass it to
 * FreeParams exactly once.
 */
#include "platform/av/GraphEvents.h"

#include <algorithm>
#include <chrono>

namespace platform::av {
namespace {

// Lets go of a thrown error: a thrown pointer to a std::exception is the catcher's to delete.
void Discard(const std::exception_ptr& thrown) {
    if (!thrown) return;
    try {
        std::rethrow_exception(thrown);
    } catch (std::exception* e) {
        delete e;
    } catch (...) {
    }
}

}  // namespace

// The result shares the thrown object, but FreeParams deletes an object that was thrown by
// pointer, so use the result before freeing the event.
std::exception_ptr EventException(long eventCode, LONG_PTR param2) {
    if (eventCode != EC_ERROR_STILLPLAYING || !param2) return nullptr;
    return *reinterpret_cast<const std::exception_ptr*>(param2);
}

GraphEvents::~GraphEvents() {
    for (const Event& e : m_events) FreeParams(e.code, e.param1, e.param2);
}

void GraphEvents::Push(long code, LONG_PTR param1) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({code, param1, 0});
    m_cv.notify_all();
}

void GraphEvents::PushFailure(std::exception_ptr thrown) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool waiting = std::any_of(m_events.begin(), m_events.end(),
                                         [](const Event& e) { return e.code == EC_ERROR_STILLPLAYING; });
        if (!waiting) {
            auto* held = new std::exception_ptr(std::move(thrown));
            m_events.push_back({EC_ERROR_STILLPLAYING, E_FAIL, reinterpret_cast<LONG_PTR>(held)});
            m_cv.notify_all();
            return;
        }
    }
    // Runs after the lock is released, so deleting a thrown pointer here does not hold up the
    // queue.
    Discard(thrown);
}

HRESULT GraphEvents::Take(long* code, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto ready = [this] { return !m_events.empty(); };
    // The queue is tested before any waiting, so a timeout of 0 just polls. On E_ABORT the outputs
    // are left unset.
    if (msTimeout < 0) m_cv.wait(lock, ready);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(msTimeout), ready)) return E_ABORT;
    const Event e = m_events.front();
    m_events.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
}

void GraphEvents::FreeParams(long code, LONG_PTR, LONG_PTR param2) {
    if (code != EC_ERROR_STILLPLAYING || !param2) return;
    auto* held = reinterpret_cast<std::exception_ptr*>(param2);
    Discard(*held);
    delete held;
}

}  // namespace platform::av

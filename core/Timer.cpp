/*
 * Turns performance-counter readings into seconds since a movable zero point; InitTimer must run
 * before Update or SetTime, which need the frequency it reads.
 */
#include "core/Timer.h"

#include "core/Log.h"

CTimer::CTimer() : m_liStart{}, m_liNow{}, m_liFrequency{}, m_fTime(0.0f) {}

void CTimer::InitTimer() {
    g_Log.StartScope("CTimer::InitTimer");
    QueryPerformanceCounter(&m_liStart);
    QueryPerformanceFrequency(&m_liFrequency);
    g_Log.Append(" - Start time: ")
        .AppendFloat(static_cast<float>(static_cast<long double>(m_liStart.QuadPart) /
                                        static_cast<long double>(m_liFrequency.QuadPart)))
        .EndLine(g_cEndLine);
    g_Log.EndScope();
}

void CTimer::Update() {
    QueryPerformanceCounter(&m_liNow);
    const std::int64_t elapsed = m_liNow.QuadPart - m_liStart.QuadPart;
    m_fTime = static_cast<float>(static_cast<long double>(elapsed) / static_cast<long double>(m_liFrequency.QuadPart));
}

void CTimer::SetTime(float t) {
    QueryPerformanceCounter(&m_liStart);
    // With 1000 counts per second, a reading of 50000 and t = 10, the start becomes 40000, so
    // Update yields about 10.
    m_liStart.QuadPart -= static_cast<std::int64_t>(static_cast<long double>(m_liFrequency.QuadPart) * t);
    Update();
}

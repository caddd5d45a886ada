/*
 * Fills a vector with one peak per slice, on a worker thread or in the constructor itself, and
 * publishes it through an atomic flag that the span query tests before touching the vector.
 */
#include "app/Waveform.h"

#include <algorithm>
#include <cmath>

#include "host/av/AudioPeaks.h"

#ifdef __EMSCRIPTEN__
// The page has one thread (a std::thread would throw there): the peaks are read at once.
CWaveform::CWaveform(const std::string& strFile) {
    m_Peaks = host::av::ReadAudioPeaks(strFile, kSliceSeconds, &m_bStop);
    m_bReady.store(true, std::memory_order_release);
}
#else
CWaveform::CWaveform(const std::string& strFile)
    : m_Thread([this, strFile] {
          m_Peaks = host::av::ReadAudioPeaks(strFile, kSliceSeconds, &m_bStop);
          // Must follow the assignment: the release pairs with the acquire in Ready(), so a reader
          // that sees true also sees the finished vector.
          m_bReady.store(true, std::memory_order_release);
      }) {}
#endif

CWaveform::~CWaveform() {
    m_bStop.store(true, std::memory_order_relaxed);
    // Not joinable in the Emscripten build, which starts no thread.
    if (m_Thread.joinable()) m_Thread.join();
}

float CWaveform::PeakBetween(float fFrom, float fTo) const {
    // The negated comparison also turns away NaN times.
    if (!Ready() || m_Peaks.empty() || !(fTo >= fFrom) || fTo < 0.0f) return 0.0f;
    const auto last = static_cast<long>(m_Peaks.size()) - 1;
    const long iFrom = std::max(0L, static_cast<long>(std::floor(fFrom / kSliceSeconds)));
    if (iFrom > last) return 0.0f;
    // Both end slices count: 0.014 to 0.031 reads slices 1 to 3. std::clamp needs iFrom <= last,
    // which the return above ensures.
    const long iTo = std::clamp(static_cast<long>(std::floor(fTo / kSliceSeconds)), iFrom, last);
    float fPeak = 0.0f;
    for (long i = iFrom; i <= iTo; ++i) fPeak = std::max(fPeak, m_Peaks[static_cast<std::size_t>(i)]);
    return fPeak;
}

// The music's waveform for the composing tools: decoded once in the background into peaks of short slices,
// then read as the highest peak over any span of time (one pixel column of the timeline strip). Only a
// regular file is read; nothing it is given can hold up its end (the program's exit): the decoding stops
// when the waveform goes.
#pragma once
#include <atomic>
#include <string>
#include <thread>
#include <vector>

class CWaveform {
public:
    static constexpr float kSliceSeconds = 0.01f;

    // Starts decoding `strFile` on a thread of its own.
    explicit CWaveform(const std::string& strFile);
    ~CWaveform();   // stops the decoding and waits for its thread
    CWaveform(const CWaveform&) = delete;
    CWaveform& operator=(const CWaveform&) = delete;

    bool Ready() const { return m_bReady.load(std::memory_order_acquire); }
    // Ready, and the file gave sound to draw. False for an unreadable file.
    bool HasMusic() const { return Ready() && !m_Peaks.empty(); }
    // Highest peak (0..1) between the two times; 0 before it is ready or outside the music.
    float PeakBetween(float fFrom, float fTo) const;

private:
    std::vector<float> m_Peaks;   // written by the thread until m_bReady, read-only after
    std::atomic<bool> m_bReady{false};
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;   // last: started once the members it uses exist
};

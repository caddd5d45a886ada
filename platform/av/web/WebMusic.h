// The browser's music graph: the MP3 decoded by the browser (Web Audio's decodeAudioData) and played
// through the page's AudioContext (WebAudio.js). Its position is the counter's, as a playing graph's
// would be (Run starts it, Stop holds it, seeks set it), and what sounds follows it: the sound starts at
// that position once the music is decoded and the context runs, which a page's context does only after a
// click or a key; while it sounds, the position is the one heard, read from the context's clock.
#pragma once
#include <cstdint>
#include <string>

namespace platform::av {

class WebMusic {
public:
    WebMusic() = default;
    ~WebMusic();
    WebMusic(const WebMusic&) = delete;
    WebMusic& operator=(const WebMusic&) = delete;

    // False when the file is no MP3 (its length is read from its first frame and its size).
    bool Render(const std::string& path);
    void SetPlaying(bool playing);
    void Seek(std::int64_t position);        // 100 ns
    std::int64_t Position() const;           // 100 ns, at most the duration
    std::int64_t Duration() const { return m_duration; }
    bool Ended();                            // true once, when the position first reaches the end
    void SetVolume(long volume);             // hundredths of a decibel, 0 to -10000
    long Volume() const { return m_volume; }

private:
    static std::int64_t Now();               // the performance counter in 100 ns

    int m_track = 0;                         // WebAudio.js's track; 0: the page has no Web Audio
    std::int64_t m_duration = 0;
    bool m_bPlaying = false;
    std::int64_t m_position = 0;             // while held
    std::int64_t m_startedAt = 0;            // while playing: the counter's time at position 0
    bool m_bEnded = false;
    long m_volume = 0;
};

// Why the music plays in silence (empty: it can sound).
std::string WebMusicMutedReason();

}  // namespace platform::av

/*
 * Plays one music file through the page's audio script while keeping a timeline of its own in 100
 * ns units. Render measures the file and opens a track; SetPlaying and Seek then move the position
 * and make the track follow. Position prefers the time the track reports and falls back on the
 * counter, so the music advances and ends even when nothing sounds.
 */
#include "platform/av/web/WebMusic.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/win/Windows.h"

// WebAudio.js
extern "C" {
int lumaris_audio_available();
int lumaris_audio_open(const char* path);
void lumaris_audio_play(int track, double seconds);
void lumaris_audio_stop(int track);
void lumaris_audio_volume(int track, double gain);
double lumaris_audio_position(int track);
void lumaris_audio_close(int track);
}

namespace platform::av {
namespace {

constexpr long kVolumeSilence = -10000;

// An MP3's length from its size and the bit rate of its first frame (the music is written at a constant
// rate); 0 when the file is not one.
std::int64_t Mp3Duration(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    // An ID3v2 tag gives its size in four bytes of seven bits each, without its 10-byte header:
    // size bytes 0, 0, 2, 1 make 257, so the search starts at 267. Skipping the tag keeps its
    // contents from passing for a frame header.
    if (bytes.size() > 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3')
        at = 10 + ((bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 | (bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F));
    for (; at + 4 <= bytes.size(); ++at)
        if (bytes[at] == 0xFF && (bytes[at + 1] & 0xE6) == 0xE2) break;   // MPEG-1 or 2, layer III
    if (at + 4 > bytes.size()) return 0;
    static constexpr int kRates[2][16] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                          {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    const bool mpeg1 = (bytes[at + 1] & 0x08) != 0;
    // With frame bytes FF FB 90 the version bit picks the second row and index 9 gives 128;
    // 1,600,000 bytes from that frame on then make 1,000,000,000 units, or 100 seconds.
    const int kbps = kRates[mpeg1 ? 1 : 0][bytes[at + 2] >> 4];
    if (kbps == 0) return 0;
    return static_cast<std::int64_t>((bytes.size() - at) * 8ull * 10000000ull / (static_cast<unsigned long long>(kbps) * 1000ull));
}

}  // namespace

WebMusic::~WebMusic() {
    if (m_track) lumaris_audio_close(m_track);
}

std::int64_t WebMusic::Now() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);   // ns
    return count.QuadPart / 100;
}

bool WebMusic::Render(const std::string& path) {
    m_duration = Mp3Duration(path);
    if (m_duration <= 0) return false;
    m_track = lumaris_audio_open(path.c_str());   // decodes in the background
    return true;
}

std::int64_t WebMusic::Position() const {
    std::int64_t p = m_position;
    if (m_bPlaying) {
        const double heard = m_track ? lumaris_audio_position(m_track) : -1.0;
        p = heard >= 0.0 ? static_cast<std::int64_t>(heard * 1e7) : Now() - m_startedAt;
    }
    return std::clamp<std::int64_t>(p, 0, m_duration);
}

void WebMusic::SetPlaying(bool playing) {
    if (playing == m_bPlaying) return;
    // Position reads m_bPlaying and perhaps the track, so it must run before the flag changes and
    // before the track is stopped.
    m_position = Position();
    m_bPlaying = playing;
    if (playing) {
        m_startedAt = Now() - m_position;
        if (m_track) lumaris_audio_play(m_track, static_cast<double>(m_position) / 1e7);
    } else if (m_track) {
        lumaris_audio_stop(m_track);
    }
}

void WebMusic::Seek(std::int64_t position) {
    m_position = position;
    m_startedAt = Now() - position;
    m_bEnded = false;
    if (m_bPlaying && m_track) lumaris_audio_play(m_track, static_cast<double>(position) / 1e7);
}

bool WebMusic::Ended() {
    if (m_bEnded || Position() < m_duration) return false;
    m_bEnded = true;
    return true;
}

void WebMusic::SetVolume(long volume) {
    m_volume = volume;
    // -2000 is a tenth of the amplitude. The formula would still give 0.00001 at the lowest
    // setting, so that one is made a true 0.
    if (m_track) lumaris_audio_volume(m_track, volume == kVolumeSilence ? 0.0 : std::pow(10.0, volume / 2000.0));
}

std::string WebMusicMutedReason() {
    return lumaris_audio_available() ? std::string() : std::string("the browser offers no Web Audio");
}

}  // namespace platform::av

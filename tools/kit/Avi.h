// An AVI file with one MJPEG video stream and one 16-bit PCM audio stream, interleaved frame by frame,
// with the legacy index: the form GStreamer's avidemux and jpegdec play.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/Image.h"

namespace kit {

class AviWriter {
public:
    AviWriter(int width, int height, int fps, int audioRate);
    // One video frame (a baseline JPEG) and the audio that plays during it (mono samples).
    void AddFrame(const Bytes& jpeg, const std::vector<std::int16_t>& audio);
    Bytes Finish() const;

private:
    struct Entry {
        std::uint32_t id, offset, size;
    };
    int m_width, m_height, m_fps, m_audioRate;
    Bytes m_movi;  // chunk data after the "movi" fourcc
    std::vector<Entry> m_index;
    std::uint32_t m_frames = 0, m_samples = 0, m_maxVideo = 0, m_maxAudio = 0;
};

// Baseline JPEG of a picture (quality 1–100).
Bytes EncodeJpeg(const Image& img, int quality);

}  // namespace kit

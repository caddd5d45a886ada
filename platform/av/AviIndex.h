// The first video stream of an AVI file as an index of its frames: where each frame's bytes lie in the
// file and when it is shown. Every offset and size is checked against the bytes given, so a frame's span
// always lies inside them. A file cut short keeps the whole frames it holds (its RIFF and LIST sizes are
// taken as far as the bytes go); a file with no video stream, no frames or no usable header is refused
// with the reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::av {

constexpr std::uint32_t FourCc(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

class AviIndex {
public:
    struct Frame {
        std::size_t offset;   // of the frame's data, from the start of the file
        std::size_t size;     // 0: the frame repeats the one before
    };

    // Empty on success; otherwise why the bytes are refused, and the index is empty.
    std::string Read(const std::uint8_t* data, std::size_t size);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::uint32_t Compression() const { return m_compression; }   // the stream format's fourcc, e.g. MJPG
    std::uint32_t Rate() const { return m_rate; }                  // frames per second = Rate() / Scale()
    std::uint32_t Scale() const { return m_scale; }
    std::size_t Frames() const { return m_frames.size(); }
    const Frame& At(std::size_t i) const { return m_frames[i]; }

    // In 100-ns units, as a demuxer stamps them: frame i starts at i * scale / rate s, rounded down to the ns.
    std::int64_t FrameStart(std::size_t i) const;
    std::int64_t Duration() const { return FrameStart(m_frames.size()); }
    // The frame on show at `time` (100 ns): the last to start at or before it; the last frame from the end on.
    std::size_t FrameAt(std::int64_t time) const;

private:
    std::string ReadHeaders(const std::uint8_t* data, std::size_t begin, std::size_t end);
    std::string ReadIndex(const std::uint8_t* data, std::size_t begin, std::size_t end);
    void ScanMovi(const std::uint8_t* data, std::size_t begin, std::size_t end);
    bool IsOurChunk(std::uint32_t id) const;

    int m_width = 0, m_height = 0;
    std::uint32_t m_compression = 0, m_rate = 0, m_scale = 0;
    int m_stream = -1;                         // the video stream's number in the chunk ids ("00dc")
    std::size_t m_movi = 0, m_moviEnd = 0;     // the movi list's type fourcc and its end; 0 when absent
    std::vector<Frame> m_frames;
};

}  // namespace platform::av

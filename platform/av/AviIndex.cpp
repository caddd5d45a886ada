/*
 * Finds the video frames of an AVI file held in memory and records each as an offset and size into
 * the caller's bytes. Read walks the top-level chunks and has ReadHeaders choose the video stream
 * first, because its number decides which chunks count as frames. The frames then come from the
 * file's index through ReadIndex or, when that is unusable, from ScanMovi's walk over the movi
 * list. FrameStart and FrameAt turn frame numbers into times in 100 ns units and back, using the
 * rate and scale from the headers. Failures come back as text, success as an empty string.
 */
#include "platform/av/AviIndex.h"

#include <algorithm>

namespace platform::av {
namespace {

constexpr int kMaxSide = 16384;   // larger is no video this program shows, only a broken header

// Put together byte by byte, so neither the host's byte order nor the alignment of `p` matters.
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One chunk's header at `at` inside [at, end): its id, and where its data begins and would end. The end
// may lie past `end` (a chunk cut short, or a lying size): callers decide.
struct Chunk {
    std::uint32_t id;
    std::size_t data;
    std::uint64_t dataEnd;
    // A chunk ending at 101 is followed by one at 102. The sum is 64-bit, so a huge stated size
    // does not wrap.
    std::uint64_t next() const { return dataEnd + (dataEnd & 1); }   // chunks are padded to even sizes
};

bool ChunkAt(const std::uint8_t* bytes, std::size_t at, std::size_t end, Chunk& c) {
    // `at > end` must be tested first: the subtraction is unsigned and would wrap.
    if (at > end || end - at < 8) return false;
    c.id = Le32(bytes + at);
    c.data = at + 8;
    c.dataEnd = static_cast<std::uint64_t>(c.data) + Le32(bytes + at + 4);
    return true;
}

}  // namespace

// A frame lasts scale / rate seconds, and the result is cut down to whole 100 ns units. With scale
// 1001 and rate 30000, frame 1 starts at 333,666. The product is taken in 128 bits because it can
// outgrow 64.
std::int64_t AviIndex::FrameStart(std::size_t i) const {
    if (m_rate == 0) return 0;
    const unsigned __int128 ns = static_cast<unsigned __int128>(i) * m_scale * 1'000'000'000u / m_rate;
    return static_cast<std::int64_t>(ns / 100);
}

// Gives the last frame starting at or before `time`; times past the end give the last frame, and
// negative times or an empty index give 0. The division only guesses, since FrameStart rounds
// down: at scale 1001 and rate 30000, time 333,666 gives 0, and the loop below moves it to frame
// 1.
std::size_t AviIndex::FrameAt(std::int64_t time) const {
    if (m_frames.empty() || time < 0 || m_scale == 0) return 0;
    const unsigned __int128 guess =
        static_cast<unsigned __int128>(time) * 100u * m_rate / (static_cast<unsigned __int128>(m_scale) * 1'000'000'000u);
    // Limited before narrowing, so a far-off time cannot lose its high bits.
    std::size_t i = static_cast<std::size_t>(std::min<unsigned __int128>(guess, m_frames.size() - 1));
    while (i + 1 < m_frames.size() && FrameStart(i + 1) <= time) ++i;
    while (i > 0 && FrameStart(i) > time) --i;
    return i;
}

// Frame chunks are named by the stream's two decimal digits, then "dc" or "db": stream 1 owns
// "01dc" and "01db". Read as little-endian, the digits are the low 16 bits.
bool AviIndex::IsOurChunk(std::uint32_t id) const {
    const auto digit = [](int d) { return static_cast<std::uint32_t>('0' + d); };
    const std::uint32_t stream = digit(m_stream / 10 % 10) | digit(m_stream % 10) << 8;
    return (id & 0xFFFF) == stream && ((id >> 16) == ('d' | 'c' << 8) || (id >> 16) == ('d' | 'b' << 8));
}

std::string AviIndex::ReadHeaders(const std::uint8_t* data, std::size_t begin, std::size_t end) {
    std::uint32_t microsPerFrame = 0;
    int streams = 0;
    Chunk c{};
    for (std::size_t at = begin; ChunkAt(data, at, end, c); at = static_cast<std::size_t>(c.next())) {
        if (c.dataEnd > end) return "a header chunk runs past its list";
        const std::size_t size = static_cast<std::size_t>(c.dataEnd) - c.data;
        if (c.id == FourCc("avih") && size >= 4) microsPerFrame = Le32(data + c.data);
        if (c.id != FourCc("LIST") || size < 4 || Le32(data + c.data) != FourCc("strl")) continue;
        // Streams of every kind are counted, because chunk names use that number: a video stream
        // listed after one audio stream is number 1.
        const int stream = streams++;
        if (m_stream >= 0) continue;
        // A stream's header, then its format.
        Chunk s{};
        bool video = false;
        for (std::size_t in = c.data + 4; ChunkAt(data, in, static_cast<std::size_t>(c.dataEnd), s);
             in = static_cast<std::size_t>(s.next())) {
            if (s.dataEnd > c.dataEnd) return "a stream header runs past its list";
            const std::size_t n = static_cast<std::size_t>(s.dataEnd) - s.data;
            const std::uint8_t* p = data + s.data;
            // 28 bytes reach to the end of the rate field. The format chunk is read only after
            // this header has said "vids", as its layout depends on the stream's kind.
            if (s.id == FourCc("strh") && n >= 28 && Le32(p) == FourCc("vids")) {
                video = true;
                m_scale = Le32(p + 20);
                m_rate = Le32(p + 24);
            } else if (s.id == FourCc("strf") && video && n >= 20) {
                const auto width = static_cast<std::int32_t>(Le32(p + 4));
                const auto height = static_cast<std::int32_t>(Le32(p + 8));   // negative: rows top-down
                m_width = width;
                // The bound is checked before negating, as the lowest 32-bit value has no positive
                // counterpart. Such a height becomes 0 and is refused below; -240 becomes 240.
                m_height = height < 0 ? (height < -kMaxSide ? 0 : -height) : height;
                m_compression = Le32(p + 16);
                m_stream = stream;
            }
        }
    }
    if (m_stream < 0) return "no video stream";
    if (m_width <= 0 || m_height <= 0 || m_width > kMaxSide || m_height > kMaxSide)
        return "the video's size is out of range: " + std::to_string(m_width) + " x " + std::to_string(m_height);
    if (m_rate == 0 || m_scale == 0) {
        if (microsPerFrame == 0) return "no frame rate";
        // Microseconds per frame over a million: 40,000 gives 25 frames a second.
        m_rate = 1'000'000;
        m_scale = microsPerFrame;
    }
    return {};
}

std::string AviIndex::ReadIndex(const std::uint8_t* data, std::size_t begin, std::size_t end) {
    // Offsets count from the movi list's type fourcc, or, in some writers' files, from the file's start:
    // the first entry of ours tells which.
    std::size_t base = 0;
    bool based = false;
    for (std::size_t at = begin; at + 16 <= end && !based; at += 16) {
        const std::uint32_t id = Le32(data + at);
        if (!IsOurChunk(id)) continue;
        const std::uint64_t offset = Le32(data + at + 8);
        // If the movi type sits at 2000, its first chunk is at 2004, and an index gives that as 4
        // or as 2004. The base that lands on a chunk with the same id is used for the whole index.
        for (const std::size_t candidate : {m_movi, std::size_t{0}}) {
            const std::uint64_t pos = candidate + offset;
            if (pos >= m_movi + 4 && pos + 8 <= m_moviEnd && Le32(data + pos) == id) {
                base = candidate;
                based = true;
                break;
            }
        }
        // Only the first entry of this stream is tried; a failure here makes Read scan the list
        // instead.
        if (!based) return "the index points at no frame";
    }
    if (!based) return "the index holds no frame";
    for (std::size_t at = begin; at + 16 <= end; at += 16) {
        const std::uint32_t id = Le32(data + at);
        if (!IsOurChunk(id)) continue;
        const std::uint64_t pos = base + static_cast<std::uint64_t>(Le32(data + at + 8));
        const std::uint64_t size = Le32(data + at + 12);
        // An entry that does not point at its chunk inside the list keeps its place in time, as a repeat.
        const bool fits = pos >= m_movi + 4 && pos + 8 + size <= m_moviEnd && Le32(data + pos) == id &&
                          Le32(data + pos + 4) >= size;
        // Offsets point at a chunk's 8-byte header, so the frame's data starts after it. Size 0
        // marks the repeat.
        m_frames.push_back(fits ? Frame{static_cast<std::size_t>(pos) + 8, static_cast<std::size_t>(size)} : Frame{0, 0});
    }
    return {};
}

// Adds frames in file order, going into "rec " groups as it meets them, so that order becomes the
// frame numbering.
void AviIndex::ScanMovi(const std::uint8_t* data, std::size_t begin, std::size_t end) {
    Chunk c{};
    for (std::size_t at = begin; ChunkAt(data, at, end, c); at = static_cast<std::size_t>(c.next())) {
        if (c.dataEnd > end) return;   // cut short: the whole frames before it stay
        if (c.id == FourCc("LIST") && c.dataEnd - c.data >= 4 && Le32(data + c.data) == FourCc("rec "))
            ScanMovi(data, c.data + 4, static_cast<std::size_t>(c.dataEnd));
        else if (IsOurChunk(c.id))
            m_frames.push_back({c.data, static_cast<std::size_t>(c.dataEnd) - c.data});
        if (c.next() > end) return;
    }
}

std::string AviIndex::Read(const std::uint8_t* data, std::size_t size) {
    *this = AviIndex();
    // A refused file leaves the object empty, not half filled.
    const auto refuse = [this](std::string why) {
        *this = AviIndex();
        return why;
    };
    if (!data || size < 12) return refuse("too short for an AVI file");
    if (Le32(data) != FourCc("RIFF") || Le32(data + 8) != FourCc("AVI ")) return refuse("not an AVI file");
    // A file cut short is read as far as it goes.
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(size, 8ull + Le32(data + 4)));
    bool headers = false;
    std::size_t indexBegin = 0, indexEnd = 0;
    Chunk c{};
    for (std::size_t at = 12; ChunkAt(data, at, end, c); at = static_cast<std::size_t>(c.next())) {
        // A movi list or index running past the end is cut there; a header list that does so is
        // refused.
        const std::size_t dataEnd = static_cast<std::size_t>(std::min<std::uint64_t>(c.dataEnd, end));
        if (c.id == FourCc("LIST") && dataEnd >= c.data + 4) {
            const std::uint32_t type = Le32(data + c.data);
            if (type == FourCc("hdrl") && !headers) {
                if (c.dataEnd > end) return refuse("the header list runs past the end of the file");
                headers = true;
                if (std::string why = ReadHeaders(data, c.data + 4, dataEnd); !why.empty()) return refuse(why);
            } else if (type == FourCc("movi") && m_movi == 0) {
                m_movi = c.data;
                m_moviEnd = dataEnd;
            }
        } else if (c.id == FourCc("idx1") && indexEnd == 0) {
            indexBegin = c.data;
            indexEnd = dataEnd;
        }
        // Compared in 64 bits before the loop's step narrows the value to size_t.
        if (c.next() >= end) break;
    }
    if (!headers) return refuse("no header list");
    if (m_movi == 0) return refuse("no movi list");
    // Without a usable index the frames are the stream's chunks in the list's order.
    if (indexEnd == 0 || !ReadIndex(data, indexBegin, indexEnd).empty()) {
        m_frames.clear();
        // Starts past the list's 4-byte type.
        ScanMovi(data, m_movi + 4, m_moviEnd);
    }
    // An index made up of repeats alone has no picture to show, so it is refused as well.
    if (m_frames.empty() || std::all_of(m_frames.begin(), m_frames.end(), [](const Frame& f) { return f.size == 0; }))
        return refuse("no video frames");
    return {};
}

}  // namespace platform::av

/*
 * Builds an AVI file in memory. Each AddFrame call appends one video and one audio chunk and notes
 * both in the index; Finish then wraps the collected data in headers, whose frame counts and
 * largest chunk sizes are known only by then. Chunk and List nest the pieces from the inside out,
 * since each length field is taken from bytes that are already complete. Finish leaves the writer
 * unchanged. EncodeJpeg keeps no state and produces the kind of bytes AddFrame takes.
 */
#include "tools/kit/Avi.h"

#include <stb_image_write.h>

#include <algorithm>

namespace kit {
namespace {

// The first letter goes into the lowest byte, so Put32, which writes the low byte first, stores
// the letters in reading order.
constexpr std::uint32_t FourCC(const char* s) {
    return static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
           (static_cast<std::uint32_t>(s[2]) << 16) | (static_cast<std::uint32_t>(s[3]) << 24);
}

void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Data of odd length is followed by a zero byte, because RIFF chunks start at even offsets, but
// the length field leaves it out: 5 bytes of data store the length 5 and take 8 + 5 + 1 = 14
// bytes.
Bytes Chunk(const char* id, const Bytes& data) {
    Bytes b;
    Put32(b, FourCC(id));
    Put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2) b.push_back(0);
    return b;
}

Bytes List(const char* type, const Bytes& body) {
    Bytes b;
    Put32(b, FourCC("LIST"));
    // The stored size also covers the four bytes of the list type.
    Put32(b, static_cast<std::uint32_t>(body.size() + 4));
    Put32(b, FourCC(type));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Readers find these fields by position, so their order and widths must stay as they are. rate /
// scale gives the units per second, and length is counted in those units.
Bytes StreamHeader(const char* type, const char* handler, std::uint32_t scale, std::uint32_t rate, std::uint32_t length,
                   std::uint32_t bufferSize, std::uint32_t sampleSize, int w, int h) {
    Bytes b;
    Put32(b, FourCC(type));
    Put32(b, handler ? FourCC(handler) : 0);
    Put32(b, 0);  // flags
    Put16(b, 0);  // priority
    Put16(b, 0);  // language
    Put32(b, 0);  // initial frames
    Put32(b, scale);
    Put32(b, rate);
    Put32(b, 0);  // start
    Put32(b, length);
    Put32(b, bufferSize);
    Put32(b, 0xFFFFFFFFu);  // quality: default
    Put32(b, sampleSize);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<std::uint32_t>(w));
    Put16(b, static_cast<std::uint32_t>(h));
    return b;
}

}  // namespace

AviWriter::AviWriter(int width, int height, int fps, int audioRate)
    : m_width(width), m_height(height), m_fps(fps), m_audioRate(audioRate) {}

void AviWriter::AddFrame(const Bytes& jpeg, const std::vector<std::int16_t>& audio) {
    // Offsets in the index count from the "movi" fourcc.
    m_index.push_back({FourCC("00dc"), static_cast<std::uint32_t>(m_movi.size() + 4), static_cast<std::uint32_t>(jpeg.size())});
    // The index entry has to be made before its chunk is appended, while m_movi.size() is still
    // where the chunk starts. If the first JPEG has 5 bytes, its entry gets offset 4 and the audio
    // entry 14 + 4 = 18.
    const Bytes v = Chunk("00dc", jpeg);
    m_movi.insert(m_movi.end(), v.begin(), v.end());
    Bytes pcm;
    for (std::int16_t s : audio) Put16(pcm, static_cast<std::uint16_t>(s));
    m_index.push_back({FourCC("01wb"), static_cast<std::uint32_t>(m_movi.size() + 4), static_cast<std::uint32_t>(pcm.size())});
    const Bytes a = Chunk("01wb", pcm);
    m_movi.insert(m_movi.end(), a.begin(), a.end());
    ++m_frames;
    m_samples += static_cast<std::uint32_t>(audio.size());
    m_maxVideo = std::max(m_maxVideo, static_cast<std::uint32_t>(jpeg.size()));
    m_maxAudio = std::max(m_maxAudio, static_cast<std::uint32_t>(pcm.size()));
}

Bytes AviWriter::Finish() const {
    Bytes avih;
    // Microseconds per frame, 40000 at 25 fps; m_fps must not be zero.
    Put32(avih, static_cast<std::uint32_t>(1000000 / m_fps));
    Put32(avih, (m_maxVideo + m_maxAudio) * static_cast<std::uint32_t>(m_fps));
    Put32(avih, 0);
    Put32(avih, 0x10 | 0x100);  // has an index, interleaved
    Put32(avih, m_frames);
    Put32(avih, 0);
    Put32(avih, 2);
    // The 16 covers the two 8-byte chunk headers of a frame.
    Put32(avih, m_maxVideo + m_maxAudio + 16);
    Put32(avih, static_cast<std::uint32_t>(m_width));
    Put32(avih, static_cast<std::uint32_t>(m_height));
    for (int i = 0; i < 4; ++i) Put32(avih, 0);

    Bytes bih;
    Put32(bih, 40);
    Put32(bih, static_cast<std::uint32_t>(m_width));
    Put32(bih, static_cast<std::uint32_t>(m_height));
    Put16(bih, 1);
    Put16(bih, 24);
    Put32(bih, FourCC("MJPG"));
    Put32(bih, static_cast<std::uint32_t>(m_width * m_height * 3));
    for (int i = 0; i < 4; ++i) Put32(bih, 0);
    Bytes videoList = Chunk("strh", StreamHeader("vids", "MJPG", 1, static_cast<std::uint32_t>(m_fps), m_frames, m_maxVideo, 0, m_width, m_height));
    const Bytes vf = Chunk("strf", bih);
    videoList.insert(videoList.end(), vf.begin(), vf.end());

    Bytes wfx;
    Put16(wfx, 1);  // PCM
    Put16(wfx, 1);  // mono
    Put32(wfx, static_cast<std::uint32_t>(m_audioRate));
    Put32(wfx, static_cast<std::uint32_t>(m_audioRate * 2));
    Put16(wfx, 2);
    Put16(wfx, 16);
    Put16(wfx, 0);
    // The factor 2 cancels out: at 44100 Hz, 88200 / 2 gives 44100 units per second, so the length
    // is m_samples.
    Bytes audioList = Chunk("strh", StreamHeader("auds", nullptr, 2, static_cast<std::uint32_t>(m_audioRate * 2), m_samples, m_maxAudio, 2, 0, 0));
    const Bytes af = Chunk("strf", wfx);
    audioList.insert(audioList.end(), af.begin(), af.end());

    Bytes hdrl = Chunk("avih", avih);
    for (const Bytes& l : {List("strl", videoList), List("strl", audioList)}) hdrl.insert(hdrl.end(), l.begin(), l.end());

    Bytes idx;
    for (const Entry& e : m_index) {
        Put32(idx, e.id);
        Put32(idx, 0x10);  // key frame: every JPEG stands alone
        Put32(idx, e.offset);
        Put32(idx, e.size);
    }
    Bytes body;
    Put32(body, FourCC("AVI "));
    for (const Bytes& part : {List("hdrl", hdrl), List("movi", m_movi), Chunk("idx1", idx)}) body.insert(body.end(), part.begin(), part.end());
    Bytes out;
    Put32(out, FourCC("RIFF"));
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes EncodeJpeg(const Image& img, int quality) {
    Bytes out;
    const Bytes rgb = ToRgb8(img);
    // The library may deliver the JPEG in several pieces, so each call appends. The lambda
    // captures nothing, as it must convert to a plain function pointer; the output vector travels
    // through ctx.
    stbi_write_jpg_to_func([](void* ctx, void* data, int size) {
            auto* o = static_cast<Bytes*>(ctx);
            o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        }, &out, img.Width(), img.Height(), 3, rgb.data(), quality);
    return out;
}

}  // namespace kit

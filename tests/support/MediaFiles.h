// Small media files made at test time: MP3 tones and MJPEG videos through gst-launch, and uncompressed
// AVI files written here (any size, exact pixels; GStreamer's muxer refuses frames under 16 pixels).
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testmedia {

// A fresh directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the XXXXXX in place, so it needs the string's own mutable buffer, and
        // on success the pattern holds the real name. An empty path marks failure.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumaris-media-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor; the
        // result is ignored.
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    // A copy would remove the same directory a second time, while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Success means an exit status of 0. Output is discarded, so a failing command leaves no message
// behind.
inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A constant-bit-rate MP3 sine tone of `seconds` (whole tenths).
inline bool MakeMp3(const std::string& path, double seconds) {
    // One buffer of 4410 samples at 44100 Hz lasts a tenth of a second, so 1.5 s gives 15 buffers.
    // Adding 0.5 rounds to the nearest instead of cutting off.
    const int buffers = static_cast<int>(seconds * 10 + 0.5);
    return Run("gst-launch-1.0 -q audiotestsrc num-buffers=" + std::to_string(buffers) +
               " samplesperbuffer=4410 volume=0.2 ! audio/x-raw,rate=44100,channels=1 ! "
               "lamemp3enc target=bitrate cbr=true bitrate=64 ! filesink location='" + path + "'");
}

// An MJPEG AVI of one colour (0xRRGGBB); width and height at least 16. With sound, a PCM track as long.
inline bool MakeMjpegAvi(const std::string& path, int width, int height, int frames, int fps, std::uint32_t rgb,
                         bool withSound = false) {
    // The text takes 11 bytes with its terminator: "0xff" for opaque alpha, then six digits. The
    // mask holds it to six; 0x00FF00 becomes 0xff00ff00.
    char colour[16];
    std::snprintf(colour, sizeof colour, "0xff%06x", rgb & 0xFFFFFF);
    // The audio chain joins the muxer through its name, "mux.". It makes one buffer per video
    // frame, each 44100 / fps samples long (1764 at 25 fps), so both tracks end together when fps
    // divides 44100.
    return Run("gst-launch-1.0 -q videotestsrc pattern=solid-color foreground-color=" + std::string(colour) +
               " num-buffers=" + std::to_string(frames) + " ! video/x-raw,width=" + std::to_string(width) +
               ",height=" + std::to_string(height) + ",framerate=" + std::to_string(fps) +
               "/1 ! jpegenc quality=95 ! avimux name=mux ! filesink location='" + path + "'" +
               (withSound ? " audiotestsrc num-buffers=" + std::to_string(frames) + " samplesperbuffer=" +
                                std::to_string(44100 / fps) + " ! audio/x-raw,rate=44100,channels=1,format=S16LE ! mux."
                          : std::string()));
}

// Writes an uncompressed 24-bit AVI. Each frame is given top row first, 3 bytes per pixel (blue, green, red),
// no padding; the file stores it as a bottom-up bitmap with rows padded to 4 bytes.
inline bool WriteRawAvi(const std::string& path, int width, int height, int fps,
                        const std::vector<std::vector<std::uint8_t>>& frames) {
    // Rounds the row up to a multiple of 4: width 5 has 15 bytes of pixels and a pitch of 16,
    // width 4 stays at 12.
    const std::uint32_t pitch = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t frameBytes = pitch * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> out;
    // AVI numbers are little-endian, so the lowest byte goes first whatever the host's byte order.
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { out.push_back(static_cast<std::uint8_t>(v)); out.push_back(static_cast<std::uint8_t>(v >> 8)); };
    auto cc = [&](const char* s) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(s[i])); };
    // Overwrites four bytes already in the buffer; used for chunk sizes that are known only once
    // the contents are written.
    auto patch = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i)); };
    const auto frameCount = static_cast<std::uint32_t>(frames.size());

    // Each list starts with a zero size whose position is remembered for patch.
    cc("RIFF"); const std::size_t riffSize = out.size(); u32(0); cc("AVI ");
    cc("LIST"); const std::size_t hdrlSize = out.size(); u32(0); cc("hdrl");
    // The 56 is the fixed size of the fourteen 32-bit fields that follow, so it must change with
    // them. The first is microseconds per frame, 40000 at 25 fps.
    cc("avih"); u32(56);
    u32(1000000u / static_cast<std::uint32_t>(fps)); u32(frameBytes * static_cast<std::uint32_t>(fps)); u32(0);
    u32(0x10);   // has an index
    u32(frameCount); u32(0); u32(1); u32(frameBytes);
    u32(static_cast<std::uint32_t>(width)); u32(static_cast<std::uint32_t>(height)); u32(0); u32(0); u32(0); u32(0);
    cc("LIST"); const std::size_t strlSize = out.size(); u32(0); cc("strl");
    cc("strh"); u32(56); cc("vids"); cc("DIB "); u32(0); u16(0); u16(0); u32(0);
    // The frame rate is stored as rate over scale, here fps over 1.
    u32(1); u32(static_cast<std::uint32_t>(fps)); u32(0); u32(frameCount); u32(frameBytes); u32(0xFFFFFFFFu); u32(0);
    u16(0); u16(0); u16(static_cast<std::uint16_t>(width)); u16(static_cast<std::uint16_t>(height));
    cc("strf"); u32(40);
    // A positive height in this bitmap header declares the rows bottom-up, which the frame loop
    // below must match.
    u32(40); u32(static_cast<std::uint32_t>(width)); u32(static_cast<std::uint32_t>(height)); u16(1); u16(24); u32(0);
    u32(frameBytes); u32(0); u32(0); u32(0); u32(0);
    // A list's size leaves out its own four bytes but counts the type code after them. Both lists
    // end here, so both are patched now.
    patch(strlSize, static_cast<std::uint32_t>(out.size() - strlSize - 4));
    patch(hdrlSize, static_cast<std::uint32_t>(out.size() - hdrlSize - 4));

    // Index offsets count from the "movi" code itself, so the first frame is at offset 4.
    cc("LIST"); const std::size_t moviSize = out.size(); u32(0); const std::size_t movi = out.size(); cc("movi");
    std::vector<std::uint32_t> offsets;
    for (const auto& frame : frames) {
        // A frame of the wrong size ends the call before the file is opened, so nothing is
        // written.
        if (frame.size() != static_cast<std::size_t>(width) * height * 3) return false;
        offsets.push_back(static_cast<std::uint32_t>(out.size() - movi));
        // The pitch is a multiple of 4, so the chunk length is even and needs no RIFF pad byte.
        cc("00db"); u32(frameBytes);
        for (int row = height - 1; row >= 0; --row) {
            const auto* src = frame.data() + static_cast<std::size_t>(row) * width * 3;
            out.insert(out.end(), src, src + static_cast<std::size_t>(width) * 3);
            out.insert(out.end(), pitch - static_cast<std::uint32_t>(width) * 3, 0xEE);   // padding, never shown
        }
    }
    patch(moviSize, static_cast<std::uint32_t>(out.size() - moviSize - 4));
    cc("idx1"); u32(16 * frameCount);
    // One 16-byte entry per frame; 0x10 marks a key frame, as every uncompressed frame stands
    // alone.
    for (std::uint32_t offset : offsets) { cc("00db"); u32(0x10); u32(offset); u32(frameBytes); }
    patch(riffSize, static_cast<std::uint32_t>(out.size() - 8));

    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // A failed open leaves the stream in a failed state, so the write does nothing and this gives
    // false.
    return static_cast<bool>(file);
}

}  // namespace testmedia

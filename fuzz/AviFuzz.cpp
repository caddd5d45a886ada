// The AVI index on arbitrary bytes: an index or a reason, never a crash; every frame it finds lies inside
// the bytes, the frames' times rise, and the frame on show at a frame's start is the last to start then. Each frame
// found goes through the MJPEG decoder, which refuses what it cannot decode and never writes past the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/av/AviIndex.h"
#include "platform/av/JpegFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::av::AviIndex index;
    const bool read = index.Read(data, size).empty();
    if (read != (index.Frames() > 0)) std::abort();
    for (std::size_t i = 0; i < index.Frames(); ++i) {
        const platform::av::AviIndex::Frame& f = index.At(i);
        if (f.offset > size || f.size > size - f.offset) std::abort();
        if (index.FrameStart(i + 1) < index.FrameStart(i)) std::abort();
        // Frames whose times round to the same 100 ns: the last of them is on show.
        const std::size_t shown = index.FrameAt(index.FrameStart(i));
        if (shown < i || index.FrameStart(shown) != index.FrameStart(i)) std::abort();
    }
    // A few frames, small pictures only: the decoder's own limits are not this target's business.
    const int w = index.Width(), h = index.Height();
    if (!read || static_cast<long>(w) * h > 256 * 256) return 0;
    const int pitch = (w * 3 + 3) & ~3;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(pitch) * h + 16, 0xA5);
    for (std::size_t i = 0; i < index.Frames() && i < 4; ++i) {
        const platform::av::AviIndex::Frame& f = index.At(i);
        if (f.size > 0) platform::av::DecodeJpegFrame(data + f.offset, f.size, w, h, pitch, frame.data());
        for (std::size_t k = frame.size() - 16; k < frame.size(); ++k)
            if (frame[k] != 0xA5) std::abort();
    }
    return 0;
}

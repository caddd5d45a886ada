// One MJPEG frame decoded with stb_image into the video graph's frame layout: 24-bit BGR, bottom-up, rows
// `pitch` bytes apart. The browser's video graph decodes its AVI frames so, one at a time on the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::av {

// Empty on success; otherwise why the frame is not shown, and `out` is left as it was. `out` holds
// pitch * height bytes; the picture must be exactly width x height.
std::string DecodeJpegFrame(const std::uint8_t* data, std::size_t size, int width, int height, int pitch,
                            std::uint8_t* out);

}  // namespace platform::av

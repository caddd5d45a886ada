/*
 * Checks the header's size first, decodes the whole picture into a temporary buffer that frees
 * itself, and writes to the caller's memory only after the decoded size has matched too. The copy
 * flips the rows and swaps red with blue.
 */
#include "platform/av/JpegFrame.h"

#include <stb_image.h>

#include <climits>
#include <memory>

namespace platform::av {

std::string DecodeJpegFrame(const std::uint8_t* data, std::size_t size, int width, int height, int pitch,
                            std::uint8_t* out) {
    if (!data || size == 0) return "an empty frame";
    // stb_image takes the length as an int, so the casts below need this bound.
    if (size > static_cast<std::size_t>(INT_MAX)) return "a frame too large to decode";
    int w = 0, h = 0, channels = 0;
    // The size from the header first: a frame that claims another size is refused before the decoder
    // allocates for it.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels))
        return std::string("the frame does not decode: ") + stbi_failure_reason();
    const auto sizeMismatch = [&] {
        return "the frame is " + std::to_string(w) + " x " + std::to_string(h) + ", the video " +
               std::to_string(width) + " x " + std::to_string(height);
    };
    if (w != width || h != height) return sizeMismatch();
    // The 3 forces three channels whatever the picture holds, which the copy's stride relies on.
    const std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
        stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 3), &stbi_image_free);
    if (!rgb) return std::string("the frame does not decode: ") + stbi_failure_reason();
    if (w != width || h != height) return sizeMismatch();
    for (int y = 0; y < height; ++y) {   // the picture's top row last
        const stbi_uc* src = rgb.get() + static_cast<std::size_t>(y) * width * 3;
        // At height 240, source row 0 lands in row 239; bytes past width * 3 in a row stay
        // untouched.
        std::uint8_t* dst = out + static_cast<std::size_t>(height - 1 - y) * pitch;
        for (int x = 0; x < width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return {};
}

}  // namespace platform::av

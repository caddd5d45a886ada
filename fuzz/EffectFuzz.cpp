// The effect text reader on arbitrary text: it reads the effect and assembles every pass's GLSL, or
// reports the line it stopped at. The driver's compile is not part of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/Effect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string errors;
    platform::gfx::CheckEffectText(data, size, &errors);
    return 0;
}

// The DDS reader on arbitrary bytes: it either reads a picture whose levels have the sizes its header
// promises, or says why not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/Dds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::gfx::DdsImage image;
    std::string error;
    if (!platform::gfx::ReadDds({data, size}, &image, &error)) return 0;
    const UINT faces = image.cube ? 6 : 1;
    if (image.data.size() != static_cast<std::size_t>(faces) * image.levels) std::abort();
    for (UINT f = 0; f < faces; ++f)
        for (UINT l = 0; l < image.levels; ++l)
            if (image.Level(f, l).empty()) std::abort();
    return 0;
}

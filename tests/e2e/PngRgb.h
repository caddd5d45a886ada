// A PNG read back as 8-bit RGB for the tests that look at the program's frames.
#pragma once
#include <stb_image.h>

#include <cstddef>
#include <string>
#include <vector>

// The picture at `path` as RGB bytes, top row first, with its size; empty (0 x 0) when it cannot be read.
inline std::vector<unsigned char> ReadPngRgb(const std::string& path, int& width, int& height) {
    int channels = 0;
    width = height = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
    std::vector<unsigned char> rgb;
    if (data) rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
    else width = height = 0;
    stbi_image_free(data);
    return rgb;
}

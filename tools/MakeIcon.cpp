// Makes the program's icon from the production's title card: the middle square of the picture, scaled
// down to SIZE x SIZE, as a PNG. Deterministic, like every generator.
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "tools/kit/Image.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-icon TITLE_PICTURE SIZE OUT.png\n");
        return 2;
    }
    const int size = std::stoi(argv[2]);
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(argv[1], &w, &h, &channels, 3);
    if (!rgb || size < 16) {
        std::fprintf(stderr, "make-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    // The title card is wider than high: its middle square keeps the name.
    const int side = std::min(w, h), x0 = (w - side) / 2, y0 = (h - side) / 2;
    kit::Image square(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const unsigned char* p = rgb + (static_cast<std::size_t>(y0 + y) * w + (x0 + x)) * 3;
            square.At(x, y) = kit::Rgb(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
        }
    stbi_image_free(rgb);
    try {
        kit::WriteFile(argv[3], kit::EncodePngRgb(kit::Resize(square, size, size)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-icon: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Pictures for the asset generators: a float RGB working image, and the file forms the catalogue
// stores (PNG in RGB or palette form, Windows bitmaps with 4- or 8-bit palettes, with or without the file
// header). Everything is deterministic: the same input always gives the same bytes.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    float r = 0, g = 0, b = 0;
    Rgb() = default;
    constexpr Rgb(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    explicit constexpr Rgb(float v) : r(v), g(v), b(v) {}
    Rgb operator+(Rgb o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator-(Rgb o) const { return {r - o.r, g - o.g, b - o.b}; }
    Rgb operator*(Rgb o) const { return {r * o.r, g * o.g, b * o.b}; }
    Rgb operator*(float s) const { return {r * s, g * s, b * s}; }
    Rgb& operator+=(Rgb o) { r += o.r; g += o.g; b += o.b; return *this; }
    Rgb& operator*=(float s) { r *= s; g *= s; b *= s; return *this; }
    float Luma() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};
inline Rgb Mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }

class Image {
public:
    Image() = default;
    Image(int w, int h, Rgb fill = {}) : m_w(w), m_h(h), m_px(static_cast<std::size_t>(w) * h, fill) {}
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    Rgb& At(int x, int y) { return m_px[static_cast<std::size_t>(y) * m_w + x]; }
    const Rgb& At(int x, int y) const { return m_px[static_cast<std::size_t>(y) * m_w + x]; }
    // Bilinear sample at pixel coordinates (pixel centres at integer + 0.5), clamped or wrapped at the edges.
    Rgb Sample(float x, float y, bool wrap = false) const;
    std::vector<Rgb>& Pixels() { return m_px; }
    const std::vector<Rgb>& Pixels() const { return m_px; }

private:
    int m_w = 0, m_h = 0;
    std::vector<Rgb> m_px;
};

// Box-filtered half-size image (odd sizes round down; never below 1 × 1).
Image Downsample(const Image& src);
// Resized copy by bilinear sampling (for previews and contact sheets).
Image Resize(const Image& src, int w, int h);
// Separable Gaussian blur with the given radius in pixels (sigma = radius / 2), edges wrapped or clamped.
Image Blur(const Image& src, float radius, bool wrap);

// 0..1 float to 0..255 with rounding and clamping.
inline std::uint8_t ToByte(float v) {
    float c = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<std::uint8_t>(std::lround(c * 255.0f));
}
Bytes ToRgb8(const Image& img);

struct Palette {
    std::vector<std::array<std::uint8_t, 3>> colours;
};
struct Indexed {
    int width = 0, height = 0;
    std::vector<std::uint8_t> index;  // one entry per pixel, rows top to bottom
    Palette palette;
};
// Median-cut palette of at most `colours` entries fitted to the picture, then Floyd-Steinberg dithering.
Indexed Quantize(const Image& img, int colours, bool dither);
// Maps onto a given palette (nearest colour, optional dithering).
Indexed MapToPalette(const Image& img, const Palette& palette, bool dither);

Bytes EncodePngRgb(const Image& img);
Bytes EncodePngIndexed(const Indexed& img);
// A device-independent bitmap with a palette (4 or 8 bits per pixel, bottom-up rows padded to 4 bytes).
// With `fileHeader` it is a .bmp file; without it, the packed form a bitmap resource holds.
Bytes EncodeBmpIndexed(const Indexed& img, int bitsPerPixel, bool fileHeader);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

}  // namespace kit

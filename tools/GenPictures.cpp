// Writes the flat pictures of the catalogue: the two bump maps, the stripe pattern, the loading picture,
// the title, the white fade picture, the frame border and the setup dialog's banner.
// Usage: gen-pictures OUTPUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/kit/Font.h"
#include "tools/kit/Image.h"
#include "tools/kit/Noise.h"

using namespace kit;

namespace {

// ---- bump maps: height fields turned into tangent-space normals (rgb = n × 0.5 + 0.5) ----

struct HeightField {
    int w, h;
    std::vector<float> v;
    float At(int x, int y) const { return v[static_cast<std::size_t>((y + h) % h) * w + (x + w) % w]; }
};

// Normals from a wrapped height field: x follows u, y follows v, z leaves the surface.
Image NormalMap(const HeightField& hf, float strength) {
    Image out(hf.w, hf.h);
    for (int y = 0; y < hf.h; ++y)
        for (int x = 0; x < hf.w; ++x) {
            const float dx = (hf.At(x + 1, y) - hf.At(x - 1, y)) * 0.5f;
            const float dy = (hf.At(x, y + 1) - hf.At(x, y - 1)) * 0.5f;
            const Vec3 n = Normalize({-dx * strength, -dy * strength, 1.0f});
            out.At(x, y) = {n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f};
        }
    return out;
}

// A field of rounded stones of different sizes set in rough mortar, tiling on both axes.
Image FieldStones() {
    constexpr int kSize = 512, kCells = 8;
    constexpr float kCell = static_cast<float>(kSize) / kCells;
    float px[kCells][kCells], py[kCells][kCells];
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            px[j][i] = (i + 0.2f + 0.6f * Hash01(i, j, 1)) * kCell;
            py[j][i] = (j + 0.2f + 0.6f * Hash01(i, j, 2)) * kCell;
        }
    HeightField hf{kSize, kSize, std::vector<float>(kSize * kSize)};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const int ci = static_cast<int>(x / kCell), cj = static_cast<int>(y / kCell);
            struct Site { float x, y; int id; } sites[25];
            int n = 0, near = 0;
            float best = 1e18f;
            for (int dj = -2; dj <= 2; ++dj)
                for (int di = -2; di <= 2; ++di) {
                    const int i = ci + di, j = cj + dj;
                    const int wi = (i + kCells) % kCells, wj = (j + kCells) % kCells;
                    sites[n] = {px[wj][wi] + (i - wi) * kCell, py[wj][wi] + (j - wj) * kCell, wj * kCells + wi};
                    const float d = (fx - sites[n].x) * (fx - sites[n].x) + (fy - sites[n].y) * (fy - sites[n].y);
                    if (d < best) best = d, near = n;
                    ++n;
                }
            // Distance to the cell's outline as a smooth minimum over its bisectors: rounded corners.
            float sum = 0;
            constexpr float k = 4.0f;
            for (int s = 0; s < n; ++s) {
                if (s == near) continue;
                const float ex = sites[s].x - sites[near].x, ey = sites[s].y - sites[near].y;
                const float len = std::hypot(ex, ey);
                const float ds = (fx - sites[s].x) * (fx - sites[s].x) + (fy - sites[s].y) * (fy - sites[s].y);
                sum += std::exp(-((ds - best) / (2 * len)) / k);
            }
            const float edge = -k * std::log(sum);
            const int id = sites[near].id;
            const float gap = 2.0f + 2.0f * Hash01(id, 7);
            const float e = std::max(0.0f, edge - gap);
            const float bevel = 7.0f + 5.0f * Hash01(id, 8);
            const float t = std::min(1.0f, e / bevel);
            const float centre = std::sqrt(best) / (std::sqrt(best) + std::max(edge, 0.01f));
            float height = std::sqrt(1.0f - (1.0f - t) * (1.0f - t)) * (0.7f + 0.3f * Hash01(id, 9));
            height += (1.0f - centre * centre) * 0.45f * t;
            const Vec3 p{fx * 8.0f / kSize, fy * 8.0f / kSize, static_cast<float>(id)};
            const float lean = ((fx - sites[near].x) * (Hash01(id, 10) - 0.5f) + (fy - sites[near].y) * (Hash01(id, 11) - 0.5f)) / kCell;
            const float grain = Fbm(p, 4, 3, 0.55f, 8) * 0.14f + Fbm(p * 4.0f, 3, 5, 0.5f, 32) * 0.05f;
            if (e > 0)
                height += (lean * 0.2f + grain) * t;
            else
                height = -0.08f + Fbm(p * 6.0f, 2, 9, 0.5f, 48) * 0.1f;
            hf.v[static_cast<std::size_t>(y) * kSize + x] = height * 8.0f;
        }
    return NormalMap(hf, 1.0f);
}

// Bevelled hexagonal plates with a small boss in each: a finer pattern that tiles 200 × 200.
Image HexPlates() {
    constexpr int kSize = 200, kCols = 12, kRows = 14;
    constexpr float dx = static_cast<float>(kSize) / kCols, dy = static_cast<float>(kSize) / kRows;
    HeightField hf{kSize, kSize, std::vector<float>(kSize * kSize)};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const int row = static_cast<int>(fy / dy);
            // Candidate centres around the pixel; the cell is the nearest one, the joint the nearest bisector.
            float best = 1e9f, bx = 0, by = 0;
            struct C { float x, y; } cands[25];
            int n = 0;
            for (int j = row - 2; j <= row + 2; ++j)
                for (int i = static_cast<int>(fx / dx) - 2; i <= static_cast<int>(fx / dx) + 2; ++i) {
                    const int parity = ((j % 2) + 2) % 2;
                    cands[n++] = {(i + 0.5f + 0.5f * parity) * dx, (j + 0.5f) * dy};
                }
            for (int k = 0; k < n; ++k) {
                const float d = (fx - cands[k].x) * (fx - cands[k].x) + (fy - cands[k].y) * (fy - cands[k].y);
                if (d < best) best = d, bx = cands[k].x, by = cands[k].y;
            }
            float edge = 1e9f;
            for (int k = 0; k < n; ++k) {
                const float ex = cands[k].x - bx, ey = cands[k].y - by, len = std::hypot(ex, ey);
                if (len < 1e-3f) continue;
                const float dk = (fx - cands[k].x) * (fx - cands[k].x) + (fy - cands[k].y) * (fy - cands[k].y);
                edge = std::min(edge, (dk - best) / (2 * len));
            }
            const float t = Smoothstep(0.8f, 3.2f, edge);
            const float r = std::sqrt(best);
            const float boss = 0.55f * (1.0f - Smoothstep(1.6f, 2.8f, r));
            const float ring = 0.12f * std::exp(-(r - 4.2f) * (r - 4.2f));
            const Vec3 p{fx * 6.0f / kSize, fy * 6.0f / kSize, 0.5f};
            hf.v[static_cast<std::size_t>(y) * kSize + x] =
                (t * (1.0f + Fbm(p, 3, 21, 0.5f, 6) * 0.15f) + boss - ring) * 2.2f;
        }
    return NormalMap(hf, 1.0f);
}

// ---- overlays ----

// Grey bands across the rows of the picture that drift and change width from column to column: the
// stripe effect shows one column at a time, stretched over the screen, and adds its square to the frame.
Indexed StripePattern() {
    constexpr int kSize = 256;
    Image img(kSize, kSize);
    struct Band { float base, amp, freq, phase, width, level; };
    Band bands[9];
    for (int k = 0; k < 9; ++k)
        bands[k] = {Hash01(k, 1), 0.05f + 0.15f * Hash01(k, 2), static_cast<float>(1 + Hash(k, 3) % 3),
                    Hash01(k, 4), 0.004f + 0.03f * Hash01(k, 5) * Hash01(k, 6), 0.25f + 0.5f * Hash01(k, 7)};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
            float value = 0.035f + 0.02f * ((y / 2) % 2);
            for (const Band& b : bands) {
                float c = b.base + b.amp * std::sin(2 * kPi * (b.freq * u + b.phase));
                float d = std::fabs(v - (c - std::floor(c)));
                d = std::min(d, 1.0f - d);
                const float w = b.width * (0.6f + 0.4f * std::sin(2 * kPi * (u * 2 + b.phase * 3)));
                value += b.level * std::exp(-d * d / (2 * w * w));
            }
            img.At(x, y) = Rgb(std::min(value, 0.85f));
        }
    Palette greys;
    for (int i = 0; i < 256; ++i) greys.colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)});
    return MapToPalette(img, greys, false);
}

// Fills with a colour where a text layout's strokes are, with a soft glow of another colour around them.
void DrawText(Image& img, const TextLayout& text, float halfWidth, Rgb fill, Rgb glow, float glowRadius) {
    const std::vector<float> d = DistanceField(text, img.Width(), img.Height(), halfWidth + glowRadius * 3 + 2);
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const float dist = d[static_cast<std::size_t>(y) * img.Width() + x];
            Rgb& p = img.At(x, y);
            if (glowRadius > 0) {
                const float g = std::exp(-std::max(0.0f, dist - halfWidth) / glowRadius);
                p = p + glow * g;
            }
            p = Mix(p, fill, StrokeCoverage(dist, halfWidth));
        }
}

// Deep blue-violet space with a soft nebula: the backdrop of the title card and the banner.
Image NightBackdrop(int w, int h, float scale) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w - 0.5f, v = (y + 0.5f) / h - 0.5f;
            const Vec3 p{u * scale * w / h, v * scale, 0.3f};
            const float warp = Fbm(p * 1.5f, 3, 41);
            const float cloud = Clamp01(Fbm(p + Vec3(warp, warp * 0.7f, 0), 5, 42) * 1.3f + 0.25f);
            const float r = std::sqrt(u * u * 1.4f + v * v);
            Rgb c = Mix(Rgb(0.04f, 0.05f, 0.14f), Rgb(0.005f, 0.006f, 0.02f), Smoothstep(0.0f, 0.75f, r));
            c = c + Mix(Rgb(0.25f, 0.06f, 0.30f), Rgb(0.05f, 0.22f, 0.35f), Clamp01(0.5f + warp)) * (cloud * cloud * 0.55f);
            // A few stars, sharp and sparse.
            const float s = Hash01(x, y, 77);
            if (s > 0.9975f) c = c + Rgb(0.5f + 0.5f * Hash01(x, y, 78));
            img.At(x, y) = c;
        }
    return img;
}

// A glowing horizon line across the picture at row `y`.
void LightStreak(Image& img, float y, Rgb colour, float thickness) {
    for (int py = 0; py < img.Height(); ++py)
        for (int x = 0; x < img.Width(); ++x) {
            const float u = (x + 0.5f) / img.Width() - 0.5f;
            const float d = std::fabs(py + 0.5f - y);
            const float along = std::exp(-u * u * 5.0f);
            img.At(x, py) += colour * (along * (std::exp(-d / thickness) * 0.6f + std::exp(-d * d / 2.0f)));
        }
}

Image TitleCard() {
    constexpr int w = 800, h = 600;
    Image img = NightBackdrop(w, h, 2.2f);
    LightStreak(img, 372, Rgb(0.35f, 0.6f, 1.0f), 10);
    DrawText(img, LayoutTextCentred("LUMARIS", w / 2.0f, 290, 78, 0.28f), 8.5f, Rgb(1.0f, 0.98f, 0.95f),
             Rgb(0.25f, 0.45f, 0.9f), 9);
    DrawText(img, LayoutTextCentred("A REAL-TIME JOURNEY THROUGH LIGHT", w / 2.0f, 405, 13, 0.5f), 1.4f,
             Rgb(0.72f, 0.8f, 0.95f), Rgb(0.1f, 0.2f, 0.4f), 3);
    return img;
}

// White logo on black: the scenes subtract it from the frame and zoom it up to twice the window, so it
// stays inside the middle half of the picture.
Image Title() {
    constexpr int w = 800, h = 600;
    Image img(w, h);
    const TextLayout logo = LayoutTextCentred("LUMARIS", w / 2.0f, h / 2.0f, 56, 0.24f);
    DrawText(img, logo, 6.0f, Rgb(1.0f), Rgb(0.22f), 7);
    // Two hairlines frame the name.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = std::fabs(x + 0.5f - w / 2.0f);
            const float len = Smoothstep(logo.width * 0.5f + 4, logo.width * 0.5f - 30, u);
            for (float ly : {h / 2.0f - 52, h / 2.0f + 52}) {
                const float d = std::fabs(y + 0.5f - ly);
                img.At(x, y) += Rgb(Clamp01(1.5f - d) * 0.85f * len);
            }
            Rgb& p = img.At(x, y);
            p = {std::min(p.r, 1.0f), std::min(p.g, 1.0f), std::min(p.b, 1.0f)};
        }
    return img;
}

// White inside, a soft dark frame with rounded corners: it multiplies the finished frame.
Image Border() {
    constexpr int kSize = 500;
    Image img(kSize, kSize);
    const float half = kSize / 2.0f, inset = 16, radius = 46;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float qx = std::fabs(x + 0.5f - half) - (half - inset - radius);
            const float qy = std::fabs(y + 0.5f - half) - (half - inset - radius);
            const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
            // outside < 0 inside the rounded rectangle; the shade falls off over the last pixels before it.
            float v = 1.0f - 0.55f * Smoothstep(-34, 0, outside);
            v *= 1.0f - 0.75f * Smoothstep(0, 3, outside);
            const float edge = std::min(std::min(x + 0.5f, kSize - x - 0.5f), std::min(y + 0.5f, kSize - y - 0.5f));
            v *= Smoothstep(2, 6, edge) * 0.7f + 0.3f;
            // A thin light rim on the inner edge of the frame.
            v += 0.18f * std::exp(-(outside - 1.5f) * (outside - 1.5f) / 1.5f);
            img.At(x, y) = Rgb(Clamp01(v)) * Rgb(1.0f, 0.99f, 0.97f);
            if (outside < -34) img.At(x, y) = Rgb(1.0f);
        }
    return img;
}

Image SetupBanner() {
    constexpr int w = 350, h = 112;
    Image img = NightBackdrop(w, h, 1.6f);
    LightStreak(img, 74, Rgb(0.3f, 0.55f, 1.0f), 5);
    DrawText(img, LayoutTextCentred("LUMARIS", w / 2.0f, 46, 30, 0.28f), 3.4f, Rgb(1.0f, 0.97f, 0.92f),
             Rgb(0.25f, 0.45f, 0.9f), 4);
    DrawText(img, LayoutTextCentred("REAL-TIME DEMO", w / 2.0f, 92, 8, 0.6f), 0.9f, Rgb(0.7f, 0.78f, 0.95f),
             Rgb(0), 0);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-pictures OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    try {
        // The stone field is stored with a 256-colour palette, fitted to its normals and dithered.
        WriteFile(dir + "FieldstoneBump.png", EncodePngIndexed(Quantize(FieldStones(), 256, true)));
        WriteFile(dir + "bumpmap.png", EncodePngRgb(HexPlates()));
        WriteFile(dir + "stripe.bmp", EncodeBmpIndexed(StripePattern(), 8, true));
        WriteFile(dir + "tovik_load.bmp", EncodeBmpIndexed(Quantize(TitleCard(), 256, true), 8, true));
        WriteFile(dir + "lumaris2.png", EncodePngRgb(Title()));
        Indexed white{64, 64, std::vector<std::uint8_t>(64 * 64, 0), {}};
        white.palette.colours.push_back({255, 255, 255});
        WriteFile(dir + "white.bmp", EncodeBmpIndexed(white, 8, true));
        WriteFile(dir + "border.png", EncodePngRgb(Border()));
        const Indexed banner = Quantize(SetupBanner(), 16, true);
        // The dialog's bitmap is kept as a bitmap resource keeps it (no file header); the .bmp is for viewing.
        WriteFile(dir + "setup_banner.dib", EncodeBmpIndexed(banner, 4, false));
        WriteFile(dir + "setup_banner.bmp", EncodeBmpIndexed(banner, 4, true));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen-pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}

// One PNG that shows every picture, sky-box face and cube map the generators made, for review: each sky
// box and cube map unfolded as a cross (so seams show), each flat picture with its name and size.
// Usage: contact-sheet ASSET_DIR OUTPUT.png
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/kit/Dds.h"
#include "tools/kit/Font.h"
#include "tools/kit/Image.h"

using namespace kit;

namespace {

// Asks stb_image for three channels whatever the file holds, so the buffer has exactly w * h * 3
// bytes, and scales each from 0–255 to 0–1. The file's own channel count, n, is not used.
Image Decode(const Bytes& bytes) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 3);
    if (!px) throw std::runtime_error(std::string("cannot decode picture: ") + stbi_failure_reason());
    Image img(w, h);
    for (int i = 0; i < w * h; ++i) img.Pixels()[i] = {px[i * 3] / 255.0f, px[i * 3 + 1] / 255.0f, px[i * 3 + 2] / 255.0f};
    // The pixels have been copied into img, so the decoder's buffer can go.
    stbi_image_free(px);
    return img;
}

// Copies pixel by pixel and drops those outside dst, so x0 and y0 may be negative or the picture
// may run over an edge.
void Blit(Image& dst, const Image& src, int x0, int y0) {
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x)
            if (x0 + x >= 0 && y0 + y >= 0 && x0 + x < dst.Width() && y0 + y < dst.Height()) dst.At(x0 + x, y0 + y) = src.At(x, y);
}

// Draws text by computing a distance field as large as dst and mixing near-white in where a stroke
// covers the pixel. Lower-case letters become capitals except x, which keeps sizes such as 256x256
// readable.
void Label(Image& dst, const std::string& text, int x, int y) {
    std::string upper = text;
    for (char& c : upper) c = (c >= 'a' && c <= 'z' && c != 'x') ? static_cast<char>(c - 32) : c;
    const TextLayout layout = LayoutText(upper, static_cast<float>(x), static_cast<float>(y), 9, 0.1f);
    const std::vector<float> d = DistanceField(layout, dst.Width(), dst.Height(), 3);
    // The field has dst's width and height, so index i means the same pixel in both.
    for (std::size_t i = 0; i < d.size(); ++i) {
        const float c = StrokeCoverage(d[i], 0.9f);
        if (c > 0) dst.Pixels()[i] = Mix(dst.Pixels()[i], Rgb(0.92f), c);
    }
}

// Faces +X, -X, +Y, -Y, +Z, -Z as a cross: the middle row looks around (-X, +Z, +X, -Z), +Y above, -Y below.
void Cross(Image& dst, const CubeFaces& faces, int x0, int y0, int size, const std::string& label) {
    // Column and row of each face, in units of the face size: +Z sits at column 1, row 1. The
    // whole cross is four faces wide and three high.
    static constexpr int kCell[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
    for (int f = 0; f < 6; ++f) Blit(dst, Resize(faces[f], size, size), x0 + kCell[f][0] * size, y0 + kCell[f][1] * size);
    Label(dst, label, x0, y0 + 3 * size + 8);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: contact-sheet ASSET_DIR OUTPUT.png\n");
        return 2;
    }
    try {
        const std::string dir = std::string(argv[1]) + "/";
        constexpr int kFace = 128, kGap = 40, kTile = 256;
        // The width is the larger of the cross rows (1144) and the tile rows (1224); the height is
        // 888 for the crosses, 632 for the tiles and a last gap of 40, so 1560.
        Image sheet(std::max(4 * kFace * 2 + 3 * kGap, 4 * (kTile + kGap) + kGap), 2 * (3 * kFace + kGap + 20) + 2 * (kTile + kGap + 20) + kGap, Rgb(0.16f));

        struct SkyBox { const char* prefix; const char* label; } skies[] = {
            {"g_c0", "142 SKY BOX G_C00-05.PNG 256x256"}, {"c_c0", "149 SKY BOX C_C00-05.PNG 512x512"}};
        for (int i = 0; i < 2; ++i) {
            CubeFaces faces;
            // The face number completes the name: prefix g_c0 and face 5 give g_c05.png.
            for (int f = 0; f < 6; ++f) faces[f] = Decode(ReadFile(dir + skies[i].prefix + std::to_string(f) + ".png"));
            Cross(sheet, faces, kGap, kGap + i * (3 * kFace + kGap + 20), kFace, skies[i].label);
        }
        struct Cube { const char* file; const char* label; } cubes[] = {
            {"grace_cross.dds", "133 GRACE_CROSS.DDS 256x256 X8R8G8B8"},
            {"sunol_cubemap_blur.dds", "134 SUNOL_CUBEMAP_BLUR.DDS 512x512 DXT1"}};
        // The cube maps share the sky boxes' two rows, one cross width and a gap further right, at
        // x = 592.
        for (int i = 0; i < 2; ++i)
            Cross(sheet, DecodeDdsCube(ReadFile(dir + cubes[i].file)), 2 * kGap + 4 * kFace,
                  kGap + i * (3 * kFace + kGap + 20), kFace, cubes[i].label);

        struct Flat { const char* file; const char* label; } flats[] = {
            {"FieldstoneBump.png", "132 FIELDSTONEBUMP"}, {"bumpmap.png", "135 BUMPMAP"}, {"stripe.bmp", "136 STRIPE"},
            {"tovik_load.bmp", "138 TOVIK_LOAD"},         {"lumaris2.png", "139 LUMARIS2"}, {"white.bmp", "140 WHITE"},
            {"border.png", "141 BORDER"},                 {"setup_banner.bmp", "118 SETUP BANNER"}};
        const int top = kGap + 2 * (3 * kFace + kGap + 20);
        for (int i = 0; i < 8; ++i) {
            const Image img = Decode(ReadFile(dir + flats[i].file));
            // Pictures are only ever shrunk: 512x256 gets scale 0.5 and becomes 256x128, while a
            // 64x64 one keeps its size.
            const float scale = std::min(1.0f, static_cast<float>(kTile) / std::max(img.Width(), img.Height()));
            // A very thin picture could scale to zero pixels, so each side stays at least 1.
            const int w = std::max(1, static_cast<int>(img.Width() * scale)), h = std::max(1, static_cast<int>(img.Height() * scale));
            // Four tiles to a row: i = 5 is column 1, row 1, at x = 336, y = 1244.
            const int x = kGap + (i % 4) * (kTile + kGap), y = top + (i / 4) * (kTile + kGap + 20);
            Blit(sheet, Resize(img, w, h), x, y);
            // The label gives the decoded size, not the shrunken one, and sits below the full tile
            // height so that a row's labels line up.
            Label(sheet, std::string(flats[i].label) + " " + std::to_string(img.Width()) + "x" + std::to_string(img.Height()), x, y + kTile + 8);
        }
        // The sheet is written after every input has decoded, so a missing or bad picture leaves
        // an earlier output as it was.
        WriteFile(argv[2], EncodePngRgb(sheet));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "contact-sheet: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Writes one surrounding: its six sky-box faces and its environment cube map, from the same sky function
// so that what the mirrors reflect is the sky around them.
//   gen-sky space OUTPUT_DIR   g_c00.png … g_c05.png (256²) and grace_cross.dds (X8R8G8B8, one level)
//   gen-sky dusk OUTPUT_DIR    c_c00.png … c_c05.png (512²) and sunol_cubemap_blur.dds (DXT1, blurred, full chain)
// Face k of a sky box is cube face k (+X, -X, +Y, -Y, +Z, -Z); the sky-box meshes map them the same way.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/kit/Dds.h"
#include "tools/kit/Environment.h"

using namespace kit;

namespace {

// Where a direction lands on a cube: face, and s, t in [0, 1] (the inverse of CubeDirection).
void CubeCoords(Vec3 d, int& face, float& s, float& t) {
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    float sc, tc, ma;
    if (ax >= ay && ax >= az) {
        ma = ax;
        face = d.x > 0 ? 0 : 1;
        sc = d.x > 0 ? -d.z : d.z;
        tc = -d.y;
    } else if (ay >= az) {
        ma = ay;
        face = d.y > 0 ? 2 : 3;
        sc = d.x;
        tc = d.y > 0 ? d.z : -d.z;
    } else {
        ma = az;
        face = d.z > 0 ? 4 : 5;
        sc = d.z > 0 ? d.x : -d.x;
        tc = -d.y;
    }
    s = (sc / ma + 1) * 0.5f;
    t = (tc / ma + 1) * 0.5f;
}

// A glossy blur of a small cube: every texel gathers the whole sphere with a lobe of sharpness `k`,
// weighted by the solid angle each source texel covers.
CubeFaces BlurCube(const CubeFaces& src, float k) {
    const int n = src[0].Width();
    std::vector<Vec3> dirs;
    std::vector<float> weights;
    std::vector<Rgb> colours;
    for (int f = 0; f < 6; ++f)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const Vec3 d = CubeDirection(f, (x + 0.5f) / n, (y + 0.5f) / n);
                const float len2 = Dot(d, d);
                dirs.push_back(d * (1.0f / std::sqrt(len2)));
                weights.push_back(1.0f / (len2 * std::sqrt(len2)));
                colours.push_back(src[f].At(x, y));
            }
    CubeFaces out;
    for (int f = 0; f < 6; ++f) {
        out[f] = Image(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const Vec3 d = Normalize(CubeDirection(f, (x + 0.5f) / n, (y + 0.5f) / n));
                Rgb sum;
                float total = 0;
                for (std::size_t i = 0; i < dirs.size(); ++i) {
                    const float c = Dot(d, dirs[i]);
                    if (c < 0.5f) continue;
                    const float w = std::exp(k * (c - 1)) * weights[i];
                    sum += colours[i] * w;
                    total += w;
                }
                out[f].At(x, y) = sum * (1.0f / total);
            }
    }
    return out;
}

Rgb SampleCube(const CubeFaces& cube, Vec3 d) {
    int face;
    float s, t;
    CubeCoords(d, face, s, t);
    const int n = cube[face].Width();
    return cube[face].Sample(s * n, t * n);
}

void Space(const std::string& dir) {
    CubeFaces faces;
    for (int f = 0; f < 6; ++f) {
        faces[f] = RenderFace(SpaceSky, f, 256, 1);
        WriteFile(dir + "g_c0" + std::to_string(f) + ".png", EncodePngRgb(faces[f]));
    }
    WriteFile(dir + "grace_cross.dds", EncodeDdsCubeRgb32(faces));
}

void Dusk(const std::string& dir) {
    for (int f = 0; f < 6; ++f)
        WriteFile(dir + "c_c0" + std::to_string(f) + ".png", EncodePngRgb(RenderFace(DuskSky, f, 512, 1)));
    // The blurred cube: a small, well-sampled cube, blurred on the sphere, then spread to 512² per face.
    CubeFaces small;
    for (int f = 0; f < 6; ++f) small[f] = RenderFace(DuskSky, f, 32, 4);
    const CubeFaces blurred = BlurCube(small, 45.0f);
    CubeChain chain;
    for (int f = 0; f < 6; ++f) {
        Image big(512, 512);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) big.At(x, y) = SampleCube(blurred, CubeDirection(f, (x + 0.5f) / 512, (y + 0.5f) / 512));
        chain[f] = MipChain(big);
    }
    WriteFile(dir + "sunol_cubemap_blur.dds", EncodeDdsCubeDxt1(chain));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc == 3 ? argv[1] : "";
    if (which != "space" && which != "dusk") {
        std::fprintf(stderr, "usage: gen-sky space|dusk OUTPUT_DIR\n");
        return 2;
    }
    try {
        const std::string dir = std::string(argv[2]) + "/";
        if (which == "space")
            Space(dir);
        else
            Dusk(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen-sky: %s\n", e.what());
        return 1;
    }
    return 0;
}

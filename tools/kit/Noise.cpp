/*
 * Builds gradient noise on a hash-shuffled permutation table, and layered noise on top of it. A
 * point is split into a lattice cell and an offset inside it; the table picks a gradient for each
 * of the eight corners, and the eight dot products are blended along x, then y, then z. The table
 * is filled once at start-up and only read afterwards.
 */
#include "tools/kit/Noise.h"

#include <initializer_list>
#include <utility>

namespace kit {

std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    std::uint32_t h = 0x9E3779B9u;
    for (std::uint32_t v : {a, b, c, d}) {
        h ^= v + 0x7F4A7C15u + (h << 6) + (h >> 2);
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
    }
    return h;
}

namespace {

// The slope is zero at 0 and 1, so neighbouring cells join without creases; Fade(0.5) is 0.5.
float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Classic permutation table, shuffled once from a fixed seed; a noise seed shifts the lattice in it.
struct Permutation {
    std::uint8_t p[512];
    Permutation() {
        std::uint8_t base[256];
        for (int i = 0; i < 256; ++i) base[i] = static_cast<std::uint8_t>(i);
        for (int i = 255; i > 0; --i) {
            const int j = static_cast<int>(Hash(static_cast<std::uint32_t>(i), 0x5EEDu) % static_cast<std::uint32_t>(i + 1));
            std::swap(base[i], base[j]);
        }
        // The second copy lets Noise index with a table value plus a coordinate, at most 255 + 255
        // = 510, without wrapping again.
        for (int i = 0; i < 512; ++i) p[i] = base[i & 255];
    }
};
const Permutation kPerm;

// The twelve cube-edge gradients (four repeated to fill 16 slots), as a table: no branches.
constexpr float kGrad[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
                                {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
                                {1, 1, 0}, {0, -1, 1}, {-1, 1, 0}, {0, -1, -1}};
inline float Grad(int h, float x, float y, float z) {
    const float* g = kGrad[h & 15];
    return g[0] * x + g[1] * y + g[2] * z;
}

// Adding the period before the second remainder brings negative indices into range: with period 4,
// -1 stays -1, then becomes 3.
int Wrap(int i, int period) { return period > 0 ? ((i % period) + period) % period : i; }

}  // namespace

float Noise(Vec3 p, int seed, int period) {
    // Rounding down, where a cast would round towards zero, keeps offsets from turning negative:
    // -0.25 lies in cell -1 at offset 0.75.
    const float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy), z0 = static_cast<int>(fz);
    const float dx = p.x - fx, dy = p.y - fy, dz = p.z - fz;
    const float u = Fade(dx), v = Fade(dy), w = Fade(dz);
    // Lattice indices are wrapped by the period first, then shifted by the seed inside the table.
    const int sx = seed * 57, sy = seed * 113, sz = seed * 191;
    const int X0 = (Wrap(x0, period) + sx) & 255, X1 = (Wrap(x0 + 1, period) + sx) & 255;
    const int Y0 = (Wrap(y0, period) + sy) & 255, Y1 = (Wrap(y0 + 1, period) + sy) & 255;
    const int Z0 = (Wrap(z0, period) + sz) & 255, Z1 = (Wrap(z0 + 1, period) + sz) & 255;
    const std::uint8_t* P = kPerm.p;
    const int A0 = P[P[X0] + Y0], A1 = P[P[X0] + Y1], B0 = P[P[X1] + Y0], B1 = P[P[X1] + Y1];
    const float x00 = Lerp(Grad(P[A0 + Z0], dx, dy, dz), Grad(P[B0 + Z0], dx - 1, dy, dz), u);
    const float x10 = Lerp(Grad(P[A1 + Z0], dx, dy - 1, dz), Grad(P[B1 + Z0], dx - 1, dy - 1, dz), u);
    const float x01 = Lerp(Grad(P[A0 + Z1], dx, dy, dz - 1), Grad(P[B0 + Z1], dx - 1, dy, dz - 1), u);
    const float x11 = Lerp(Grad(P[A1 + Z1], dx, dy - 1, dz - 1), Grad(P[B1 + Z1], dx - 1, dy - 1, dz - 1), u);
    return Lerp(Lerp(x00, x10, v), Lerp(x01, x11, v), w);
}

float Fbm(Vec3 p, int octaves, int seed, float gain, int period) {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise(p, seed + i * 131, period);
        norm += amp;
        amp *= gain;
        p = p * 2.0f;
        // p has just doubled, so the period doubles too; otherwise the finer octaves would repeat
        // sooner within the tile.
        if (period > 0) period *= 2;
    }
    // Dividing by the summed amplitudes keeps the range of a single layer: three octaves at gain
    // 0.5 divide by 1.75. At least one octave is needed, since none gives 0 / 0.
    return sum / norm;
}

float Ridged(Vec3 p, int octaves, int seed) {
    float sum = 0, amp = 0.5f, weight = 1;
    for (int i = 0; i < octaves; ++i) {
        float n = 1.0f - std::fabs(Noise(p, seed + i * 71));
        n *= n;
        n *= weight;
        // Each layer gates the next, so fine detail gathers on the crests: n = 0.25 halves the
        // next layer, 0.5 or more leaves it whole.
        weight = Clamp01(n * 2);
        sum += n * amp;
        amp *= 0.5f;
        p = p * 2.03f;
    }
    return sum;
}

}  // namespace kit

// Small 3D vector type and deterministic noise (gradient noise, fBm, hashing) for the generators.
// The permutation comes from a fixed seed, so every run gives the same textures.
#pragma once
#include <cmath>
#include <cstdint>

namespace kit {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
};
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(Vec3 a) {
    const float l = Length(a);
    return l > 0 ? a * (1.0f / l) : a;
}

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Smoothstep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Integer hash to 32 bits, and to [0, 1).
std::uint32_t Hash(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0, std::uint32_t d = 0);
inline float Hash01(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0, std::uint32_t d = 0) {
    return (Hash(a, b, c, d) >> 8) * (1.0f / 16777216.0f);
}

// Gradient noise in about [-1, 1]; `period` > 0 makes it tile with that period on every axis.
float Noise(Vec3 p, int seed = 0, int period = 0);
// Sum of `octaves` noise layers, each twice the frequency and `gain` the amplitude of the one before.
float Fbm(Vec3 p, int octaves, int seed = 0, float gain = 0.5f, int period = 0);
// 1 - |noise| layers multiplied up: sharp crests, for mountains and veins.
float Ridged(Vec3 p, int octaves, int seed = 0);

// A small deterministic generator (xorshift) for layouts and particles.
class Random {
public:
    explicit Random(std::uint32_t seed) : m_s(seed * 2654435761u + 1u) {}
    std::uint32_t Next() {
        m_s ^= m_s << 13;
        m_s ^= m_s >> 17;
        m_s ^= m_s << 5;
        return m_s;
    }
    float Uniform() { return (Next() >> 8) * (1.0f / 16777216.0f); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

private:
    std::uint32_t m_s;
};

constexpr float kPi = 3.14159265358979f;

}  // namespace kit

// Vertex elements of a mesh's declaration read and written as floats, and the small vector maths of mesh
// processing (normals, tangents).
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gfx/D3D9.h"

namespace platform::gfx {

using Declaration = std::vector<D3DVERTEXELEMENT9>;   // with its end marker

UINT ElementSize(BYTE type);
UINT Stride(const Declaration& d);
const D3DVERTEXELEMENT9* FindElement(const Declaration& d, BYTE usage, BYTE index);
inline bool IsFloat(BYTE type) { return type <= D3DDECLTYPE_FLOAT4; }
// One element as four floats (a D3DCOLOR as red, green, blue, alpha in 0..1), and back.
void ReadElement(const std::uint8_t* p, BYTE type, float out[4]);
void WriteElement(std::uint8_t* p, BYTE type, const float in[4]);

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 Normalized(const Vec3& v) {
    const float l = std::sqrt(Dot(v, v));
    return l > 0.0f ? v * (1.0f / l) : v;
}

}  // namespace platform::gfx

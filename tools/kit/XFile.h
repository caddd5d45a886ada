// Meshes and their X-file forms: text, and binary tokens compressed in MSZIP blocks ("bzip"), as the
// program's mesh loader reads them. Coordinates are left-handed with texture v downwards; a face is
// clockwise seen from the side its normals point to (the culling convention of the renderer).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/Image.h"
#include "tools/kit/Noise.h"

namespace kit {

struct Vertex {
    Vec3 pos, normal;
    float u = 0, v = 0;
};

struct Material {
    Rgb diffuse{1, 1, 1};
    float alpha = 1;
    float power = 0;
    Rgb specular{0, 0, 0};
    Rgb emissive{0, 0, 0};
    std::string texture;  // empty: none
};

struct Mesh {
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    std::vector<std::uint32_t> faceMaterial;  // one per face
    std::vector<Material> materials;

    std::uint32_t Add(const Vertex& v) {
        vertices.push_back(v);
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t material = 0) {
        faces.push_back({a, b, c});
        faceMaterial.push_back(material);
    }
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t material = 0) {
        Triangle(a, b, c, material);
        Triangle(a, c, d, material);
    }
    // Turns every face so that it is clockwise seen from the side its vertex normals point to.
    void OrientFaces();
};

std::string WriteXText(const Mesh& mesh);
// The binary token stream of the file body (no 16-byte header).
Bytes XBinaryBody(const Mesh& mesh);
// A complete "xof 0303bzip0032" file: the body in MSZIP blocks.
Bytes WriteXCompressed(const Mesh& mesh);

}  // namespace kit

// The X file reader behind the mesh loader: text, binary and MSZIP-compressed files ("txt ", "bin ",
// "tzip", "bzip"), 32- or 64-bit floats. It reads the meshes of a file with what the loader needs of them
// (positions, faces, normals, texture coordinates, vertex colours, materials) and the frames that place
// them; every other object is skipped. Counts are checked against the bytes that could hold them before
// anything is allocated, and every index against what it indexes: a damaged file is refused, nothing more.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::gfx {

struct XMaterial {
    std::array<float, 4> diffuse{1, 1, 1, 1};
    float power = 0;
    std::array<float, 3> specular{0, 0, 0};
    std::array<float, 3> emissive{0, 0, 0};
    std::string texture;   // empty: none
};

struct XMesh {
    std::vector<std::array<float, 3>> positions;
    // Faces as they are in the file: faceStart[f]..faceStart[f + 1] in faceIndices (faceStart has one more).
    std::vector<std::uint32_t> faceStart{0};
    std::vector<std::uint32_t> faceIndices;
    // Normals with their own face lists of the same shape (empty: none).
    std::vector<std::array<float, 3>> normals;
    std::vector<std::uint32_t> normalIndices;
    std::vector<std::array<float, 2>> texCoords;   // one per position, or none
    std::vector<std::array<float, 4>> colors;      // one per position, or none; white where the file has none
    std::vector<std::uint32_t> faceMaterials;      // one per face, into materials, or none
    std::vector<XMaterial> materials;
    std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // row vectors, frames applied

    std::size_t FaceCount() const { return faceStart.size() - 1; }
};

// Reads every mesh of an X file in file order; false for anything that is not a readable X file.
bool ReadXFile(const void* data, std::size_t size, std::vector<XMesh>* meshes);

}  // namespace platform::gfx

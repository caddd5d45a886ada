// The embedded X meshes as the mesh loader's reader reads them (left-handed): they load with normals,
// texture coordinates and their materials, face outwards (inwards for sky boxes), and have the sizes the
// scenes' cameras are placed for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/XFileReader.h"
#include "platform/res/Resource.h"

namespace {

using platform::gfx::XMesh;

struct V3 {
    float x = 0, y = 0, z = 0;
    V3() = default;
    V3(float a, float b, float c) : x(a), y(b), z(c) {}
    V3(const std::array<float, 3>& a) : x(a[0]), y(a[1]), z(a[2]) {}
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    float operator*(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
    V3 operator^(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float Length() const { return std::sqrt(*this * *this); }
};

void Load(int number, std::vector<XMesh>& out) {
    const auto bytes = platform::res::Find("X", number);
    ASSERT_TRUE(bytes.has_value()) << "no X resource " << number;
    ASSERT_TRUE(platform::gfx::ReadXFile(bytes->data(), bytes->size(), &out)) << "resource " << number;
}

// A position's normal: the one its corners use (the generated meshes give every corner of a position the
// same normal).
V3 NormalAt(const XMesh& m, std::uint32_t position) {
    for (std::size_t c = 0; c < m.faceIndices.size(); ++c)
        if (m.faceIndices[c] == position) return m.normals[m.normalIndices[c]];
    return {};
}

struct Bounds {
    V3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    void Add(const V3& p) {
        lo = V3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = V3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
};

Bounds MeshBounds(const std::vector<XMesh>& s) {
    Bounds b;
    for (const XMesh& m : s)
        for (const auto& p : m.positions) b.Add(p);
    return b;
}

TEST(EmbeddedMeshes, ObjectMeshesAreCompressedBinaryAndSkyBoxesText) {
    for (int n : {119, 121, 122, 123}) {
        const auto b = platform::res::Find("X", n);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data()), 16), "xof 0303bzip0032") << n;
        // The first MSZIP block: its compressed size counts the "CK" that opens it.
        EXPECT_EQ((*b)[24], 'C') << n;
        EXPECT_EQ((*b)[25], 'K') << n;
    }
    for (int n : {142, 149}) {
        const auto b = platform::res::Find("X", n);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data()), 16), "xof 0303txt 0032") << n;
    }
}

TEST(EmbeddedMeshes, EveryMeshHasUnitNormalsTexcoordsMaterialsAndFacesItsNormals) {
    for (int n : {119, 121, 122, 123, 142, 149}) {
        std::vector<XMesh> l;
        Load(n, l);
        ASSERT_GT(l.size(), 0u) << n;
        for (const XMesh& mesh : l) {
            ASSERT_FALSE(mesh.materials.empty()) << n;
            ASSERT_FALSE(mesh.normals.empty()) << n;
            ASSERT_EQ(mesh.texCoords.size(), mesh.positions.size()) << n;
            for (const auto& normal : mesh.normals) ASSERT_NEAR(V3(normal).Length(), 1.0f, 1e-3f) << n;
            int against = 0, flat = 0;
            for (std::size_t f = 0; f < mesh.FaceCount(); ++f) {
                ASSERT_EQ(mesh.faceStart[f + 1] - mesh.faceStart[f], 3u);
                const std::uint32_t* i = &mesh.faceIndices[mesh.faceStart[f]];
                const std::uint32_t* k = &mesh.normalIndices[mesh.faceStart[f]];
                const V3 a = mesh.positions[i[0]], b = mesh.positions[i[1]], c = mesh.positions[i[2]];
                const V3 normal = V3(mesh.normals[k[0]]) + mesh.normals[k[1]] + mesh.normals[k[2]];
                // Clockwise seen from where the normals point: the front side for the renderer's culling.
                const float side = ((b - a) ^ (c - a)) * normal;
                if (side < 0) ++against;
                const auto ta = mesh.texCoords[i[0]], tb = mesh.texCoords[i[1]], tc = mesh.texCoords[i[2]];
                if (std::fabs((tb[0] - ta[0]) * (tc[1] - ta[1]) - (tb[1] - ta[1]) * (tc[0] - ta[0])) < 1e-9f) ++flat;
            }
            EXPECT_EQ(against, 0) << "resource " << n << ": faces wound against their normals";
            // Tangents come from the texture coordinates: few faces may have none to give.
            EXPECT_LT(flat, static_cast<int>(mesh.FaceCount()) / 50 + 1) << "resource " << n;
        }
    }
}

TEST(EmbeddedMeshes, SkyBoxesAreSixTexturedQuadsOfTheUnitCubeSeenFromInside) {
    struct Case {
        int number;
        const char* prefix;
    } cases[] = {{142, "g_c0"}, {149, "c_c0"}};
    for (const Case& c : cases) {
        std::vector<XMesh> l;
        Load(c.number, l);
        ASSERT_EQ(l.size(), 1u);
        const XMesh& mesh = l[0];
        ASSERT_EQ(mesh.materials.size(), 6u);
        ASSERT_EQ(mesh.FaceCount(), 12u);
        bool seen[6] = {};
        for (unsigned m = 0; m < 6; ++m) {
            EXPECT_EQ(std::count(mesh.faceMaterials.begin(), mesh.faceMaterials.end(), m), 2) << "two faces each";
            const std::string name = mesh.materials[m].texture;
            ASSERT_EQ(name.size(), 9u) << name;
            ASSERT_EQ(name.substr(0, 4), c.prefix);
            ASSERT_EQ(name.substr(5), ".png");
            const int k = name[4] - '0';
            ASSERT_TRUE(k >= 0 && k < 6) << name;
            seen[k] = true;
        }
        for (std::uint32_t v = 0; v < mesh.positions.size(); ++v) {
            const V3 p = mesh.positions[v], nrm = NormalAt(mesh, v);
            EXPECT_NEAR(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), 1.0f, 1e-5f);
            EXPECT_LT(p * nrm, -0.99f) << "normals point into the box";
            const auto uv = mesh.texCoords[v];
            EXPECT_TRUE((uv[0] == 0 || uv[0] == 1) && (uv[1] == 0 || uv[1] == 1)) << "each quad maps its whole picture";
        }
        for (bool s : seen) EXPECT_TRUE(s) << c.prefix;
    }
}

TEST(EmbeddedMeshes, MeshesAreSizedForTheirScenes) {
    std::vector<XMesh> cube, box, frame, ring;
    Load(119, cube);
    Load(121, box);
    Load(123, frame);
    Load(122, ring);
    // The television cube at the origin: whole in view from the orbit (50 to 180 units), small enough to
    // float at 200 to 500 units as the little cubes.
    const Bounds c = MeshBounds(cube);
    for (float e : {c.hi.x, c.hi.y, c.hi.z, -c.lo.x, -c.lo.y, -c.lo.z}) {
        EXPECT_GT(e, 20.0f);
        EXPECT_LT(e, 40.0f);
    }
    // The screen box: about 100 wide, flat.
    const Bounds b = MeshBounds(box);
    EXPECT_NEAR(b.hi.x - b.lo.x, 100.0f, 5.0f);
    EXPECT_LT(b.hi.z - b.lo.z, 20.0f);
    // The bezel holds the box: around it in x and y, deeper than it, with an opening no wider than the box.
    const Bounds f = MeshBounds(frame);
    EXPECT_GT(f.hi.x, b.hi.x + 5);
    EXPECT_GT(f.hi.y, b.hi.y + 5);
    EXPECT_GE(f.hi.z, b.hi.z);
    EXPECT_LE(f.lo.z, b.lo.z);
    // The opening across: the inner edge of the straight sides, whose points lie only at their ends, level
    // with where the corners begin (35.5 above and below the middle).
    float opening = 1e9f;
    for (const V3 p : frame[0].positions) {
        if (std::fabs(p.y) < 36) opening = std::min(opening, std::fabs(p.x));
    }
    EXPECT_LT(opening, b.hi.x);
    EXPECT_GT(opening, b.hi.x - 5);
    // The ring goes round the television cube without touching it as it turns.
    const float cubeReach = std::sqrt(3.0f) * c.hi.x;
    for (const XMesh& m : ring)
        for (const V3 p : m.positions) {
            const float r = p.Length();
            ASSERT_GT(r, cubeReach + 10);
            ASSERT_LT(r, 150.0f);
        }
}

TEST(EmbeddedMeshes, ScreenBoxFrontMapsTheWholeVideoUpright) {
    std::vector<XMesh> box;
    Load(121, box);
    const XMesh& m = box[0];
    float uMin = 1, uMax = 0, vMin = 1, vMax = 0;
    for (std::uint32_t v = 0; v < m.positions.size(); ++v) {
        if (NormalAt(m, v).z > -0.999f) continue;  // the flat front, facing -z
        const V3 p = m.positions[v];
        const float u = m.texCoords[v][0], w = m.texCoords[v][1];
        uMin = std::min(uMin, u), uMax = std::max(uMax, u), vMin = std::min(vMin, w), vMax = std::max(vMax, w);
        // u grows to the right (+x), v downwards (-y), in proportion.
        EXPECT_NEAR(u, (p.x + 50) / 100, 0.02f);
        EXPECT_NEAR(w, (37.5f - p.y) / 75, 0.02f);
    }
    EXPECT_LT(uMin, 0.03f);
    EXPECT_GT(uMax, 0.97f);
    EXPECT_LT(vMin, 0.03f);
    EXPECT_GT(vMax, 0.97f);
}

}  // namespace

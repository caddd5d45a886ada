// The embedded X meshes as the mesh loader reads them (Assimp, left-handed): they load with normals,
// texture coordinates and their materials, face outwards (inwards for sky boxes), and have the sizes the
// scenes' cameras are placed for.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/res/Resource.h"

namespace {

constexpr unsigned kFlags = aiProcess_ConvertToLeftHanded | aiProcess_Triangulate | aiProcess_JoinIdenticalVertices;

struct Loaded {
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
};

void Load(int number, Loaded& out) {
    const auto bytes = platform::res::Find("X", number);
    ASSERT_TRUE(bytes.has_value()) << "no X resource " << number;
    out.scene = out.importer.ReadFileFromMemory(bytes->data(), bytes->size(), kFlags, "x");
    ASSERT_NE(out.scene, nullptr) << "resource " << number << ": " << out.importer.GetErrorString();
}

struct Bounds {
    aiVector3D lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    void Add(const aiVector3D& p) {
        lo = aiVector3D(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = aiVector3D(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
};

Bounds MeshBounds(const aiScene* s) {
    Bounds b;
    for (unsigned m = 0; m < s->mNumMeshes; ++m)
        for (unsigned v = 0; v < s->mMeshes[m]->mNumVertices; ++v) b.Add(s->mMeshes[m]->mVertices[v]);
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
        Loaded l;
        Load(n, l);
        ASSERT_GT(l.scene->mNumMeshes, 0u) << n;
        ASSERT_GT(l.scene->mNumMaterials, 0u) << n;
        for (unsigned m = 0; m < l.scene->mNumMeshes; ++m) {
            const aiMesh* mesh = l.scene->mMeshes[m];
            ASSERT_TRUE(mesh->HasNormals()) << n;
            ASSERT_TRUE(mesh->HasTextureCoords(0)) << n;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) ASSERT_NEAR(mesh->mNormals[v].Length(), 1.0f, 1e-3f) << n;
            int against = 0, flat = 0;
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                ASSERT_EQ(face.mNumIndices, 3u);
                const aiVector3D a = mesh->mVertices[face.mIndices[0]], b = mesh->mVertices[face.mIndices[1]], c = mesh->mVertices[face.mIndices[2]];
                const aiVector3D normal = mesh->mNormals[face.mIndices[0]] + mesh->mNormals[face.mIndices[1]] + mesh->mNormals[face.mIndices[2]];
                // Clockwise seen from where the normals point: the front side for the renderer's culling.
                const float side = ((b - a) ^ (c - a)) * normal;
                if (side < 0) ++against;
                const aiVector3D ta = mesh->mTextureCoords[0][face.mIndices[0]], tb = mesh->mTextureCoords[0][face.mIndices[1]],
                                 tc = mesh->mTextureCoords[0][face.mIndices[2]];
                if (std::fabs((tb.x - ta.x) * (tc.y - ta.y) - (tb.y - ta.y) * (tc.x - ta.x)) < 1e-9f) ++flat;
            }
            EXPECT_EQ(against, 0) << "resource " << n << ": faces wound against their normals";
            // Tangents come from the texture coordinates: few faces may have none to give.
            EXPECT_LT(flat, static_cast<int>(mesh->mNumFaces) / 50 + 1) << "resource " << n;
        }
    }
}

TEST(EmbeddedMeshes, SkyBoxesAreSixTexturedQuadsOfTheUnitCubeSeenFromInside) {
    struct Case {
        int number;
        const char* prefix;
    } cases[] = {{142, "g_c0"}, {149, "c_c0"}};
    for (const Case& c : cases) {
        Loaded l;
        Load(c.number, l);
        ASSERT_EQ(l.scene->mNumMaterials, 6u);
        ASSERT_EQ(l.scene->mNumMeshes, 6u);
        bool seen[6] = {};
        for (unsigned m = 0; m < 6; ++m) {
            const aiMesh* mesh = l.scene->mMeshes[m];
            EXPECT_EQ(mesh->mNumFaces, 2u);
            aiString tex;
            ASSERT_EQ(l.scene->mMaterials[mesh->mMaterialIndex]->GetTexture(aiTextureType_DIFFUSE, 0, &tex), aiReturn_SUCCESS);
            const std::string name = tex.C_Str();
            ASSERT_EQ(name.size(), 9u) << name;
            ASSERT_EQ(name.substr(0, 4), c.prefix);
            ASSERT_EQ(name.substr(5), ".png");
            const int k = name[4] - '0';
            ASSERT_TRUE(k >= 0 && k < 6) << name;
            seen[k] = true;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const aiVector3D p = mesh->mVertices[v], nrm = mesh->mNormals[v];
                EXPECT_NEAR(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), 1.0f, 1e-5f);
                EXPECT_LT(p * nrm, -0.99f) << "normals point into the box";
                const aiVector3D uv = mesh->mTextureCoords[0][v];
                EXPECT_TRUE((uv.x == 0 || uv.x == 1) && (uv.y == 0 || uv.y == 1)) << "each quad maps its whole picture";
            }
        }
        for (bool s : seen) EXPECT_TRUE(s) << c.prefix;
    }
}

TEST(EmbeddedMeshes, MeshesAreSizedForTheirScenes) {
    Loaded cube, box, frame, ring;
    Load(119, cube);
    Load(121, box);
    Load(123, frame);
    Load(122, ring);
    // The television cube at the origin: whole in view from the orbit (50 to 180 units), small enough to
    // float at 200 to 500 units as the little cubes.
    const Bounds c = MeshBounds(cube.scene);
    for (float e : {c.hi.x, c.hi.y, c.hi.z, -c.lo.x, -c.lo.y, -c.lo.z}) {
        EXPECT_GT(e, 20.0f);
        EXPECT_LT(e, 40.0f);
    }
    // The screen box: about 100 wide, flat.
    const Bounds b = MeshBounds(box.scene);
    EXPECT_NEAR(b.hi.x - b.lo.x, 100.0f, 5.0f);
    EXPECT_LT(b.hi.z - b.lo.z, 20.0f);
    // The bezel holds the box: around it in x and y, deeper than it, with an opening no wider than the box.
    const Bounds f = MeshBounds(frame.scene);
    EXPECT_GT(f.hi.x, b.hi.x + 5);
    EXPECT_GT(f.hi.y, b.hi.y + 5);
    EXPECT_GE(f.hi.z, b.hi.z);
    EXPECT_LE(f.lo.z, b.lo.z);
    float opening = 1e9f;
    for (unsigned v = 0; v < frame.scene->mMeshes[0]->mNumVertices; ++v) {
        const aiVector3D p = frame.scene->mMeshes[0]->mVertices[v];
        if (std::fabs(p.y) < 1) opening = std::min(opening, std::fabs(p.x));
    }
    EXPECT_LT(opening, b.hi.x);
    EXPECT_GT(opening, b.hi.x - 5);
    // The ring goes round the television cube without touching it as it turns.
    const float cubeReach = std::sqrt(3.0f) * c.hi.x;
    for (unsigned m = 0; m < ring.scene->mNumMeshes; ++m)
        for (unsigned v = 0; v < ring.scene->mMeshes[m]->mNumVertices; ++v) {
            const float r = ring.scene->mMeshes[m]->mVertices[v].Length();
            ASSERT_GT(r, cubeReach + 10);
            ASSERT_LT(r, 150.0f);
        }
}

TEST(EmbeddedMeshes, ScreenBoxFrontMapsTheWholeVideoUpright) {
    Loaded box;
    Load(121, box);
    const aiMesh* m = box.scene->mMeshes[0];
    float uMin = 1, uMax = 0, vMin = 1, vMax = 0;
    for (unsigned v = 0; v < m->mNumVertices; ++v) {
        if (m->mNormals[v].z > -0.999f) continue;  // the flat front, facing -z
        const aiVector3D p = m->mVertices[v], uv = m->mTextureCoords[0][v];
        uMin = std::min(uMin, uv.x), uMax = std::max(uMax, uv.x), vMin = std::min(vMin, uv.y), vMax = std::max(vMax, uv.y);
        // u grows to the right (+x), v downwards (-y), in proportion.
        EXPECT_NEAR(uv.x, (p.x + 50) / 100, 0.02f);
        EXPECT_NEAR(uv.y, (37.5f - p.y) / 75, 0.02f);
    }
    EXPECT_LT(uMin, 0.03f);
    EXPECT_GT(uMax, 0.97f);
    EXPECT_LT(vMin, 0.03f);
    EXPECT_GT(vMax, 0.97f);
}

}  // namespace

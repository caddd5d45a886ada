// CMesh: the sky box's six faces from the resources, the name-to-resource table (file-name part, exact
// case), the vertex-layout report, the tangent frame and optimisation, drawing, and a mesh that failed
// to load.
#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

#include "DrawingTestSupport.h"
#include "fx/TangentFrame.h"
#include "render/Mesh.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr D3DCOLOR kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
constexpr int kNames = 9501, kMissing = 9599;

// Resource of each sky-box face name (the first sky box).
const std::pair<const char*, int> kFaces[] = {{"g_c00.png", 144}, {"g_c01.png", 145}, {"g_c02.png", 146},
                                              {"g_c03.png", 147}, {"g_c04.png", 148}, {"g_c05.png", 143}};

class CMeshTest : public drawtest::DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // Until the production's sky box is embedded: six quads naming the six faces, each face a picture
        // of its own colour.
        std::vector<std::string> names;
        // The names go in by table order, but their resources do not: g_c05.png is 143 and
        // g_c00.png is 144. A loader that counted up from 143 by material index would therefore
        // pick wrong pictures.
        for (const auto& [name, resource] : kFaces) names.push_back(name);
        fixtures::Embed("X", 142, fixtures::XQuads(names));
        // The multiples of 0x203040 give a different colour for each resource: 145 becomes
        // 0xFF6090C0 and 147 becomes 0xFFA0F140. The largest, 6 * 0x203040 = 0xC12180, still fits
        // in 24 bits, so the alpha byte stays FF.
        for (int r = 143; r <= 148; ++r)
            fixtures::Embed("RCDATA", r, fixtures::SolidBmp(4, 4, 0xFF000000u | static_cast<unsigned>(r - 142) * 0x203040u));
        // Four names for the ways a lookup can go: a known name behind a folder, the same name in
        // capitals, no name, and a known name by itself.
        fixtures::Embed("X", kNames, fixtures::XQuads({"textures\\\\g_c01.png", "G_C01.png", "", "g_c03.png"}));
    }

    // The texture names of an X resource's materials, read the way CMesh reads them.
    std::vector<std::string> MaterialNames(int resource) {
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD count = 0;
        std::vector<std::string> names;
        // On failure the list stays empty, and the caller's check for six names reports it.
        if (FAILED(D3DXLoadMeshFromXResource(nullptr, MAKEINTRESOURCE(resource), "X", D3DXMESH_SYSTEMMEM, dev, nullptr,
                                             &materials, nullptr, &count, &mesh)))
            return names;
        for (DWORD i = 0; i < count; ++i) {
            const char* n = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())[i].pTextureFilename;
            // The characters belong to the materials buffer, which is released below, so they are
            // copied into strings here. A null name becomes an empty one.
            names.push_back(n ? n : "");
        }
        materials->Release();
        mesh->Release();
        return names;
    }

    // Loads a resource directly through D3DX to give the expected picture, so the tests compare
    // complete texel lists and need no colours of their own. The texture is released once its
    // texels are copied.
    std::vector<D3DCOLOR> ResourceTexels(int resource) {
        IDirect3DTexture9* t = nullptr;
        if (FAILED(D3DXCreateTextureFromResourceA(dev, nullptr, MAKEINTRESOURCE(resource), &t))) return {};
        const auto texels = drawtest::Texels(t);
        t->Release();
        return texels;
    }
};

TEST_F(CMeshTest, SkyBoxLoadsItsSixFacesFromTheResources) {
    CMesh mesh;
    mesh.LoadMeshFromResource(142);
    ASSERT_TRUE(mesh.m_pMesh);
    ASSERT_EQ(mesh.m_dwNumMaterials, 6u);
    EXPECT_TRUE(Logged("Start: CMesh::LoadMeshFromResource"));
    EXPECT_TRUE(Logged("- Loading resource: 142"));
    EXPECT_TRUE(Logged("- Copying materials "));
    EXPECT_TRUE(Logged("- Nr of materials: 6"));
    EXPECT_TRUE(Logged("Start: CMesh::CheckVertexDeclaration"));
    EXPECT_TRUE(Logged("- Check what vertex declaration we got "));
    EXPECT_TRUE(Logged("- Mesh seems to have normals"));
    EXPECT_TRUE(Logged("- Mesh seems to have texcoords"));
    EXPECT_TRUE(Logged("- Mesh doesn't have tangents!"));
    EXPECT_FALSE(LoggedStarting("- Loading textures: "));   // nothing from the disk

    const std::vector<std::string> names = MaterialNames(142);
    ASSERT_EQ(names.size(), 6u);
    std::set<std::vector<D3DCOLOR>> distinct;
    for (DWORD i = 0; i < 6; ++i) {
        ASSERT_TRUE(mesh.m_ppTextures[i]) << i;
        int expected = 0;
        // A name matches if it equals the table's name or ends with it. For textures\g_c01.png, 18
        // characters less 9 leaves offset 9, where g_c01.png begins. The size is tested first
        // because the unsigned subtraction would wrap for a shorter name. If nothing matches,
        // `expected` stays 0 and the assertion after the loop stops the test.
        for (const auto& [name, resource] : kFaces)
            if (names[i] == name || (names[i].size() > std::string(name).size() &&
                                     names[i].compare(names[i].size() - std::string(name).size(), std::string::npos, name) == 0))
                expected = resource;
        ASSERT_NE(expected, 0) << names[i];
        const auto texels = drawtest::Texels(mesh.m_ppTextures[i]);
        EXPECT_EQ(texels, ResourceTexels(expected)) << names[i];
        // The set keeps equal pictures once. Without its count, six identical pictures would pass
        // the comparisons above.
        distinct.insert(texels);
    }
    EXPECT_EQ(distinct.size(), 6u);   // six different pictures
}

TEST_F(CMeshTest, OnlyTheFileNamePartIsComparedAndExactly) {
    CMesh mesh;
    mesh.LoadMeshFromResource(kNames);
    ASSERT_EQ(mesh.m_dwNumMaterials, 4u);
    ASSERT_TRUE(mesh.m_ppTextures[0]);   // textures\g_c01.png: resource 145
    EXPECT_EQ(drawtest::Texels(mesh.m_ppTextures[0]), ResourceTexels(145));
    EXPECT_TRUE(Logged("- Loading textures: data/G_C01.png"));   // not in the table: from the disk
    EXPECT_EQ(mesh.m_ppTextures[1], nullptr);                    // and there is no such file
    EXPECT_EQ(mesh.m_ppTextures[2], nullptr);                    // no name, no texture
    ASSERT_TRUE(mesh.m_ppTextures[3]);
    // The empty slots 1 and 2 do not move the later ones up: a texture keeps the index of its
    // material.
    EXPECT_EQ(drawtest::Texels(mesh.m_ppTextures[3]), ResourceTexels(147));
}

TEST_F(CMeshTest, DrawsEachSubsetWithItsTextureAndLeavesStageZeroEmpty) {
    CMesh mesh;
    mesh.LoadMeshFromResource(kNames);   // quads at x 0-1, 2-3, 4-5, 6-7: 145, none, none, 147
    D3DXMATRIX scale, move, world, identity;
    D3DXMatrixIdentity(&identity);
    // Scaling comes first, then the move. The quads span x from 0 to 7; times 2/8 that is 0 to
    // 1.75, and less 1 it is -1 to 0.75. View and projection are the identity, so these are
    // already clip coordinates, and z = 0.5 lies inside the depth range.
    D3DXMatrixScaling(&scale, 2.0f / 8.0f, 2.0f, 1.0f);
    D3DXMatrixTranslation(&move, -1.0f, -1.0f, 0.5f);
    D3DXMatrixMultiply(&world, &scale, &move);
    dev->SetTransform(D3DTS_WORLD, &world);
    dev->SetTransform(D3DTS_VIEW, &identity);
    dev->SetTransform(D3DTS_PROJECTION, &identity);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    mesh.Draw(0.0f);
    const auto f = BackBuffer();
    // 16 pixels per 1 unit of x. The pictures are not uniform: a textured pixel must lie within the colour
    // range of its own texture, and the two textured subsets must differ.
    auto withinTexture = [](std::uint32_t pixel, const std::vector<std::uint32_t>& texels) {
        // Blue, green and red are checked one at a time and alpha is left out. With no texels, lo
        // stays 255 and hi stays 0, which rejects any value, so a resource that failed to load
        // cannot pass as a match.
        for (int shift : {0, 8, 16}) {
            std::uint32_t lo = 255, hi = 0;
            for (std::uint32_t t : texels) {
                lo = std::min(lo, (t >> shift) & 0xFF);
                hi = std::max(hi, (t >> shift) & 0xFF);
            }
            const std::uint32_t c = (pixel >> shift) & 0xFF;
            if (c < lo || c > hi) return false;
        }
        return true;
    };
    // Sample points are the middles at 16 pixels per unit: x = 8 is in the first quad, 40 in the
    // third (32 to 48), 104 in the fourth (96 to 112), and 24 in the gap between the first two.
    EXPECT_NE(f.At(8, 48), kWhite);
    EXPECT_TRUE(withinTexture(f.At(8, 48), ResourceTexels(145))) << std::hex << f.At(8, 48);
    EXPECT_EQ(f.At(40, 48), kWhite);                                 // untextured subsets draw white
    EXPECT_EQ(f.At(24, 48), kBlack);
    EXPECT_NE(f.At(104, 48), kWhite);
    EXPECT_TRUE(withinTexture(f.At(104, 48), ResourceTexels(147))) << std::hex << f.At(104, 48);
    EXPECT_NE(f.At(8, 48), f.At(104, 48));
    // Starts as a non-null value that is never dereferenced, so a null afterwards must have been
    // written by GetTexture.
    IDirect3DBaseTexture9* stage0 = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    dev->GetTexture(0, &stage0);
    EXPECT_EQ(stage0, nullptr);
}

TEST_F(CMeshTest, TangentFrameAndOptimisation) {
    CMesh mesh;
    mesh.LoadMeshFromResource(142);
    // The tangents come first because this step clones the mesh; OptimizeMesh then works on the
    // clone.
    mesh.CreateMeshTangents(g_TangentFrameDecl);
    mesh.OptimizeMesh();
    EXPECT_TRUE(Logged("Start: CMesh::CreateMeshTangents"));
    EXPECT_TRUE(Logged("- Cloning the mesh"));
    EXPECT_TRUE(Logged("- Computing the tangents"));
    EXPECT_TRUE(Logged("Start: CMesh::OptimizeMesh"));
    EXPECT_TRUE(Logged("- GenerateAdjacency()"));
    EXPECT_TRUE(Logged("- OptimizeInplace()"));
    ASSERT_TRUE(mesh.m_pMesh);
    EXPECT_EQ(mesh.m_pMesh->GetNumBytesPerVertex(), 68u);
    DWORD size = 0;
    // With a null table the call only reports how many entries there are. Optimising may reorder
    // faces, but the six materials must still form six runs.
    mesh.m_pMesh->GetAttributeTable(nullptr, &size);
    EXPECT_EQ(size, 6u);   // still one run of faces per material

    // Loading has already logged a report of its own, so the line count is noted here and only the
    // lines added by the next call are compared.
    const std::size_t before = m_log.Lines().size();
    mesh.CheckVertexDeclaration();
    const auto lines = m_log.Lines();
    const std::vector<std::string> report(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    const std::vector<std::string> expected = {"Start: CMesh::CheckVertexDeclaration",
                                               "- Check what vertex declaration we got ",
                                               "- Mesh seems to have normals",
                                               "- Mesh seems to have texcoords",
                                               "- Mesh seems to have texcoords",
                                               "- Mesh seems to have tangents",
                                               "- Mesh seems to have binormals",
                                               "End: CMesh::CheckVertexDeclaration"};
    // Comparing the whole list also fixes the order and the number of lines, such as the texcoords
    // line appearing twice, which Logged alone would not show.
    EXPECT_EQ(report, expected);
}

TEST_F(CMeshTest, AMeshThatFailedToLoadIsNeverDrawnClonedOrOptimised) {
    CMesh mesh;
    mesh.LoadMeshFromResource(kMissing);
    EXPECT_EQ(mesh.m_pMesh, nullptr);
    EXPECT_EQ(mesh.m_dwNumMaterials, 0u);
    // A failed load does not throw: it runs to its End line and leaves a null mesh with no
    // materials, so later calls have to cope with that state.
    EXPECT_TRUE(Logged("End: CMesh::LoadMeshFromResource"));
    const std::size_t before = m_log.Lines().size();
    mesh.CreateMeshTangents(g_TangentFrameDecl);
    mesh.OptimizeMesh();
    mesh.Draw(0.0f);
    EXPECT_EQ(mesh.m_pMesh, nullptr);
    // CreateMeshTangents and OptimizeMesh log a Start line when they work on a loaded mesh, so an
    // unchanged count shows that they returned before doing anything.
    EXPECT_EQ(m_log.Lines().size(), before);
}

}  // namespace

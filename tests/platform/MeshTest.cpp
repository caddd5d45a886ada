// Meshes from X files: coordinates, texture v and winding as the file has them, one subset per material in
// the file's order, materials with their texture names; cloning into the tangent-frame layout, tangents,
// adjacency, vertex-cache optimisation, and subsets drawn apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "GfxTestDevice.h"
#include "fx/TangentFrame.h"
#include "platform/gfx/Mesh.h"
#include "tests/support/Fixtures.h"

using gfxtest::TestDevice;

namespace {

constexpr D3DCOLOR kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Holds what one load returns and releases it at the end of the test. Declare it after the
// TestDevice: locals are destroyed in reverse order, so the mesh then goes before its device. It
// is handed on by pointer, as a copy would release the same objects twice.
struct Loaded {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    ~Loaded() {
        if (mesh) mesh->Release();
        if (materials) materials->Release();
    }
    // The buffer is one array of materials. The index must be below count, and the load must have
    // succeeded, since materials is null otherwise.
    const D3DXMATERIAL& Material(DWORD i) const {
        return static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())[i];
    }
};

// Passes the length explicitly and not as a terminated string, so text with zero bytes inside
// reaches the loader whole; the damaged file below needs that.
HRESULT Load(IDirect3DDevice9* dev, const std::string& x, Loaded* out) {
    return D3DXLoadMeshFromXInMemory(x.data(), static_cast<DWORD>(x.size()), D3DXMESH_SYSTEMMEM, dev, nullptr,
                                     &out->materials, nullptr, &out->count, &out->mesh);
}

struct Vertex {   // XYZ | NORMAL | TEX1
    // Eight floats, 32 bytes, matching the format the loader gives these meshes. The cloned
    // tangent layout has 68 bytes per vertex and cannot be read through this struct.
    float x, y, z, nx, ny, nz, u, v;
};

std::vector<Vertex> Vertices(ID3DXMesh* m) {
    void* data = nullptr;
    m->LockVertexBuffer(D3DLOCK_READONLY, &data);
    // The contents are copied while the lock is held, because the pointer is not valid after the
    // unlock. The two helpers below do the same.
    std::vector<Vertex> v(static_cast<const Vertex*>(data), static_cast<const Vertex*>(data) + m->GetNumVertices());
    m->UnlockVertexBuffer();
    return v;
}

std::vector<std::uint32_t> Indices(ID3DXMesh* m) {
    void* data = nullptr;
    m->LockIndexBuffer(D3DLOCK_READONLY, &data);
    // Reads three 32-bit indices per face; a mesh with 16-bit indices would be misread here.
    std::vector<std::uint32_t> i(static_cast<const std::uint32_t*>(data),
                                 static_cast<const std::uint32_t*>(data) + m->GetNumFaces() * 3);
    m->UnlockIndexBuffer();
    return i;
}

std::vector<DWORD> Attributes(ID3DXMesh* m) {
    DWORD* data = nullptr;
    m->LockAttributeBuffer(D3DLOCK_READONLY, &data);
    // One entry per face: the number of the subset, and so of the material, it belongs to.
    std::vector<DWORD> a(data, data + m->GetNumFaces());
    m->UnlockAttributeBuffer();
    return a;
}

TEST(Mesh, MaterialsInFileOrderWithTheirTextureNames) {
    TestDevice t;
    Loaded l;
    // The first name has a folder in front, written with the doubled backslash of X file text.
    // Only the part after the last separator is compared below, so it does not matter how many
    // separators are kept. The empty name must give a null pointer and not an empty string.
    ASSERT_EQ(Load(t.dev, fixtures::XQuads({"textures\\\\g_c01.png", "", "c_c05.png"}), &l), D3D_OK);
    ASSERT_EQ(l.count, 3u);
    ASSERT_EQ(l.materials->GetBufferSize() >= 3 * sizeof(D3DXMATERIAL), true);
    ASSERT_TRUE(l.Material(0).pTextureFilename);
    EXPECT_STREQ(PathFindFileNameA(l.Material(0).pTextureFilename), "g_c01.png");
    EXPECT_EQ(l.Material(1).pTextureFilename, nullptr);
    ASSERT_TRUE(l.Material(2).pTextureFilename);
    EXPECT_STREQ(l.Material(2).pTextureFilename, "c_c05.png");
    const D3DMATERIAL9& m = l.Material(0).MatD3D;
    EXPECT_FLOAT_EQ(m.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(m.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(m.Power, 8.0f);
    EXPECT_FLOAT_EQ(m.Specular.g, 0.25f);
    // Materials in X files have no ambient colour, so it is expected to be 0.
    EXPECT_FLOAT_EQ(m.Ambient.r, 0.0f);
    // Each quad is cut into two triangles, which both keep its material.
    EXPECT_EQ(Attributes(l.mesh), (std::vector<DWORD>{0, 0, 1, 1, 2, 2}));
}

TEST(Mesh, CoordinatesTextureVAndWindingAreTheFilesOwn) {
    TestDevice t;
    Loaded l;
    ASSERT_EQ(Load(t.dev, fixtures::XQuads({"a.png", "b.png"}), &l), D3D_OK);
    EXPECT_EQ(l.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    EXPECT_EQ(l.mesh->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(l.mesh->GetNumFaces(), 4u);
    EXPECT_EQ(l.mesh->GetNumVertices(), 8u);
    const auto v = Vertices(l.mesh);
    const auto idx = Indices(l.mesh);
    // Face 0 is the file's (0, 1, 2): top-left, top-right, bottom-right of quad 0, in this turning order.
    std::array<std::array<float, 4>, 3> corners;
    // Each corner is taken as x, y, u, v. In the expected values v is 0 where y is 1, so a loader
    // that flips v fails.
    for (int k = 0; k < 3; ++k) corners[k] = {v[idx[k]].x, v[idx[k]].y, v[idx[k]].u, v[idx[k]].v};
    const std::array<std::array<float, 4>, 3> expected = {{{0, 1, 0, 0}, {1, 1, 1, 0}, {1, 0, 1, 1}}};
    bool found = false;
    // Any of the three starting corners is accepted, since turning the list round keeps the
    // winding. The reversed order is not among these three, so a mirrored face is not found.
    for (int r = 0; r < 3; ++r) found |= corners[r] == expected[0] && corners[(r + 1) % 3] == expected[1] &&
                                         corners[(r + 2) % 3] == expected[2];
    EXPECT_TRUE(found) << corners[0][0] << "," << corners[0][1] << " " << corners[1][0] << "," << corners[1][1];
    for (const Vertex& x : v) {
        EXPECT_FLOAT_EQ(x.z, 0.0f);
        EXPECT_FLOAT_EQ(x.nz, -1.0f);   // toward the viewer in front of it, as in the file
    }
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE] = {};
    ASSERT_EQ(l.mesh->GetDeclaration(decl), D3D_OK);
    EXPECT_EQ(decl[0].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(decl[1].Usage, D3DDECLUSAGE_NORMAL);
    EXPECT_EQ(decl[2].Usage, D3DDECLUSAGE_TEXCOORD);
    // The stream number 0xFF marks the end of a declaration, so there are exactly three elements.
    EXPECT_EQ(decl[3].Stream, 0xFF);
}

TEST(Mesh, FrameTransformsAreApplied) {
    TestDevice t;
    std::string x = fixtures::XQuads({"a.png"});
    const std::string identityRow = "0.0,0.0,0.0,1.0;;";
    // Replaces the last row of the first frame matrix, which holds the translation. The quad
    // starts at x = 0, so its smallest x becomes 10. Should the fixture stop writing this exact
    // row, find gives npos and replace throws.
    x.replace(x.find(identityRow), identityRow.size(), "10.0,0.0,0.0,1.0;;");
    Loaded l;
    ASSERT_EQ(Load(t.dev, x, &l), D3D_OK);
    float minX = 1e9f;
    for (const Vertex& v : Vertices(l.mesh)) minX = std::min(minX, v.x);
    EXPECT_FLOAT_EQ(minX, 10.0f);
}

// A quad as one face, and two triangles sharing an edge whose corners there have other normals.
TEST(Mesh, PolygonsBecomeFansAndCornersWithOtherNormalsGetVerticesOfTheirOwn) {
    TestDevice t;
    Loaded quad;
    ASSERT_EQ(Load(t.dev, "xof 0303txt 0032\nMesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4;0,1,2,3;; }", &quad), D3D_OK);
    EXPECT_EQ(quad.mesh->GetNumFaces(), 2u);
    // The polygon 0, 1, 2, 3 is cut from its first corner into (0, 1, 2) and (0, 2, 3), which
    // keeps its winding.
    EXPECT_EQ(Indices(quad.mesh), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(quad.count, 1u) << "a mesh without materials draws with a default one";

    // Both faces use positions 0 and 2, but the first with normal 0 and the second with normal 1.
    // A vertex has room for one normal, so these two are doubled: 4 + 2 = 6. Position 3 appears
    // with the second normal alone and needs no double.
    Loaded folded;
    ASSERT_EQ(Load(t.dev,
                   "xof 0303txt 0032\nMesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;;\n"
                   " MeshNormals { 2; 0;0;-1;, 0;1;0;; 2; 3;0,0,0;, 3;1,1,1;; }\n"
                   " MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; } }",
                   &folded),
              D3D_OK);
    ASSERT_EQ(folded.mesh->GetNumVertices(), 6u);   // positions 0 and 2 once more, with the second normal
    const auto v = Vertices(folded.mesh);
    const auto idx = Indices(folded.mesh);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(v[idx[k]].nz, -1.0f);
        EXPECT_FLOAT_EQ(v[idx[3 + k]].ny, 1.0f);
    }
    // Index 4 is the second corner of the second face, the file's position 2 at (1, 1), which is
    // one of the doubled vertices.
    EXPECT_FLOAT_EQ(v[idx[4]].x, 1.0f);
    EXPECT_FLOAT_EQ(v[idx[4]].y, 1.0f);
    EXPECT_FLOAT_EQ(v[idx[4]].u, 1.0f) << "the new vertex keeps its position's texture coordinates";
}

// Draws subset `subset` of a mesh of three quads side by side, placed over the whole back buffer.
host::gfx::Image DrawSubsetOfThree(TestDevice& t, ID3DXMesh* mesh, DWORD subset) {
    // The mesh takes up slots over x = 0 to 6 and y = 0 to 1. Scaling makes both 0 to 2, and the
    // move brings them to −1 to 1, the whole view. Quad 1 at x = 2 to 3 lands on −1/3 to 0, which
    // is pixels 20 to 29 of 60.
    D3DXMATRIX scale, move, world;
    D3DXMatrixScaling(&scale, 2.0f / 6.0f, 2.0f, 1.0f);
    D3DXMatrixTranslation(&move, -1.0f, -1.0f, 0.5f);
    // Scaling comes first. The other way round the move would be scaled too, and x would shift by
    // −1/3 where −1 is needed.
    D3DXMatrixMultiply(&world, &scale, &move);
    t.dev->SetTransform(D3DTS_WORLD, &world);
    // Every call starts from black, so the returned picture shows this one subset and nothing from
    // an earlier draw.
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    EXPECT_EQ(mesh->DrawSubset(subset), D3D_OK);
    return t.Frame();
}

TEST(Mesh, DrawSubsetDrawsOnlyThatMaterialsFacesWithFrontFacesKept) {
    TestDevice t(60, 20);   // each 2-wide slot of the mesh is 10 pixels: quads at 0-9, 20-29, 40-49
    Loaded l;
    ASSERT_EQ(Load(t.dev, fixtures::XQuads({"a.png", "b.png", "c.png"}), &l), D3D_OK);
    const auto f = DrawSubsetOfThree(t, l.mesh, 1);   // culling counter-clockwise faces, as by default
    // White here also proves the winding, as a reversed face would have been culled. The other
    // three points lie in quads 0 and 2 and in the gap after quad 1.
    EXPECT_EQ(f.At(25, 10), kWhite);
    EXPECT_EQ(f.At(5, 10), kBlack);
    EXPECT_EQ(f.At(45, 10), kBlack);
    EXPECT_EQ(f.At(35, 10), kBlack);
    EXPECT_EQ(l.mesh->DrawSubset(7), D3D_OK);   // no such subset: nothing drawn
}

TEST(Mesh, CloneIntoTheTangentFrameLayoutAndComputeTangents) {
    TestDevice t;
    Loaded l;
    ASSERT_EQ(Load(t.dev, fixtures::XQuads({"a.png"}), &l), D3D_OK);
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(l.mesh->CloneMesh(0, g_TangentFrameDecl, t.dev, &clone), D3D_OK);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 68u);
    // Tangents and binormals cannot be expressed as a vertex format code, so the clone reports 0.
    EXPECT_EQ(clone->GetFVF(), 0u);
    EXPECT_EQ(clone->GetNumVertices(), l.mesh->GetNumVertices());
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE] = {};
    clone->GetDeclaration(decl);
    EXPECT_EQ(decl[5].Usage, D3DDECLUSAGE_TANGENT);
    EXPECT_EQ(decl[7].Stream, 0xFF);

    // Fills both the tangent and the binormal elements from texture coordinate set 0. The clone
    // has only room for them until then.
    ASSERT_EQ(D3DXComputeTangent(clone, 0, 0, 0, 1, nullptr), D3D_OK);
    const auto source = Vertices(l.mesh);
    void* data = nullptr;
    clone->LockVertexBuffer(0, &data);
    for (DWORD i = 0; i < clone->GetNumVertices(); ++i) {
        // A vertex is 17 floats wide: position from 0, normal from 3, coordinate set 0 from 7, set
        // 1 from 9, tangent from 11 and binormal from 14. Comparing with source[i] relies on the
        // clone keeping the order of the vertices.
        const float* v = reinterpret_cast<const float*>(static_cast<const unsigned char*>(data) + i * 68);
        EXPECT_FLOAT_EQ(v[0], source[i].x);
        EXPECT_FLOAT_EQ(v[5], -1.0f);             // normal z
        EXPECT_FLOAT_EQ(v[7], source[i].u);       // texture coordinate 0
        EXPECT_FLOAT_EQ(v[8], source[i].v);
        EXPECT_FLOAT_EQ(v[9], 0.0f);              // set 1: not in the source
        EXPECT_NEAR(v[11], 1.0f, 1e-5);           // tangent along +x, where u grows
        EXPECT_NEAR(v[12], 0.0f, 1e-5);
        EXPECT_NEAR(v[15], -1.0f, 1e-5);          // binormal along −y, where v grows
    }
    clone->UnlockVertexBuffer();
    // The source mesh has no tangent element to write.
    EXPECT_EQ(D3DXComputeTangent(l.mesh, 0, 0, 0, 1, nullptr), D3DERR_INVALIDCALL);
    clone->Release();
}

TEST(Mesh, AdjacencyAcrossSharedEdgesOnly) {
    TestDevice t;
    Loaded l;
    ASSERT_EQ(Load(t.dev, fixtures::XQuads({"a.png", "b.png"}), &l), D3D_OK);
    // Three entries per face, one for each edge, where edge k runs from corner k to the next.
    // Faces (0, 1, 2) and (0, 2, 3) meet in the edge between 0 and 2, so entry 2 names face 1 and
    // entry 3 names face 0. UNUSED32 marks an open edge; the quads stand apart and have no
    // neighbours outside themselves.
    std::vector<DWORD> adj(l.mesh->GetNumFaces() * 3);
    ASSERT_EQ(l.mesh->GenerateAdjacency(1e-6f, adj.data()), D3D_OK);
    // Each quad's two triangles share their diagonal (face edge 2 of the first, edge 0 of the second).
    EXPECT_EQ(adj, (std::vector<DWORD>{UNUSED32, UNUSED32, 1, 0, UNUSED32, UNUSED32, UNUSED32, UNUSED32, 3, 2,
                                       UNUSED32, UNUSED32}));
}

TEST(Mesh, OptimizeSortsByAttributeAndKeepsWhatIsDrawn) {
    TestDevice t(60, 20);
    Loaded l;
    ASSERT_EQ(Load(t.dev, fixtures::XQuads({"a.png", "b.png", "c.png"}), &l), D3D_OK);
    DWORD* attributes = nullptr;
    l.mesh->LockAttributeBuffer(0, &attributes);
    const DWORD shuffled[6] = {2, 2, 0, 0, 1, 1};   // quad 0 is now subset 2, quad 1 subset 0
    std::copy(shuffled, shuffled + 6, attributes);
    l.mesh->UnlockAttributeBuffer();
    const auto before = DrawSubsetOfThree(t, l.mesh, 2);
    // Makes sure the picture used for comparison is not empty, or two blank pictures would pass as
    // equal at the end.
    EXPECT_EQ(before.At(5, 10), kWhite);

    std::vector<DWORD> adj(18), faceRemap(6);
    // The adjacency has to describe the faces as they stand now, so it is made before the
    // optimisation reorders them.
    l.mesh->GenerateAdjacency(1e-6f, adj.data());
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(l.mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adj.data(), nullptr, faceRemap.data(), &vertexRemap),
              D3D_OK);
    // Optimising for the vertex cache also sorts the faces by subset, which the table of ranges
    // below needs.
    EXPECT_EQ(Attributes(l.mesh), (std::vector<DWORD>{0, 0, 1, 1, 2, 2}));
    std::vector<DWORD> sortedRemap = faceRemap;
    std::sort(sortedRemap.begin(), sortedRemap.end());
    // The remap names every old face exactly once. The order within a subset is left open, since
    // the optimiser may choose it.
    EXPECT_EQ(sortedRemap, (std::vector<DWORD>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(faceRemap[0] == 2 || faceRemap[0] == 3);   // subset 0 is the old faces 2 and 3
    ASSERT_TRUE(vertexRemap);
    EXPECT_EQ(vertexRemap->GetBufferSize(), l.mesh->GetNumVertices() * sizeof(DWORD));
    vertexRemap->Release();
    D3DXATTRIBUTERANGE table[3];
    DWORD size = 0;
    // The first call, without a table, only asks for the number of entries. It is checked to be 3
    // before the second call writes into the array of that size.
    ASSERT_EQ(l.mesh->GetAttributeTable(nullptr, &size), D3D_OK);
    ASSERT_EQ(size, 3u);
    l.mesh->GetAttributeTable(table, &size);
    EXPECT_EQ(table[2].AttribId, 2u);
    // Subsets 0 and 1 have two faces each, so subset 2 starts at face 4.
    EXPECT_EQ(table[2].FaceStart, 4u);
    EXPECT_EQ(table[2].FaceCount, 2u);

    const auto after = DrawSubsetOfThree(t, l.mesh, 2);
    EXPECT_EQ(after.pixels, before.pixels);
}

// A damaged text X file whose reader result claims polygons it does not have, with a face of no index:
// the import once ended the process inside the triangulation.
TEST(Mesh, ADamagedFileIsRefusedNotFatal) {
    TestDevice t;
    // The length of 50 is given because the text contains zero bytes, at the first of which a
    // plain string would end. The literal also has to stop after the last \xff: the next letter,
    // a, is a hexadecimal digit and would be read as part of the escape.
    const std::string damaged = std::string("xof 0303txt 0032\nFrame Root {\0\0\0\0ameTransformM\xff\xff\xff\xff", 50) +
                                "atrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,3.0,1.0;; }\n"
                                " Mesh Quad {\n  5;\n  0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, "
                                "0.5;0.5;1.0;;\n  3;\n  4;0,1,2,35, ;1,0,0;, 3;0,0,0;; }\n"
                                "  MesrdS { 5; 0.0;0.0;, 1;; }\n  }\n }\n}\n";
    Loaded l;
    EXPECT_EQ(Load(t.dev, damaged, &l), D3DXERR_INVALIDDATA);
    EXPECT_EQ(l.mesh, nullptr);
}

TEST(Mesh, LoadFailuresLeaveNoMesh) {
    TestDevice t;
    Loaded l;
    // A count other than 0 beforehand shows that the failing load resets it.
    l.count = 5;
    EXPECT_EQ(Load(t.dev, "xof 0303txt 0032\nMesh { this is not a mesh", &l), D3DXERR_INVALIDDATA);
    EXPECT_EQ(l.mesh, nullptr);
    EXPECT_EQ(l.materials, nullptr);
    EXPECT_EQ(l.count, 0u);
    // The id 9301 is not embedded in these tests, so this is a resource that does not exist.
    EXPECT_EQ(D3DXLoadMeshFromXResource(nullptr, MAKEINTRESOURCE(9301), "X", D3DXMESH_SYSTEMMEM, t.dev, nullptr,
                                        &l.materials, nullptr, &l.count, &l.mesh),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(l.mesh, nullptr);
    fixtures::Embed("X", 9302, fixtures::XQuads({"a.png"}));
    // The same variables can be used again without a leak, because the failed loads before left
    // them null.
    EXPECT_EQ(D3DXLoadMeshFromXResource(nullptr, MAKEINTRESOURCE(9302), "X", D3DXMESH_SYSTEMMEM, t.dev, nullptr,
                                        &l.materials, nullptr, &l.count, &l.mesh),
              D3D_OK);
    EXPECT_EQ(l.count, 1u);
}

}  // namespace

// The X file reader: text, binary (32- and 64-bit floats) and compressed files read alike; frames place
// their meshes, inner frames first; templates, comments and unknown objects are passed over; material
// references resolve by name. Damaged files are refused without reading past the bytes they have.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/XFileReader.h"
#include "tools/kit/XFile.h"

namespace {

using platform::gfx::ReadXFile;
using platform::gfx::XMesh;

// Both overloads pass the exact byte count, so the end of the data comes from the size and not
// from a terminator. The cut files further down depend on this.
bool Read(const std::string& text, std::vector<XMesh>* out) { return ReadXFile(text.data(), text.size(), out); }
bool Read(const kit::Bytes& bytes, std::vector<XMesh>* out) { return ReadXFile(bytes.data(), bytes.size(), out); }

// A grid of quads, each split in two, big enough that its compressed form needs several blocks.
kit::Mesh Grid(int side) {
    kit::Mesh m;
    m.name = "Grid";
    // The first material sets only a texture, the second only a colour and a power, so
    // ExpectSameAs notices if the two are swapped or mixed.
    m.materials.resize(2);
    // The literal holds two backslash characters, and ExpectSameAs wants the same two back from
    // text and binary alike.
    m.materials[0].texture = "textures\\\\a.png";
    m.materials[1].diffuse = {0.5f, 0.25f, 0.125f};
    m.materials[1].power = 8;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            kit::Vertex v;
            v.pos = {static_cast<float>(x), static_cast<float>(y), 0.1f * static_cast<float>(x * y)};
            v.normal = {0, 0, -1};
            v.u = static_cast<float>(x) / static_cast<float>(side), v.v = static_cast<float>(y) / static_cast<float>(side);
            m.Add(v);
        }
    // The loops above add the vertices row by row, side + 1 to a row. With side 40 the point (2,
    // 1) has index 1 * 41 + 2 = 43.
    const auto at = [side](int x, int y) { return static_cast<std::uint32_t>(y * (side + 1) + x); };
    // The material follows the parity of x + y, as on a chessboard, so neighbouring quads differ
    // and a material list shifted by one quad is noticed.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) m.Quad(at(x, y + 1), at(x + 1, y + 1), at(x + 1, y), at(x, y), (x + y) % 2);
    return m;
}

// The sizes are asserted first because the loops index `read` with the counts of `source`. A
// failed ASSERT leaves only this function; the calling test goes on.
void ExpectSameAs(const kit::Mesh& source, const XMesh& read) {
    ASSERT_EQ(read.positions.size(), source.vertices.size());
    ASSERT_EQ(read.FaceCount(), source.faces.size());
    ASSERT_EQ(read.texCoords.size(), source.vertices.size());
    for (std::size_t i = 0; i < source.vertices.size(); ++i) {
        const kit::Vertex& v = source.vertices[i];
        ASSERT_NEAR(read.positions[i][0], v.pos.x, 1e-5f);
        // The height 0.1 * x * y reaches 160 on a grid of side 40. Floats there lie about 1.5e-5
        // apart, more than the tolerance, so such a value has to come back exactly, even through
        // text.
        ASSERT_NEAR(read.positions[i][2], v.pos.z, 1e-5f);
        ASSERT_NEAR(read.texCoords[i][1], v.v, 1e-5f);
    }
    for (std::size_t f = 0; f < source.faces.size(); ++f) {
        // The source faces are triangles, so face f begins at corner 3 * f: face 2 at corner 6.
        ASSERT_EQ(read.faceStart[f], 3 * f);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(read.faceIndices[3 * f + k], source.faces[f][k]);
        ASSERT_EQ(read.faceMaterials[f], source.faceMaterial[f]);
    }
    // A normal belongs to a vertex in the source, so corners must pick normals with the same
    // indices as positions.
    ASSERT_EQ(read.normalIndices, read.faceIndices);
    ASSERT_EQ(read.materials.size(), 2u);
    EXPECT_EQ(read.materials[0].texture, "textures\\\\a.png");
    EXPECT_EQ(read.materials[1].texture, "");
    EXPECT_FLOAT_EQ(read.materials[1].diffuse[1], 0.25f);
    EXPECT_FLOAT_EQ(read.materials[1].power, 8.0f);
}

TEST(XFileReader, TextAndCompressedBinaryFilesReadAlike) {
    const kit::Mesh grid = Grid(40);   // about 80 KB of tokens: three blocks, each inflated with the one before
    std::vector<XMesh> text, packed;
    ASSERT_TRUE(Read(kit::WriteXText(grid), &text));
    const kit::Bytes compressed = kit::WriteXCompressed(grid);
    ASSERT_TRUE(Read(compressed, &packed));
    ASSERT_EQ(text.size(), 1u);
    ASSERT_EQ(packed.size(), 1u);
    ExpectSameAs(grid, text[0]);
    ExpectSameAs(grid, packed[0]);

    // The same body uncompressed, behind a "bin " header.
    kit::Bytes binary{'x', 'o', 'f', ' ', '0', '3', '0', '3', 'b', 'i', 'n', ' ', '0', '0', '3', '2'};
    // XBinaryBody supplies the tokens without a file header, so the 16 bytes above go in front.
    // Their last four characters, 0032, give the float size in bits.
    const kit::Bytes body = kit::XBinaryBody(grid);
    binary.insert(binary.end(), body.begin(), body.end());
    std::vector<XMesh> plain;
    ASSERT_TRUE(Read(binary, &plain));
    ASSERT_EQ(plain.size(), 1u);
    ExpectSameAs(grid, plain[0]);
}

// Binary tokens with 64-bit floats.
struct Tokens {
    // The header ends in 0064, which must agree with Doubles writing eight bytes per number.
    kit::Bytes b{'x', 'o', 'f', ' ', '0', '3', '0', '3', 'b', 'i', 'n', ' ', '0', '0', '6', '4'};
    // The low byte goes first: 0x1234 is stored as 34 12. Dword builds on this and writes its low
    // word first.
    void Word(std::uint16_t v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }
    void Dword(std::uint32_t v) { Word(static_cast<std::uint16_t>(v)), Word(static_cast<std::uint16_t>(v >> 16)); }
    void Name(const std::string& s) {
        // A name is its token code, a four-byte length and the bare characters. No terminator
        // follows, so the length must be exact.
        Word(1), Dword(static_cast<std::uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    void Ints(const std::vector<std::uint32_t>& v) {
        Word(6), Dword(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t x : v) Dword(x);
    }
    void Doubles(const std::vector<double>& v) {
        // The count is the number of values, not of bytes: nine doubles are announced as 9 and
        // take 72 bytes.
        Word(7), Dword(static_cast<std::uint32_t>(v.size()));
        for (double d : v) {
            std::uint64_t bits;
            // The bits are copied with memcpy because reading a double through an integer pointer
            // is undefined behaviour. The low half is then written first, in keeping with Word and
            // Dword.
            std::memcpy(&bits, &d, 8);
            Dword(static_cast<std::uint32_t>(bits)), Dword(static_cast<std::uint32_t>(bits >> 32));
        }
    }
};

// Builds a file with a single triangle. The lists read as 3 vertices, nine coordinates, then 1
// face of 3 corners with the indices 0, 1, 2. The parameter y becomes the second coordinate of the
// third vertex, so a caller can plant one odd value in an otherwise sound file.
kit::Bytes DoubleTriangle(double y) {
    Tokens t;
    t.Name("Mesh"), t.Word(10);
    t.Ints({3}), t.Doubles({0, 0, 0, 1, 0, 0, 0, y, 0.125}), t.Ints({1, 3, 0, 1, 2});
    t.Word(11);
    return t.b;
}

TEST(XFileReader, BinaryFilesWithDoublePrecision) {
    std::vector<XMesh> meshes;
    ASSERT_TRUE(Read(DoubleTriangle(2.5), &meshes));
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_FLOAT_EQ(meshes[0].positions[2][1], 2.5f);
    EXPECT_FLOAT_EQ(meshes[0].positions[2][2], 0.125f);
    EXPECT_TRUE(meshes[0].materials.empty());
    // 1e300 is a valid double, but a float ends near 3.4e38, so narrowing it would not give a
    // usable coordinate.
    EXPECT_FALSE(Read(DoubleTriangle(1e300), &meshes)) << "beyond what a float holds";
    EXPECT_FALSE(Read(DoubleTriangle(std::nan("")), &meshes));
    // `meshes` held the triangle from the first read, so finding it empty shows that a refused
    // read also clears what was there before.
    EXPECT_TRUE(meshes.empty());
}

// A quad with a normal per corner, a template declaration, a comment and an object the reader does not
// know, its material named before the mesh.
const std::string kQuad = R"(xof 0303txt 0032
template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 [...]
}
// a comment with { braces }
Material Red { 1.0;0.0;0.0;1.0;; 5.0; 0.5;0.5;0.5;; 0.0;0.0;0.0;; TextureFilename { "red.png"; } }
Mesh Quad {
 4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;;
 1; 4;0,1,2,3;;
 VertexDuplicationIndices { 4; 4; 0, 1, 2, 3; }
 MeshNormals { 2; 0.0;0.0;-1.0;, 0.0;0.0;1.0;; 1; 4;0,1,0,1;; }
 MeshTextureCoords { 4; 0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.0;1.0;; }
 MeshVertexColors { 1; 2;0.0;1.0;0.0;0.5;; }
 MeshMaterialList { 1; 1; 0;; { Red } }
}
)";

TEST(XFileReader, ReadsWhatTheMeshHoldsAndPassesOverTheRest) {
    std::vector<XMesh> meshes;
    ASSERT_TRUE(Read(kQuad, &meshes));
    ASSERT_EQ(meshes.size(), 1u);
    const XMesh& m = meshes[0];
    // There is one entry more than there are faces: 0 and 4 enclose the corners of the only face.
    // The quad keeps its four corners and is not split into triangles.
    EXPECT_EQ(m.faceStart, (std::vector<std::uint32_t>{0, 4}));
    EXPECT_EQ(m.faceIndices, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // Normals have an index list of their own. Here four corners share two normals in turn, so
    // this list must differ from faceIndices.
    EXPECT_EQ(m.normalIndices, (std::vector<std::uint32_t>{0, 1, 0, 1}));
    ASSERT_EQ(m.normals.size(), 2u);
    EXPECT_FLOAT_EQ(m.normals[1][2], 1.0f);
    // The file colours vertex 2 alone, yet the list is as long as the vertices, so it can be
    // indexed by vertex.
    ASSERT_EQ(m.colors.size(), 4u);
    EXPECT_FLOAT_EQ(m.colors[2][0], 0.0f);
    EXPECT_FLOAT_EQ(m.colors[2][3], 0.5f);
    EXPECT_FLOAT_EQ(m.colors[0][0], 1.0f) << "a vertex the file gives no colour is white";
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].texture, "red.png");
    EXPECT_FLOAT_EQ(m.materials[0].power, 5.0f);
    EXPECT_FLOAT_EQ(m.materials[0].specular[2], 0.5f);
    EXPECT_EQ(m.faceMaterials, (std::vector<std::uint32_t>{0}));
}

TEST(XFileReader, FramesPlaceTheirMeshesInnerFrameFirst) {
    // Coordinates and colours in the meshes are written as plain integers, such as 1;0;0, so the
    // reader must accept those where floats are due. The second mesh stands in Outer after Inner
    // has closed, and its list gives two materials but one face index for two faces.
    const std::string x = R"(xof 0303txt 0032
Frame Outer {
 FrameTransformMatrix { 2.0,0.0,0.0,0.0, 0.0,2.0,0.0,0.0, 0.0,0.0,2.0,0.0, 0.0,0.0,0.0,1.0;; }
 Frame Inner {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 10.0,0.0,0.0,1.0;; }
  Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
 }
 Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,1;; MeshMaterialList { 2; 1; 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; } } }
}
)";
    std::vector<XMesh> meshes;
    ASSERT_TRUE(Read(x, &meshes));
    ASSERT_EQ(meshes.size(), 2u);
    // (1, 0, 0) moved 10 along x inside, then scaled by 2: 22.
    const auto& t = meshes[0].transform;
    // The combined matrix has t[0] = 2 and t[12] = 10 * 2 = 20. Multiplied in the other order,
    // t[12] would stay 10 and the sum would be 12.
    EXPECT_FLOAT_EQ(1 * t[0] + t[12], 22.0f);
    // The second mesh belongs to Outer alone, so Inner's shift by 10 must be gone once Inner is
    // closed.
    EXPECT_FLOAT_EQ(meshes[1].transform[12], 0.0f);
    EXPECT_FLOAT_EQ(meshes[1].transform[0], 2.0f);
    // Fewer face materials than faces: the last one goes on.
    EXPECT_EQ(meshes[1].faceMaterials, (std::vector<std::uint32_t>{1, 1}));
}

// Changes the first occurrence only, so `from` has to be long enough to hit the intended spot; the
// leading space in " 4; 0.0;" does that for the vertex count. A text that is not found fails the
// test, since the case would otherwise run on an undamaged file.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

TEST(XFileReader, DamagedTextFilesAreRefused) {
    // The cases made with Replaced alter one spot of kQuad, which the test above reads
    // successfully, so a refusal comes from that spot. The count 4000000000 still fits in 32
    // unsigned bits, so it is wrong only when held against the data that follows.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"an index past the vertices", Replaced(kQuad, "4;0,1,2,3;;", "4;0,1,2,7;;")},
        {"a face of two corners", Replaced(kQuad, "4;0,1,2,3;;", "2;0,1;;")},
        {"a count beyond the file", Replaced(kQuad, " 4; 0.0;0.0;0.0;,", " 4000000000; 0.0;0.0;0.0;,")},
        {"a number that is not one", Replaced(kQuad, "1.0;1.0;0.0;,", "1.#QNAN0;1.0;0.0;,")},
        {"a negative count", Replaced(kQuad, " 4; 0.0;0.0;0.0;,", " -4; 0.0;0.0;0.0;,")},
        {"fewer texture coordinates than vertices", Replaced(kQuad, "MeshTextureCoords { 4;", "MeshTextureCoords { 3;")},
        {"normal faces of another shape", Replaced(kQuad, "1; 4;0,1,0,1;;", "1; 3;0,1,0;;")},
        {"a normal index past the normals", Replaced(kQuad, "4;0,1,0,1;;", "4;0,1,0,2;;")},
        {"a colour for a vertex not there", Replaced(kQuad, "1; 2;0.0;1.0;", "1; 9;0.0;1.0;")},
        {"a face material past the materials", Replaced(kQuad, "1; 1; 0;;", "1; 1; 1;;")},
        {"fewer materials than listed", Replaced(kQuad, "1; 1; 0;;", "2; 1; 0;;")},
        {"a reference to no material", Replaced(kQuad, "{ Red }", "{ Blue }")},
        {"a string without its end", Replaced(kQuad, "\"red.png\";", "\"red.png;")},
        {"a missing closing brace", kQuad.substr(0, kQuad.rfind('}'))},
        {"a file cut in a mesh", kQuad.substr(0, kQuad.find("MeshNormals"))},
        {"no format", Replaced(kQuad, "txt ", "abc ")},
        {"a float size of 16 bits", Replaced(kQuad, "0032", "0016")},
        {"not an X file", "hello, world, this is text"},
        {"a header alone, cut", "xof 0303txt"},
    };
    for (const auto& c : cases) {
        // A new vector for each case, so that finding it empty shows no half-read mesh was handed
        // over, for instance by the file cut before MeshNormals.
        std::vector<XMesh> meshes;
        EXPECT_FALSE(Read(c.text, &meshes)) << c.what;
        EXPECT_TRUE(meshes.empty()) << c.what;
    }
}

TEST(XFileReader, FramesNestedBeyondReasonAreRefused) {
    std::string deep = "xof 0303txt 0032\n";
    // The braces balance, so the depth itself has to be the reason for refusal. A reader that
    // called itself once per frame without a limit could exhaust the stack.
    for (int i = 0; i < 100000; ++i) deep += "Frame {";
    for (int i = 0; i < 100000; ++i) deep += "}";
    std::vector<XMesh> meshes;
    EXPECT_FALSE(Read(deep, &meshes));
}

TEST(XFileReader, DamagedCompressedFilesAreRefused) {
    const kit::Bytes good = kit::WriteXCompressed(Grid(40));
    std::vector<XMesh> meshes;
    // The undamaged file must be read first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(Read(good, &meshes));
    kit::Bytes signature = good;
    signature[24] = 'X';   // the first block's "CK"
    kit::Bytes longer = good;
    // The cast wraps 255 to 0, which is still a different size, so this damage works whatever the
    // byte was.
    longer[20] = static_cast<std::uint8_t>(longer[20] + 1);   // the first block says it inflates to one byte more
    kit::Bytes flipped = good;
    // XOR with a non-zero value is certain to change the byte, whereas assigning a fixed value
    // might hit the one already there.
    flipped[good.size() / 2] ^= 0x5A;
    // The cut at 22 bytes keeps the size at offset 20 but ends before the signature at 24, so the
    // reader has to check what is left before it reads on.
    const struct {
        const char* what;
        kit::Bytes bytes;
    } cases[] = {
        {"a block without its signature", signature},
        {"a block of another size", longer},
        {"a file cut in a block", kit::Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"a file cut before its first block", kit::Bytes(good.begin(), good.begin() + 22)},
        {"a damaged block", flipped},
    };
    for (const auto& c : cases) EXPECT_FALSE(Read(c.bytes, &meshes)) << c.what;
}

}  // namespace

/*
 * Turns a mesh into X-file text or a compressed binary file. Both forms walk the mesh in the same
 * order: frame, positions, faces, normals with the faces again, texture coordinates, then
 * materials. The binary path first collects the whole body as tokens and then cuts it into deflate
 * blocks. The writers emit indices and winding as they stand, so faces have to be oriented
 * beforehand, and faceMaterial needs one entry per face to match the count written before it.
 */
#include "tools/kit/XFile.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kit {

// Only the sign of the dot product matters, so the summed normals need no scaling. For corners
// (0,0,0), (1,0,0), (0,1,0) the cross product is (0,0,1); with normals of (0,0,-1) the dot product
// is negative and the last two corners swap. A result of zero, as for a face without area, leaves
// the face alone. Faces keep their positions in the list, so faceMaterial still matches, and a
// second call changes nothing.
void Mesh::OrientFaces() {
    for (auto& f : faces) {
        const Vec3 a = vertices[f[0]].pos, b = vertices[f[1]].pos, c = vertices[f[2]].pos;
        const Vec3 n = vertices[f[0]].normal + vertices[f[1]].normal + vertices[f[2]].normal;
        // In left-handed coordinates (b - a) × (c - a) points towards the viewer of a clockwise face.
        if (Dot(Cross(b - a, c - a), n) < 0) std::swap(f[1], f[2]);
    }
}

namespace {

// The attribute lets the compiler check the arguments against the format string.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    // One call adds at most 255 characters, because vsnprintf cuts off the rest; long output has
    // to be split over several calls.
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
}

// Entries are separated by commas and the last is closed by a semicolon: three entries get ",",
// "," and ";".
const char* Sep(std::size_t i, std::size_t n) { return i + 1 < n ? "," : ";"; }
// Adding +0 turns -0 into 0, so the text never shows "-0.000000".
double T(float v) { return static_cast<double>(v) + 0.0; }

}  // namespace

std::string WriteXText(const Mesh& m) {
    std::string s = "xof 0303txt 0032\n\n";
    Append(s, "Frame %s {\n FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n",
           m.name.c_str());
    Append(s, " Mesh %sMesh {\n  %zu;\n", m.name.c_str(), m.vertices.size());
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const Vec3 p = m.vertices[i].pos;
        Append(s, "  %.6f;%.6f;%.6f;%s\n", T(p.x), T(p.y), T(p.z), Sep(i, m.vertices.size()));
    }
    // Used for the mesh and again inside MeshNormals. Normals are stored per vertex, so the same
    // indices serve both lists. The leading 3 on each line is the corner count.
    auto faceList = [&](const char* indent) {
        Append(s, "%s%zu;\n", indent, m.faces.size());
        for (std::size_t i = 0; i < m.faces.size(); ++i)
            Append(s, "%s3;%u,%u,%u;%s\n", indent, m.faces[i][0], m.faces[i][1], m.faces[i][2], Sep(i, m.faces.size()));
    };
    faceList("  ");
    Append(s, "  MeshNormals {\n   %zu;\n", m.vertices.size());
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const Vec3 n = m.vertices[i].normal;
        Append(s, "   %.6f;%.6f;%.6f;%s\n", T(n.x), T(n.y), T(n.z), Sep(i, m.vertices.size()));
    }
    faceList("   ");
    Append(s, "  }\n  MeshTextureCoords {\n   %zu;\n", m.vertices.size());
    for (std::size_t i = 0; i < m.vertices.size(); ++i)
        Append(s, "   %.6f;%.6f;%s\n", T(m.vertices[i].u), T(m.vertices[i].v), Sep(i, m.vertices.size()));
    Append(s, "  }\n  MeshMaterialList {\n   %zu;\n   %zu;\n", m.materials.size(), m.faces.size());
    for (std::size_t i = 0; i < m.faceMaterial.size(); ++i) Append(s, "   %u%s\n", m.faceMaterial[i], Sep(i, m.faceMaterial.size()));
    for (std::size_t i = 0; i < m.materials.size(); ++i) {
        const Material& mat = m.materials[i];
        // A textured material is named after its file up to the first dot, so "rock.bmp" gives
        // "rock"; without a dot, find returns npos and the whole name is kept. The others take the
        // mesh name and their index.
        const std::string name = mat.texture.empty() ? m.name + "Material" + std::to_string(i)
                                                     : mat.texture.substr(0, mat.texture.find('.'));
        Append(s, "   Material %s {\n    %.6f;%.6f;%.6f;%.6f;;\n    %.6f;\n    %.6f;%.6f;%.6f;;\n    %.6f;%.6f;%.6f;;\n",
               name.c_str(), mat.diffuse.r, mat.diffuse.g, mat.diffuse.b, mat.alpha, mat.power, mat.specular.r,
               mat.specular.g, mat.specular.b, mat.emissive.r, mat.emissive.g, mat.emissive.b);
        if (!mat.texture.empty()) Append(s, "    TextureFilename {\n     \"%s\";\n    }\n", mat.texture.c_str());
        s += "   }\n";
    }
    s += "  }\n }\n}\n";
    return s;
}

namespace {

// Binary X tokens.
enum : std::uint16_t {
    // These values go into the file as 16-bit words, so they are fixed by the format and cannot be
    // renumbered.
    kName = 1, kString = 2, kIntegerList = 6, kFloatList = 7, kOpenBrace = 10, kCloseBrace = 11, kSemicolon = 20
};

// Collects the token stream in b. Numbers are split by shifts, low byte first, so the output does
// not depend on the byte order of the machine: Dword(0x00010203) appends 03 02 01 00. Names,
// strings and lists carry their length up front, in characters or entries, and have no terminating
// zero.
struct Tokens {
    Bytes b;
    void Word(std::uint16_t v) { b.push_back(static_cast<std::uint8_t>(v)), b.push_back(static_cast<std::uint8_t>(v >> 8)); }
    void Dword(std::uint32_t v) { Word(static_cast<std::uint16_t>(v)), Word(static_cast<std::uint16_t>(v >> 16)); }
    void Name(const std::string& s) {
        Word(kName);
        Dword(static_cast<std::uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    // A string token ends with its terminating separator token.
    void String(const std::string& s) {
        Word(kString);
        Dword(static_cast<std::uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        Word(kSemicolon);
    }
    void Open() { Word(kOpenBrace); }
    void Close() { Word(kCloseBrace); }
    void Ints(const std::vector<std::uint32_t>& v) {
        Word(kIntegerList);
        Dword(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t x : v) Dword(x);
    }
    void Floats(const std::vector<float>& v) {
        Word(kFloatList);
        Dword(static_cast<std::uint32_t>(v.size()));
        for (float f : v) {
            std::uint32_t bits;
            // Copies the bit pattern of the float; a cast would convert the value to an integer
            // instead.
            std::memcpy(&bits, &f, 4);
            Dword(bits);
        }
    }
};

// Puts the face count and all faces into one flat list, each face led by its corner count: faces
// (0,1,2) and (0,2,3) give 2, 3, 0, 1, 2, 3, 0, 2, 3.
std::vector<std::uint32_t> FaceInts(const Mesh& m) {
    std::vector<std::uint32_t> v{static_cast<std::uint32_t>(m.faces.size())};
    for (const auto& f : m.faces) v.insert(v.end(), {3u, f[0], f[1], f[2]});
    return v;
}

}  // namespace

// Every Open needs its matching Close, as nothing checks the nesting.
Bytes XBinaryBody(const Mesh& m) {
    Tokens t;
    t.Name("Frame");
    t.Name(m.name);
    t.Open();
    t.Name("FrameTransformMatrix");
    t.Open();
    t.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    t.Close();
    t.Name("Mesh");
    t.Name(m.name + "Mesh");
    t.Open();
    // Each list is read up to its last entry before the next begins: counts and values go in whole lists.
    t.Ints({static_cast<std::uint32_t>(m.vertices.size())});
    std::vector<float> f;
    for (const Vertex& v : m.vertices) f.insert(f.end(), {v.pos.x, v.pos.y, v.pos.z});
    t.Floats(f);
    t.Ints(FaceInts(m));
    t.Name("MeshNormals");
    t.Open();
    t.Ints({static_cast<std::uint32_t>(m.vertices.size())});
    f.clear();
    for (const Vertex& v : m.vertices) f.insert(f.end(), {v.normal.x, v.normal.y, v.normal.z});
    t.Floats(f);
    // The normals are indexed by the same faces as the positions, as in the text form.
    t.Ints(FaceInts(m));
    t.Close();
    t.Name("MeshTextureCoords");
    t.Open();
    t.Ints({static_cast<std::uint32_t>(m.vertices.size())});
    f.clear();
    for (const Vertex& v : m.vertices) f.insert(f.end(), {v.u, v.v});
    t.Floats(f);
    t.Close();
    t.Name("MeshMaterialList");
    t.Open();
    // Both counts and the per-face indices share one list: one material on two faces gives 1, 2,
    // 0, 0.
    std::vector<std::uint32_t> list{static_cast<std::uint32_t>(m.materials.size()), static_cast<std::uint32_t>(m.faces.size())};
    list.insert(list.end(), m.faceMaterial.begin(), m.faceMaterial.end());
    t.Ints(list);
    for (const Material& mat : m.materials) {
        // Materials carry no name of their own here, unlike in the text form.
        t.Name("Material");
        t.Open();
        t.Floats({mat.diffuse.r, mat.diffuse.g, mat.diffuse.b, mat.alpha, mat.power, mat.specular.r, mat.specular.g,
                  mat.specular.b, mat.emissive.r, mat.emissive.g, mat.emissive.b});
        if (!mat.texture.empty()) {
            t.Name("TextureFilename");
            t.Open();
            t.String(mat.texture);
            t.Close();
        }
        t.Close();
    }
    // Closes MeshMaterialList, Mesh and Frame, in that order.
    t.Close();
    t.Close();
    t.Close();
    return t.b;
}

Bytes WriteXCompressed(const Mesh& m) {
    const Bytes body = XBinaryBody(m);
    const char header[] = "xof 0303bzip0032";
    // Copies exactly 16 characters, leaving out the terminating zero of the array.
    Bytes out(header, header + 16);
    // The whole uncompressed size, header included, then the blocks: each holds at most 32 KB of the body
    // as raw deflate with the block before as its dictionary, behind its uncompressed size, its compressed
    // size (which counts the "CK" signature) and "CK".
    const std::uint32_t total = static_cast<std::uint32_t>(body.size() + 16);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
    constexpr std::size_t kBlock = 32768;
    // A body of 70000 bytes gives blocks of 32768, 32768 and 4464 bytes.
    for (std::size_t at = 0; at < body.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, body.size() - at);
        z_stream z{};
        // Negative window bits select raw deflate, without zlib's header and checksum. Each block
        // starts a new stream, so only the dictionary links it to the one before.
        if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
        // Only the last block can be short, so the one before is always a full kBlock. The
        // dictionary has to be set before deflate is called.
        if (at > 0) deflateSetDictionary(&z, &body[at - kBlock], static_cast<uInt>(kBlock));
        // Sized by deflateBound so that a single Z_FINISH call can complete the block; any other
        // outcome throws.
        Bytes packed(deflateBound(&z, static_cast<uLong>(n)) + 16);
        z.next_in = const_cast<Bytef*>(&body[at]);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
        packed.resize(z.total_out);
        deflateEnd(&z);
        const std::size_t stored = packed.size() + 2;
        // With the two signature bytes counted, the deflate data may take at most 32765 bytes. A
        // full block's uncompressed size, 32768, still fits the 16-bit field and is written as 00
        // 80.
        if (stored >= 0x8000) throw std::runtime_error("MSZIP block does not shrink");
        out.insert(out.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                               static_cast<std::uint8_t>(stored), static_cast<std::uint8_t>(stored >> 8), 'C', 'K'});
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

}  // namespace kit

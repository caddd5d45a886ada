/*
 * Turns an X file held in memory into a list of meshes. ReadXFile checks the 16-byte header and,
 * for the compressed formats, has Inflate rebuild the body; Tokens cuts a text or binary body into
 * one kind of token stream; Reader descends through that stream recursively and fills the caller's
 * vector. Reader's methods share the stream's single position, so a method that parses an object
 * must also consume its closing brace, or its caller would go on in the wrong place. Token text
 * points into the body, which therefore has to outlive both classes. Refuse unwinds from any depth
 * back to ReadXFile.
 */
#include "platform/gfx/XFileReader.h"

#include <zlib.h>

#include "platform/Compat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

namespace platform::gfx {

namespace {

// Thrown inside the reader for anything damaged; ReadXFile turns it into false.
struct Damaged {};

[[noreturn]] void Refuse() { throw Damaged{}; }

// Built byte by byte, low byte first, so p needs no alignment and the host's byte order does not
// matter: 34 12 gives 0x1234. The caller has checked that the bytes exist.
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Dword(const std::uint8_t* p) { return Word(p) | static_cast<std::uint32_t>(Word(p + 2)) << 16; }

// ---- the compressed body -----------------------------------------------------------------------------

// Far beyond any mesh the program carries; a body claiming more is refused before it is inflated.
constexpr std::size_t kMaxBody = std::size_t{64} << 20;

// After the header: the whole size (not trusted), then blocks of raw deflate, each with the 32 KB before it
// as its dictionary, behind its inflated size, its stored size (counting the "CK" signature) and "CK".
std::vector<std::uint8_t> Inflate(const std::uint8_t* p, std::size_t size) {
    // A body of exactly these four bytes inflates to nothing, and the reader then finds no objects
    // in it.
    if (size < 4) Refuse();
    std::size_t at = 4;
    std::vector<std::uint8_t> out;
    while (at < size) {
        // Two sizes and the signature take six bytes; this check covers the reads up to p[at + 5]
        // below.
        if (size - at < 6) Refuse();
        const std::size_t inflated = Word(p + at), stored = Word(p + at + 2);
        // The stored size counts from behind the two size fields, hence the comparison with size -
        // at - 4. Its minimum of 2 keeps stored - 2 from wrapping round. A stored size of 100
        // means 98 bytes of deflate data, and the next block starts 104 bytes further on.
        if (stored < 2 || p[at + 4] != 'C' || p[at + 5] != 'K' || size - at - 4 < stored) Refuse();
        if (out.size() + inflated > kMaxBody) Refuse();
        z_stream z{};
        // Negative window bits make zlib expect raw deflate, without its own header and checksum.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) Refuse();
        // Taken before out grows, while its tail is still the data of the earlier blocks. zlib
        // copies the dictionary into its window, so the resize below may move the buffer.
        const std::size_t dictionary = std::min<std::size_t>(out.size(), 32768);
        if (dictionary > 0) inflateSetDictionary(&z, out.data() + out.size() - dictionary, static_cast<uInt>(dictionary));
        const std::size_t start = out.size();
        out.resize(start + inflated);
        z.next_in = const_cast<Bytef*>(p + at + 6);
        z.avail_in = static_cast<uInt>(stored - 2);
        // Set only after the resize, which can reallocate out.
        z.next_out = out.data() + start;
        z.avail_out = static_cast<uInt>(inflated);
        const int result = inflate(&z, Z_FINISH);
        // Both conditions are needed: a block that inflates to less than its claimed size leaves
        // avail_out above 0, and one that inflates to more never reaches the stream's end.
        const bool whole = result == Z_STREAM_END && z.avail_out == 0;
        // Released before the check, because Refuse throws and would leave zlib's state allocated.
        inflateEnd(&z);
        if (!whole) Refuse();
        at += 4 + stored;
    }
    return out;
}

// ---- tokens ------------------------------------------------------------------------------------------

enum class Kind { End, Name, String, Integer, Float, Open, Close, Separator, Guid, Other };

// A default token has the kind End, so returning an empty one reports the end of the body.
struct Token {
    Kind kind = Kind::End;
    std::string_view text;   // a name or a string
    std::uint32_t integer = 0;
    double number = 0;       // integers too
};

// One stream of tokens over a text or binary body. Binary integer and float lists come out one value at a
// time, so that both forms read alike.
class Tokens {
public:
    Tokens(const std::uint8_t* p, std::size_t size, bool binary, std::size_t floatBytes)
        : m_p(p), m_size(size), m_binary(binary), m_floatBytes(floatBytes) {}

    Token Next() {
        if (m_peeked) {
            m_peeked = false;
            return m_peek;
        }
        return m_binary ? NextBinary() : NextText();
    }
    const Token& Peek() {
        // Next must run while m_peeked is still false, otherwise it would hand back the old m_peek
        // instead of reading on. The reference returned holds its value until a later Peek reads a
        // new token.
        if (!m_peeked) m_peek = Next(), m_peeked = true;
        return m_peek;
    }
    // What every further value needs at least: counts bigger than the rest of the body allows are refused.
    std::size_t ValuesLeft() const { return (m_size - m_at) / (m_binary ? 4 : 1); }

private:
    // Skips white space and comments in turn until neither is left, then lets the first character
    // decide the kind of token.
    Token NextText() {
        for (;;) {
            while (m_at < m_size && IsSpace(m_p[m_at])) ++m_at;
            if (m_at >= m_size) return {};
            const char c = static_cast<char>(m_p[m_at]);
            const bool comment = c == '#' || (c == '/' && m_at + 1 < m_size && m_p[m_at + 1] == '/');
            if (!comment) break;
            while (m_at < m_size && m_p[m_at] != '\n') ++m_at;
        }
        const char c = static_cast<char>(m_p[m_at]);
        Token t;
        switch (c) {
            case '{': ++m_at, t.kind = Kind::Open; return t;
            case '}': ++m_at, t.kind = Kind::Close; return t;
            case ';': case ',': ++m_at, t.kind = Kind::Separator; return t;
            case '(': case ')': case '[': case ']': ++m_at, t.kind = Kind::Other; return t;
            case '"': return Delimited('"', Kind::String);
            case '<': return Delimited('>', Kind::Guid);
            default: break;
        }
        // A word runs to the next white space or delimiter, so "3;" gives the word "3" and then a
        // separator.
        const std::size_t start = m_at;
        while (m_at < m_size && !IsSpace(m_p[m_at]) && !std::strchr("{};,()[]\"<", m_p[m_at])) ++m_at;
        // strchr also matches the terminator of its list, so a zero byte ends the word before it
        // starts. Stepping over it makes it a token of its own and keeps the position moving.
        if (m_at == start) ++m_at;   // a lone '>' and the like
        t.text = std::string_view(reinterpret_cast<const char*>(m_p + start), m_at - start);
        t.kind = Kind::Name;
        const char* first = t.text.data();
        const char* last = first + t.text.size();
        std::uint32_t integer = 0;
        double number = 0;
        // A number has to use up the whole word. "12" becomes an Integer; "-3" becomes a Float,
        // since the unsigned parse takes no sign, and so does 4294967296, which does not fit 32
        // bits. The test of the first character keeps words such as "inf" and "nan" as names.
        if (auto [end, error] = std::from_chars(first, last, integer); error == std::errc() && end == last) {
            t.kind = Kind::Integer, t.integer = integer, t.number = integer;
        } else if (auto [end2, error2] = platform::ParseDouble(first, last, number);
                   error2 == std::errc() && end2 == last && (std::isdigit(static_cast<unsigned char>(*first)) ||
                                                             *first == '-' || *first == '+' || *first == '.')) {
            t.kind = Kind::Float, t.number = number;
        }
        return t;
    }

    // Starts on the opening character and ends behind the closing one. There are no escapes: the
    // first closing character ends the text, and a body that ends before it is refused.
    Token Delimited(char close, Kind kind) {
        const std::size_t start = ++m_at;
        while (m_at < m_size && m_p[m_at] != static_cast<std::uint8_t>(close)) ++m_at;
        if (m_at >= m_size) Refuse();
        Token t;
        t.kind = kind;
        t.text = std::string_view(reinterpret_cast<const char*>(m_p + start), m_at - start);
        ++m_at;
        return t;
    }

    Token NextBinary() {
        Token t;
        // Inside a list the values follow one another without token ids. Their bytes were checked
        // when the list began, so they are read here without another check.
        if (m_listLeft > 0) {
            --m_listLeft;
            if (m_listOfFloats) {
                t.kind = Kind::Float;
                if (m_floatBytes == 8) {
                    std::uint64_t bits = Dword(m_p + m_at) | static_cast<std::uint64_t>(Dword(m_p + m_at + 4)) << 32;
                    std::memcpy(&t.number, &bits, 8);
                } else {
                    const std::uint32_t bits = Dword(m_p + m_at);
                    float f;
                    std::memcpy(&f, &bits, 4);
                    t.number = f;
                }
                m_at += m_floatBytes;
            } else {
                t.kind = Kind::Integer, t.integer = Dword(m_p + m_at), t.number = t.integer;
                m_at += 4;
            }
            return t;
        }
        if (m_at >= m_size) return t;
        if (m_size - m_at < 2) Refuse();
        const std::uint16_t id = Word(m_p + m_at);
        m_at += 2;
        switch (id) {
            case 1: case 2: {   // name, string: length and characters (a string's terminator follows as a token)
                // The length is compared with what is left rather than added to the position, so a
                // huge length cannot overflow.
                const std::uint32_t length = Take();
                if (m_size - m_at < length) Refuse();
                t.kind = id == 1 ? Kind::Name : Kind::String;
                t.text = std::string_view(reinterpret_cast<const char*>(m_p + m_at), length);
                m_at += length;
                return t;
            }
            case 3: t.kind = Kind::Integer, t.integer = Take(), t.number = t.integer; return t;
            case 5:
                if (m_size - m_at < 16) Refuse();
                // The GUID's bytes are passed over; callers only learn that one was there.
                m_at += 16, t.kind = Kind::Guid;
                return t;
            case 6: case 7: {   // integer and float lists: a count, then the values
                const std::uint32_t count = Take();
                const std::size_t bytes = id == 6 ? 4 : m_floatBytes;
                // Dividing avoids the overflow that count * bytes could have. With 40 bytes left
                // and 8-byte floats, at most 5 values are accepted.
                if ((m_size - m_at) / bytes < count) Refuse();
                m_listLeft = count, m_listOfFloats = id == 7;
                // Returns the list's first value, or for an empty list the token that follows it.
                return NextBinary();
            }
            case 10: t.kind = Kind::Open; return t;
            case 11: t.kind = Kind::Close; return t;
            case 19: case 20: t.kind = Kind::Separator; return t;
            // Given the spelling it has in a text body, so that Object needs one test for both
            // forms.
            case 31: t.kind = Kind::Name, t.text = "template"; return t;
            default:
                // Valid tokens that carry nothing for the reader: Child and SkipRest pass over
                // them, while Expect, Integer and Float refuse them.
                if ((id >= 12 && id <= 18) || (id >= 40 && id <= 53)) {
                    t.kind = Kind::Other;
                    return t;
                }
                Refuse();
        }
    }

    std::uint32_t Take() {
        if (m_size - m_at < 4) Refuse();
        const std::uint32_t v = Dword(m_p + m_at);
        m_at += 4;
        return v;
    }

    static bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

    const std::uint8_t* m_p;
    std::size_t m_size, m_at = 0;
    bool m_binary;
    std::size_t m_floatBytes;
    // Values of the current binary list still to be handed out; it stays 0 for a text body.
    std::uint32_t m_listLeft = 0;
    bool m_listOfFloats = false;
    Token m_peek;
    bool m_peeked = false;
};

// ---- objects -----------------------------------------------------------------------------------------

constexpr int kMaxFrameDepth = 64;

using Matrix = std::array<float, 16>;

Matrix Multiply(const Matrix& a, const Matrix& b) {   // a then b, row vectors
    Matrix m{};
    // With row vectors the translation sits in elements 12 to 14. If a moves x by 1 and b moves it
    // by 2, m[12] is 1 * 1 + 1 * 2 = 3.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) m[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
    return m;
}

// Recursive descent over the tokens of one file. Meshes are appended as they are completed, and
// named materials are collected on the way, so a reference finds only materials that came earlier
// in the file.
class Reader {
public:
    Reader(Tokens& tokens, std::vector<XMesh>* meshes) : m_t(tokens), m_meshes(meshes) {}

    void File() {
        // Between top-level objects only separators may stand; any other token that is not a name
        // refuses the file.
        for (Token t = m_t.Next(); t.kind != Kind::End; t = m_t.Next()) {
            if (t.kind == Kind::Separator) continue;
            if (t.kind != Kind::Name) Refuse();
            Object(t.text, 0);
        }
    }

private:
    // A data object of the given template, its name (if any) and opening brace still to come.
    void Object(std::string_view type, int depth) {
        if (type == "template") {
            if (m_t.Peek().kind == Kind::Name) m_t.Next();
            Expect(Kind::Open);
            // The template's definition is not used: the layouts of the known objects are built
            // into the methods below.
            SkipRest();
            return;
        }
        const std::string_view name = Open();
        if (type == "Frame") {
            Frame(depth);
        } else if (type == "Mesh") {
            Mesh();
        } else if (type == "Material") {
            XMaterial m = Material();
            // A material without a name cannot be referred to and is dropped. A repeated name
            // replaces the earlier material, but meshes that already took a copy keep theirs.
            if (!name.empty()) m_named[std::string(name)] = std::move(m);
        } else {
            SkipRest();
        }
    }

    // The optional name, the opening brace and the optional GUID of an object; its name.
    std::string_view Open() {
        std::string_view name;
        // Peeked at because the name is optional: when it is absent, the brace has to stay in the
        // stream for Expect.
        if (m_t.Peek().kind == Kind::Name) name = m_t.Next().text;
        Expect(Kind::Open);
        if (m_t.Peek().kind == Kind::Guid) m_t.Next();
        return name;
    }

    void Expect(Kind kind) {
        if (m_t.Next().kind != kind) Refuse();
    }

    // The rest of an object up to its closing brace, children included.
    void SkipRest() {
        // Starts at 1 for the opening brace the caller has already consumed.
        for (int depth = 1; depth > 0;) {
            const Kind k = m_t.Next().kind;
            // Without this the loop would never finish on a cut-off file, since Next goes on
            // returning End.
            if (k == Kind::End) Refuse();
            depth += k == Kind::Open ? 1 : k == Kind::Close ? -1 : 0;
        }
    }

    // The next child of an object: a template name, or an empty view at its closing brace. References to
    // other objects ({ name }) and values beyond what the reader takes are passed over.
    std::string_view Child() {
        for (;;) {
            const Token t = m_t.Next();
            switch (t.kind) {
                case Kind::Close: return {};
                case Kind::Name: return t.text;
                case Kind::Open: SkipRest(); break;
                case Kind::End: Refuse();
                default: break;
            }
        }
    }

    std::uint32_t Integer() {
        for (;;) {
            const Token t = m_t.Next();
            // Separators are skipped before a value, never required, so "3;" and "3," read alike.
            // Those behind an object's last value are left to Child or SkipRest.
            if (t.kind == Kind::Separator) continue;
            if (t.kind != Kind::Integer) Refuse();
            return t.integer;
        }
    }

    float Float() {
        for (;;) {
            const Token t = m_t.Next();
            if (t.kind == Kind::Separator) continue;
            // Integers are accepted too, because a text file may write 1.0 as "1".
            if (t.kind != Kind::Integer && t.kind != Kind::Float) Refuse();
            // Checked before the cast: converting a double beyond float's range, such as 1e300, is
            // undefined.
            if (!std::isfinite(t.number) || std::fabs(t.number) > std::numeric_limits<float>::max()) Refuse();
            return static_cast<float>(t.number);
        }
    }

    // A count of items of `values` values each, refused when the rest of the body cannot hold them.
    std::uint32_t Count(std::size_t values) {
        const std::uint32_t n = Integer();
        // Every caller that sizes a vector from a count relies on this limit. With 30 bytes of
        // text left and three values per position, at most 10 positions pass.
        if (n > m_t.ValuesLeft() / values) Refuse();
        return n;
    }

    template <std::size_t N>
    void Floats(std::uint32_t n, std::vector<std::array<float, N>>* out) {
        out->resize(n);
        for (auto& v : *out)
            for (float& f : v) f = Float();
    }

    void Frame(int depth) {
        // Bounds the recursion of Object and Frame, so that a deeply nested file cannot exhaust
        // the stack.
        if (depth >= kMaxFrameDepth) Refuse();
        // Meshes from this index on belong to this frame or to frames inside it.
        const std::size_t first = m_meshes->size();
        // Identity, so a frame without a matrix leaves its meshes where they are. It is applied
        // only after the closing brace, so the matrix may stand before or after the meshes.
        Matrix local{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (std::string_view child = Child(); !child.empty(); child = Child()) {
            if (child == "FrameTransformMatrix") {
                Open();
                for (float& f : local) f = Float();
                SkipRest();
            } else {
                Object(child, depth + 1);
            }
        }
        // The frames inside have placed their meshes already; this frame places them all in its parent.
        for (std::size_t i = first; i < m_meshes->size(); ++i)
            (*m_meshes)[i].transform = Multiply((*m_meshes)[i].transform, local);
    }

    // Face lists: a count, then for each face its index count and indices, each below `limit`.
    void Faces(std::uint32_t limit, std::vector<std::uint32_t>* start, std::vector<std::uint32_t>* indices) {
        // The smallest face takes four values: its index count and three indices.
        const std::uint32_t faces = Count(4);
        // The leading 0 gives one entry more than there are faces: a triangle and a quad give {0,
        // 3, 7}.
        start->assign(1, 0);
        start->reserve(faces + std::size_t{1});
        for (std::uint32_t f = 0; f < faces; ++f) {
            const std::uint32_t n = Count(1);
            if (n < 3) Refuse();
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t i = Integer();
                if (i >= limit) Refuse();
                indices->push_back(i);
            }
            start->push_back(static_cast<std::uint32_t>(indices->size()));
        }
    }

    // Built in a local and appended only when complete. The positions have to come first, since
    // their number is the limit for the face indices.
    void Mesh() {
        XMesh mesh;
        Floats(Count(3), &mesh.positions);
        const auto vertices = static_cast<std::uint32_t>(mesh.positions.size());
        Faces(vertices, &mesh.faceStart, &mesh.faceIndices);
        for (std::string_view child = Child(); !child.empty(); child = Child()) {
            if (child == "MeshNormals") {
                Open();
                Floats(Count(3), &mesh.normals);
                std::vector<std::uint32_t> start;
                // The normals are read before this list because their number limits its indices.
                Faces(static_cast<std::uint32_t>(mesh.normals.size()), &start, &mesh.normalIndices);
                if (start != mesh.faceStart) Refuse();   // a normal for every corner of every face
                SkipRest();
            } else if (child == "MeshTextureCoords") {
                Open();
                Floats(Count(2), &mesh.texCoords);
                // Texture coordinates share the position indices, so there must be exactly as many
                // of them.
                if (mesh.texCoords.size() != vertices) Refuse();
                SkipRest();
            } else if (child == "MeshVertexColors") {
                Open();
                // Five values per entry: a vertex index and four colour components.
                const std::uint32_t n = Count(5);
                // Entries may leave vertices out, and those stay white. If an index occurs twice,
                // the later colour stands.
                mesh.colors.assign(vertices, {1, 1, 1, 1});
                for (std::uint32_t k = 0; k < n; ++k) {
                    const std::uint32_t i = Integer();
                    if (i >= vertices) Refuse();
                    for (float& f : mesh.colors[i]) f = Float();
                }
                SkipRest();
            } else if (child == "MeshMaterialList") {
                Open();
                // Consumes the closing brace itself, so no SkipRest follows.
                MaterialList(&mesh);
            } else {
                // Passing the limit as the depth makes Frame refuse at once, while a named
                // material found here is still recorded for later references.
                Object(child, kMaxFrameDepth);   // nothing a mesh holds nests frames
            }
        }
        m_meshes->push_back(std::move(mesh));
    }

    // The material count, one material per face (fewer: the last one goes on), then the materials, each
    // inline or a reference to one named before.
    void MaterialList(XMesh* mesh) {
        const std::uint32_t materials = Count(1);
        const std::uint32_t listed = Count(1);
        // Checked first because a listed face needs at least one material to point to.
        if (listed > mesh->FaceCount() || (listed > 0 && materials == 0)) Refuse();
        for (std::uint32_t f = 0; f < listed; ++f) {
            const std::uint32_t m = Integer();
            if (m >= materials) Refuse();
            mesh->faceMaterials.push_back(m);
        }
        // With five faces and the list {0, 1} this gives {0, 1, 1, 1, 1}; with an empty list every
        // face gets material 0. Without materials the vector stays empty, which means none.
        if (materials > 0) mesh->faceMaterials.resize(mesh->FaceCount(), listed > 0 ? mesh->faceMaterials.back() : 0);
        // Reads tokens directly instead of through Child, which would pass over the references in
        // braces that matter here.
        for (;;) {
            const Token t = m_t.Next();
            if (t.kind == Kind::Close) break;
            if (t.kind == Kind::End) Refuse();
            if (t.kind == Kind::Name) {
                // The name of an inline material is read but not recorded, so later references
                // cannot use it.
                Open();
                if (t.text == "Material") {
                    mesh->materials.push_back(Material());
                } else {
                    SkipRest();
                }
            } else if (t.kind == Kind::Open) {
                // The opening brace is already consumed. The name must be known by now; the
                // material is copied into the mesh, and SkipRest takes the closing brace.
                const Token ref = m_t.Next();
                const auto found = ref.kind == Kind::Name ? m_named.find(std::string(ref.text)) : m_named.end();
                if (found == m_named.end()) Refuse();
                mesh->materials.push_back(found->second);
                SkipRest();
            }
        }
        // Guarantees that each index in faceMaterials, checked only against the claimed count,
        // exists in materials.
        if (mesh->materials.size() != materials) Refuse();
    }

    XMaterial Material() {
        XMaterial m;
        // The order of these reads is the order in the file: eleven numbers, four of diffuse, the
        // power, three of specular and three of emissive.
        for (float& f : m.diffuse) f = Float();
        m.power = Float();
        for (float& f : m.specular) f = Float();
        for (float& f : m.emissive) f = Float();
        for (std::string_view child = Child(); !child.empty(); child = Child()) {
            Open();
            if (child == "TextureFilename" || child == "TextureFileName") {
                Token t = m_t.Next();
                while (t.kind == Kind::Separator) t = m_t.Next();
                if (t.kind != Kind::String) Refuse();
                // Copied, because the token's text points into the body and the material outlives
                // it. A second file name would replace the first.
                m.texture.assign(t.text);
            }
            SkipRest();
        }
        return m;
    }

    Tokens& m_t;
    std::vector<XMesh>* m_meshes;
    // Filled by Object and read by MaterialList; it lasts for one file.
    std::map<std::string, XMaterial, std::less<>> m_named;
};

}  // namespace

// The list is cleared before anything is checked, so whenever this returns false it is empty. The
// pointer to it must not be null.
bool ReadXFile(const void* data, std::size_t size, std::vector<XMesh>* meshes) {
    meshes->clear();
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The size check comes before the header is read, which covers the two four-character fields
    // at 8 and 12.
    if (!p || size < 16 || std::memcmp(p, "xof ", 4) != 0) return false;
    const std::string_view format(reinterpret_cast<const char*>(p + 8), 4), floats(reinterpret_cast<const char*>(p + 12), 4);
    // The two properties are independent: "bzip" is compressed but not text, "txt " is text but
    // not compressed.
    const bool text = format == "txt " || format == "tzip", compressed = format == "tzip" || format == "bzip";
    if (!text && format != "bin " && format != "bzip") return false;
    if (floats != "0032" && floats != "0064") return false;
    try {
        // Declared outside the branch below so that the inflated body lives until the reader is
        // done with it.
        std::vector<std::uint8_t> inflated;
        const std::uint8_t* body = p + 16;
        std::size_t bodySize = size - 16;
        if (compressed) {
            inflated = Inflate(body, bodySize);
            body = inflated.data(), bodySize = inflated.size();
        }
        // The float size matters only in a binary body; text numbers are parsed as doubles either
        // way.
        Tokens tokens(body, bodySize, !text, floats == "0064" ? 8 : 4);
        Reader(tokens, meshes).File();
        return true;
    } catch (const Damaged&) {
        // Drops the meshes completed before the damage, so the caller never sees part of a file.
        meshes->clear();
        return false;
    }
}

}  // namespace platform::gfx

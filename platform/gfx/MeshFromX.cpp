// Meshes from X files: every mesh of the file (read by XFileReader) in one indexed triangle mesh, placed
// by its frames, one subset per material in the file's order, and the materials as D3DXMATERIAL records.
#include "platform/gfx/Mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/gfx/VertexBuffer.h"
#include "platform/gfx/VertexElements.h"
#include "platform/gfx/XFileReader.h"

namespace platform::gfx {

namespace {

// One allocation holds the records first and then the texture names, and each pTextureFilename
// points into that same block, so the names live as long as the buffer does. An empty list still
// asks for one byte.
ID3DXBuffer* MaterialBuffer(const std::vector<XMaterial>& list) {
    const std::size_t n = list.size();
    std::size_t bytes = sizeof(D3DXMATERIAL) * n;
    // Must count just what the copy loop writes: a name and its terminator, and nothing for an
    // empty name. Two materials of which one is textured with "a.bmp" take two records plus 6
    // bytes.
    for (const XMaterial& m : list)
        if (!m.texture.empty()) bytes += m.texture.size() + 1;
    ID3DXBuffer* buffer = NewBuffer(nullptr, std::max<std::size_t>(bytes, 1));
    if (!buffer) return nullptr;
    auto* base = static_cast<std::uint8_t*>(buffer->GetBufferPointer());
    auto* materials = reinterpret_cast<D3DXMATERIAL*>(base);
    char* text = reinterpret_cast<char*>(base + sizeof(D3DXMATERIAL) * n);
    for (std::size_t i = 0; i < n; ++i) {
        const XMaterial& m = list[i];
        D3DXMATERIAL& d = materials[i];
        d.MatD3D.Diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
        d.MatD3D.Ambient = {0, 0, 0, 0};
        d.MatD3D.Specular = {m.specular[0], m.specular[1], m.specular[2], 1.0f};
        d.MatD3D.Emissive = {m.emissive[0], m.emissive[1], m.emissive[2], 1.0f};
        d.MatD3D.Power = m.power;
        // Set even when there is no name, since a null pointer is how a reader of the records
        // knows that the material is untextured.
        d.pTextureFilename = nullptr;
        if (!m.texture.empty()) {
            std::memcpy(text, m.texture.c_str(), m.texture.size() + 1);
            d.pTextureFilename = text;
            text += m.texture.size() + 1;
        }
    }
    return buffer;
}

// The vertices of one X mesh: a position keeps its index with the first normal its corners use; a corner
// with another normal at the same position gets a vertex of its own.
struct MeshVertices {
    // Runs parallel to XMesh::faceIndices, so faceStart indexes it as well.
    std::vector<std::uint32_t> corner;                            // vertex of each face corner
    std::vector<std::pair<std::uint32_t, std::uint32_t>> vertex;  // position and normal of each vertex
};

// Starts with one vertex per position, then walks the corners in file order and appends a vertex
// for each further normal met at a position. If position 0 of 8 is used with normals 4, 5 and 4
// again, vertex 0 takes normal 4, a new vertex 8 takes normal 5, and the third corner goes back to
// vertex 0. Position indices must lie below the number of positions, and normalIndices must have
// an entry per corner when there are normals.
MeshVertices SplitByNormal(const XMesh& m) {
    MeshVertices out;
    const auto positions = static_cast<std::uint32_t>(m.positions.size());
    constexpr std::uint32_t kNone = ~0u;
    // A position that no face uses stays in the list with kNone as its normal, so vertex numbers
    // below the position count are always position numbers.
    for (std::uint32_t p = 0; p < positions; ++p) out.vertex.emplace_back(p, kNone);
    if (m.normals.empty()) {
        // Without normals nothing is split, and position numbers serve directly as vertex numbers.
        out.corner = m.faceIndices;
        return out;
    }
    // Keyed by position and normal, so corners that share both also share the added vertex.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> extra;
    out.corner.resize(m.faceIndices.size());
    for (std::size_t c = 0; c < m.faceIndices.size(); ++c) {
        const std::uint32_t p = m.faceIndices[c], n = m.normalIndices[c];
        if (out.vertex[p].second == kNone) out.vertex[p].second = n;
        if (out.vertex[p].second == n) {
            out.corner[c] = p;
            continue;
        }
        // The current size is the number the new vertex will get, so the lookup has to come before
        // the append. If the pair is already known, that number is dropped and the stored one is
        // used.
        const auto [at, added] = extra.try_emplace({p, n}, static_cast<std::uint32_t>(out.vertex.size()));
        if (added) out.vertex.emplace_back(p, n);
        out.corner[c] = at->second;
    }
    return out;
}

// Normals go through the inverse transpose of the frame's turn and scale (row vectors).
std::array<float, 9> NormalMatrix(const std::array<float, 16>& t) {
    // Only the upper 3 x 3 part is taken, because a translation must not move a direction.
    const float a = t[0], b = t[1], c = t[2], d = t[4], e = t[5], f = t[6], g = t[8], h = t[9], i = t[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // Written as a negated comparison so that a NaN determinant is caught too. A frame that
    // flattens space has no inverse, and its own matrix is used instead of dividing by almost
    // nothing.
    if (!(std::fabs(det) > 1e-12f)) return {a, b, c, d, e, f, g, h, i};
    // A frame that scales x by 2 has determinant 2 and gives the diagonal 0.5, 1, 1, so normals
    // lean the right way on the stretched surface. The sign of a mirroring frame's determinant is
    // kept.
    const float s = 1.0f / det;
    // The cofactor matrix over the determinant: the transpose of the inverse.
    return {(e * i - f * h) * s, (f * g - d * i) * s, (d * h - e * g) * s,
            (c * h - b * i) * s, (a * i - c * g) * s, (b * g - a * h) * s,
            (b * f - c * e) * s, (c * d - a * f) * s, (a * e - b * d) * s};
}

// All meshes of the file in one, placed by their frames, one subset per material in the file's order. A
// mesh without a material list draws with a default white material.
ID3DXMesh* BuildMesh(const std::vector<XMesh>& meshes, IDirect3DDevice9* device, DWORD options,
                std::vector<XMaterial>* materials) {
    // Two passes: the first splits the vertices, counts and settles one layout for all meshes, the
    // second fills the arrays. Both must skip the same faceless meshes, or the counts would not
    // match what is written.
    std::vector<MeshVertices> split;
    bool normals = true, colors = false, texCoords = false;
    std::size_t vertices = 0, faces = 0;
    for (const XMesh& m : meshes) {
        // Pushed before the skip, so that split[k] always belongs to meshes[k].
        split.push_back(SplitByNormal(m));
        if (m.FaceCount() == 0) continue;
        // Normals are kept only if every mesh with faces has them, while one mesh with colours or
        // texture coordinates is enough to give them to all. The others are then filled with white
        // or with 0, 0.
        normals &= !m.normals.empty();
        colors |= !m.colors.empty();
        texCoords |= !m.texCoords.empty();
        vertices += split.back().vertex.size();
        // A quad and a triangle have 7 corners, and 7 - 2 * 2 = 3 triangles, as many as the fan
        // loop below writes. This holds for faces of two or more corners.
        faces += m.faceIndices.size() - 2 * m.FaceCount();   // a fan of n - 2 triangles per face
    }
    // 0x55555555 faces times 3 is 0xFFFFFFFF, the most indices a 32-bit count can hold.
    if (vertices == 0 || faces == 0 || vertices > 0xFFFFFFFFu || faces > 0x55555555u) return nullptr;
    // The vertex loop writes through one advancing pointer, so it must keep to the FVF order:
    // position, normal, diffuse colour, texture coordinates.
    const DWORD fvf = D3DFVF_XYZ | (normals ? D3DFVF_NORMAL : 0) | (colors ? D3DFVF_DIFFUSE : 0) |
                      (texCoords ? D3DFVF_TEX1 : 0);
    ID3DXMesh* mesh =
        NewMesh(device, options, DeclarationFromFvf(fvf), static_cast<DWORD>(vertices), static_cast<DWORD>(faces));
    const UINT stride = mesh->GetNumBytesPerVertex();
    void* vertexData = nullptr;
    void* indexData = nullptr;
    DWORD* attribute = nullptr;
    mesh->LockVertexBuffer(0, &vertexData);
    mesh->LockIndexBuffer(0, &indexData);
    mesh->LockAttributeBuffer(0, &attribute);
    auto* v = static_cast<std::uint8_t*>(vertexData);
    auto* index = static_cast<std::uint32_t*>(indexData);
    // Number of the current mesh's first vertex in the joined mesh, added to each of its corner
    // numbers.
    std::uint32_t base = 0;
    DWORD defaultMaterial = ~0u;
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        const XMesh& m = meshes[k];
        if (m.FaceCount() == 0) continue;
        const std::array<float, 16>& t = m.transform;
        const std::array<float, 9> nt = NormalMatrix(t);
        for (const auto& [p, n] : split[k].vertex) {
            float* f = reinterpret_cast<float*>(v);
            const auto& x = m.positions[p];
            // Row vector times matrix, with the translation in elements 12 to 14.
            for (int c = 0; c < 3; ++c) *f++ = x[0] * t[c] + x[1] * t[4 + c] + x[2] * t[8 + c] + t[12 + c];
            if (normals) {
                const std::array<float, 3> zero{0, 0, 0};
                // An index of kNone, from an unused position, fails this test and yields a zero
                // normal.
                const auto& y = n < m.normals.size() ? m.normals[n] : zero;
                Vec3 w{y[0] * nt[0] + y[1] * nt[3] + y[2] * nt[6], y[0] * nt[1] + y[1] * nt[4] + y[2] * nt[7],
                       y[0] * nt[2] + y[1] * nt[5] + y[2] * nt[8]};
                // A zero normal stays zero, as it has no direction to scale.
                if (Dot(w, w) > 0.0f) w = Normalized(w);
                *f++ = w.x, *f++ = w.y, *f++ = w.z;
            }
            if (colors) {
                const std::array<float, 4> white{1, 1, 1, 1};
                // Colours and texture coordinates are looked up by position, so vertices split for
                // their normals share them. The packed colour takes four bytes, the size of one
                // float, hence the single step of `f`.
                WriteElement(reinterpret_cast<std::uint8_t*>(f), D3DDECLTYPE_D3DCOLOR,
                             m.colors.empty() ? white.data() : m.colors[p].data());
                ++f;
            }
            if (texCoords) {
                const std::array<float, 2> uv = m.texCoords.empty() ? std::array<float, 2>{0, 0} : m.texCoords[p];
                *f++ = uv[0], *f++ = uv[1];
            }
            v += stride;
        }
        DWORD first = static_cast<DWORD>(materials->size());
        if (m.materials.empty()) {
            // All meshes without a list share one default entry, added when the first of them is
            // met. With meshes of 2, 0, 0 and 1 materials, the subsets are 0 and 1, then 2 for
            // both bare meshes, then 3.
            if (defaultMaterial == ~0u) defaultMaterial = static_cast<DWORD>(materials->size()), materials->emplace_back();
            first = defaultMaterial;
        }
        // Has to follow the reading of `first`, which is the list's size before this mesh's own
        // materials join it.
        materials->insert(materials->end(), m.materials.begin(), m.materials.end());
        const std::vector<std::uint32_t>& corner = split[k].corner;
        for (std::size_t f = 0; f < m.FaceCount(); ++f) {
            // An empty faceMaterials puts the whole mesh on its first material.
            const DWORD material = first + (m.faceMaterials.empty() ? 0 : m.faceMaterials[f]);
            // Fans out from the face's first corner: a quad at corners 4 to 7 gives 4, 5, 6 and 4,
            // 6, 7. faceStart needs one entry more than there are faces, to end the last one.
            for (std::uint32_t c = m.faceStart[f] + 1; c + 1 < m.faceStart[f + 1]; ++c) {
                index[0] = base + corner[m.faceStart[f]], index[1] = base + corner[c], index[2] = base + corner[c + 1];
                index += 3;
                *attribute++ = material;
            }
        }
        base += static_cast<std::uint32_t>(split[k].vertex.size());
    }
    mesh->UnlockVertexBuffer();
    mesh->UnlockIndexBuffer();
    mesh->UnlockAttributeBuffer();
    return mesh;
}

}  // namespace

}  // namespace platform::gfx

HRESULT D3DXLoadMeshFromXInMemory(const void* memory, DWORD sizeOfMemory, DWORD options, IDirect3DDevice9* device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh) {
    // Optional outputs are cleared first, so an early return leaves no stale pointer or count in
    // them.
    if (adjacency) *adjacency = nullptr;
    if (materials) *materials = nullptr;
    if (effectInstances) *effectInstances = nullptr;
    if (numMaterials) *numMaterials = 0;
    if (!memory || !device || !mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    std::vector<platform::gfx::XMesh> read;
    if (!platform::gfx::ReadXFile(memory, sizeOfMemory, &read)) return D3DXERR_INVALIDDATA;
    std::vector<platform::gfx::XMaterial> list;
    ID3DXMesh* m = platform::gfx::BuildMesh(read, device, options, &list);
    if (!m) return D3DXERR_INVALIDDATA;
    // The mesh has not been handed to the caller yet, so it has to be released here.
    if (materials && !(*materials = platform::gfx::MaterialBuffer(list))) {
        m->Release();
        return E_OUTOFMEMORY;
    }
    if (numMaterials) *numMaterials = static_cast<DWORD>(list.size());
    if (adjacency) {
        std::vector<DWORD> adj(static_cast<std::size_t>(m->GetNumFaces()) * 3);
        // Epsilon 0 still joins vertices at the same place, so faces on both sides of an edge
        // split by its normals count as neighbours.
        m->GenerateAdjacency(0.0f, adj.data());
        *adjacency = platform::gfx::NewBuffer(adj.data(), adj.size() * sizeof(DWORD));
    }
    *mesh = m;
    return D3D_OK;
}

HRESULT D3DXLoadMeshFromXResource(HMODULE module, LPCSTR name, LPCSTR type, DWORD options, IDirect3DDevice9* device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh) {
    // Cleared here because a missing resource returns before the in-memory loader, which resets
    // the outputs otherwise, is reached.
    if (mesh) *mesh = nullptr;
    const auto bytes = platform::gfx::FindResource(module, name, type);
    if (!bytes) {
        if (adjacency) *adjacency = nullptr;
        if (materials) *materials = nullptr;
        if (effectInstances) *effectInstances = nullptr;
        if (numMaterials) *numMaterials = 0;
        return D3DXERR_INVALIDDATA;
    }
    return D3DXLoadMeshFromXInMemory(bytes->data(), static_cast<DWORD>(bytes->size()), options, device, adjacency,
                                     materials, effectInstances, numMaterials, mesh);
}

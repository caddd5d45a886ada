#include "platform/gfx/Mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "platform/gfx/DeviceLink.h"
#include "platform/gfx/VertexBuffer.h"
#include "platform/gfx/XFileReader.h"

namespace platform::gfx {

namespace {

using Declaration = std::vector<D3DVERTEXELEMENT9>;

UINT ElementSize(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 4;
        case D3DDECLTYPE_FLOAT2: return 8;
        case D3DDECLTYPE_FLOAT3: return 12;
        case D3DDECLTYPE_FLOAT4: return 16;
        case D3DDECLTYPE_SHORT4: case D3DDECLTYPE_SHORT4N: case D3DDECLTYPE_USHORT4N: case D3DDECLTYPE_FLOAT16_4: return 8;
        case D3DDECLTYPE_UNUSED: return 0;
        default: return 4;
    }
}

UINT Stride(const Declaration& d) {
    UINT stride = 0;
    for (const D3DVERTEXELEMENT9& e : d)
        if (e.Stream != 0xFF) stride = std::max<UINT>(stride, e.Offset + ElementSize(e.Type));
    return stride;
}

const D3DVERTEXELEMENT9* FindElement(const Declaration& d, BYTE usage, BYTE index) {
    for (const D3DVERTEXELEMENT9& e : d)
        if (e.Stream != 0xFF && e.Usage == usage && e.UsageIndex == index) return &e;
    return nullptr;
}

bool IsFloat(BYTE type) { return type <= D3DDECLTYPE_FLOAT4; }

// One element as four floats (a D3DCOLOR as red, green, blue, alpha in 0..1), and back.
void ReadElement(const std::uint8_t* p, BYTE type, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
    if (IsFloat(type)) {
        std::memcpy(out, p, ElementSize(type));
    } else if (type == D3DDECLTYPE_D3DCOLOR) {
        D3DCOLOR c;
        std::memcpy(&c, p, 4);
        out[0] = ((c >> 16) & 0xFF) / 255.0f, out[1] = ((c >> 8) & 0xFF) / 255.0f, out[2] = (c & 0xFF) / 255.0f;
        out[3] = (c >> 24) / 255.0f;
    }
}

void WriteElement(std::uint8_t* p, BYTE type, const float in[4]) {
    if (IsFloat(type)) {
        std::memcpy(p, in, ElementSize(type));
    } else if (type == D3DDECLTYPE_D3DCOLOR) {
        auto byte = [](float f) { return static_cast<D3DCOLOR>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
        const D3DCOLOR c = byte(in[3]) << 24 | byte(in[0]) << 16 | byte(in[1]) << 8 | byte(in[2]);
        std::memcpy(p, &c, 4);
    }
}

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Normalized(const Vec3& v) {
    const float l = std::sqrt(Dot(v, v));
    return l > 0.0f ? v * (1.0f / l) : v;
}

class Mesh final : public ID3DXMesh, RefCounted {
public:
    Mesh(IDirect3DDevice9* device, DWORD options, Declaration declaration, DWORD vertices, DWORD faces)
        : m_device(device), m_options(options | D3DXMESH_32BIT), m_declaration(std::move(declaration)) {
        m_device->AddRef();
        m_stride = Stride(m_declaration);
        m_fvf = FvfFromDeclaration(m_declaration.data());
        m_vertices.assign(static_cast<std::size_t>(vertices) * m_stride, 0);
        m_indices.assign(static_cast<std::size_t>(faces) * 3, 0);
        m_attributes.assign(faces, 0);
    }

    ~Mesh() override {
        ReleaseGpu();
        m_device->Release();
    }

    std::vector<std::uint8_t>& Vertices() { return m_vertices; }
    std::vector<std::uint32_t>& Indices() { return m_indices; }
    std::vector<DWORD>& Attributes() { return m_attributes; }
    const Declaration& Decl() const { return m_declaration; }
    void Changed() { m_dirty = true; }

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID iid, void** object) override { return QueryUnknown(this, iid, object); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }

    // ---- ID3DXMesh ----
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        m_device->AddRef();
        *device = m_device;
        return D3D_OK;
    }

    HRESULT DrawSubset(DWORD attribId) override {
        if (m_indices.empty() || m_vertices.empty()) return D3D_OK;
        const HRESULT hr = UpdateGpu();
        if (FAILED(hr)) return hr;
        if (m_fvf) m_device->SetFVF(m_fvf);
        else m_device->SetVertexDeclaration(m_gpuDeclaration);
        m_device->SetStreamSource(0, m_gpuVertices, 0, m_stride);
        m_device->SetIndices(m_gpuIndices);
        HRESULT result = D3D_OK;
        for (const D3DXATTRIBUTERANGE& r : m_table) {
            if (r.AttribId != attribId) continue;
            const HRESULT h = m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.VertexStart, r.VertexCount,
                                                             r.FaceStart * 3, r.FaceCount);
            if (FAILED(h)) result = h;
        }
        return result;
    }

    DWORD GetNumFaces() override { return static_cast<DWORD>(m_attributes.size()); }
    DWORD GetNumVertices() override { return m_stride ? static_cast<DWORD>(m_vertices.size() / m_stride) : 0; }
    DWORD GetFVF() override { return m_fvf; }
    DWORD GetNumBytesPerVertex() override { return m_stride; }
    DWORD GetOptions() override { return m_options; }

    HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) override {
        if (!declaration) return D3DERR_INVALIDCALL;
        std::copy(m_declaration.begin(), m_declaration.end(), declaration);
        return D3D_OK;
    }

    HRESULT CloneMesh(DWORD options, const D3DVERTEXELEMENT9* declaration, IDirect3DDevice9* device,
                      ID3DXMesh** cloneMesh) override {
        if (!declaration || !device || !cloneMesh) return D3DERR_INVALIDCALL;
        *cloneMesh = nullptr;
        Declaration d;
        for (const D3DVERTEXELEMENT9* e = declaration;; ++e) {
            d.push_back(*e);
            if (e->Stream == 0xFF) break;
            if (e->Stream != 0 || d.size() > MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
        }
        auto* clone = new Mesh(device, options, std::move(d), GetNumVertices(), GetNumFaces());
        if (clone->m_stride == 0) {
            clone->Release();
            return D3DERR_INVALIDCALL;
        }
        const DWORD n = GetNumVertices();
        for (const D3DVERTEXELEMENT9& to : clone->m_declaration) {
            if (to.Stream == 0xFF) continue;
            const D3DVERTEXELEMENT9* from = FindElement(m_declaration, to.Usage, to.UsageIndex);
            if (!from) continue;
            for (DWORD v = 0; v < n; ++v) {
                const std::uint8_t* src = &m_vertices[static_cast<std::size_t>(v) * m_stride + from->Offset];
                std::uint8_t* dst = &clone->m_vertices[static_cast<std::size_t>(v) * clone->m_stride + to.Offset];
                if (from->Type == to.Type) {
                    std::memcpy(dst, src, ElementSize(to.Type));
                } else {
                    float f[4];
                    ReadElement(src, from->Type, f);
                    WriteElement(dst, to.Type, f);
                }
            }
        }
        clone->m_indices = m_indices;
        clone->m_attributes = m_attributes;
        *cloneMesh = clone;
        return D3D_OK;
    }

    HRESULT LockVertexBuffer(DWORD, LPVOID* data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = m_vertices.data();
        return D3D_OK;
    }
    HRESULT UnlockVertexBuffer() override { return m_dirty = true, D3D_OK; }
    HRESULT LockIndexBuffer(DWORD, LPVOID* data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = m_indices.data();
        return D3D_OK;
    }
    HRESULT UnlockIndexBuffer() override { return m_dirty = true, D3D_OK; }
    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = m_attributes.data();
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return m_dirty = true, D3D_OK; }

    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
        if (!size) return D3DERR_INVALIDCALL;
        BuildTable();
        if (table) std::copy(m_table.begin(), m_table.end(), table);
        *size = static_cast<DWORD>(m_table.size());
        return D3D_OK;
    }

    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override {
        if (!adjacency) return D3DERR_INVALIDCALL;
        const std::vector<std::uint32_t> rep = PointReps(epsilon);
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<DWORD>> edges;   // by vertex pair
        const DWORD faces = GetNumFaces();
        auto key = [&](DWORD f, int k) {
            const std::uint32_t a = rep[m_indices[f * 3 + k]], b = rep[m_indices[f * 3 + (k + 1) % 3]];
            return std::make_pair(std::min(a, b), std::max(a, b));
        };
        for (DWORD f = 0; f < faces; ++f)
            for (int k = 0; k < 3; ++k) edges[key(f, k)].push_back(f);
        for (DWORD f = 0; f < faces; ++f) {
            for (int k = 0; k < 3; ++k) {
                adjacency[f * 3 + k] = UNUSED32;
                const auto a = key(f, k);
                if (a.first == a.second) continue;   // a degenerate edge has no neighbour
                for (DWORD g : edges[a])
                    if (g != f) {
                        adjacency[f * 3 + k] = g;
                        break;
                    }
            }
        }
        return D3D_OK;
    }

    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            LPD3DXBUFFER* vertexRemap) override {
        if (vertexRemap) *vertexRemap = nullptr;
        const DWORD faces = GetNumFaces(), vertices = GetNumVertices();
        const bool cache = flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER);
        const bool sort = cache || (flags & D3DXMESHOPT_ATTRSORT);
        const bool compact = (cache || (flags & D3DXMESHOPT_COMPACT)) && !(flags & D3DXMESHOPT_IGNOREVERTS);

        // Faces: sorted by attribute (stable), then each attribute's run ordered for the vertex cache.
        std::vector<DWORD> order(faces);
        std::iota(order.begin(), order.end(), 0u);
        if (sort)
            std::stable_sort(order.begin(), order.end(),
                             [&](DWORD a, DWORD b) { return m_attributes[a] < m_attributes[b]; });
        std::vector<std::uint32_t> indices(m_indices.size());
        std::vector<DWORD> attributes(faces);
        for (DWORD f = 0; f < faces; ++f) {
            std::copy_n(&m_indices[order[f] * 3], 3, &indices[f * 3]);
            attributes[f] = m_attributes[order[f]];
        }
        if (cache) {
            for (DWORD start = 0; start < faces;) {
                DWORD end = start;
                while (end < faces && attributes[end] == attributes[start]) ++end;
                std::vector<std::uint32_t> run(indices.begin() + start * 3, indices.begin() + end * 3);
                std::vector<std::uint32_t> optimized(run.size());
                meshopt_optimizeVertexCache(optimized.data(), run.data(), run.size(), vertices);
                // Which old face each new triangle is: triangles keep their vertex order, so match them.
                std::map<std::array<std::uint32_t, 3>, std::vector<DWORD>> byCorners;
                for (DWORD f = start; f < end; ++f)
                    byCorners[{indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]}].push_back(order[f]);
                std::vector<DWORD> runOrder;
                for (std::size_t t = 0; t < optimized.size(); t += 3) {
                    auto& list = byCorners[{optimized[t], optimized[t + 1], optimized[t + 2]}];
                    if (list.empty()) return D3DERR_INVALIDCALL;   // cannot happen: a triangle is only moved
                    runOrder.push_back(list.back());
                    list.pop_back();
                }
                std::copy(optimized.begin(), optimized.end(), indices.begin() + start * 3);
                std::copy(runOrder.begin(), runOrder.end(), order.begin() + start);
                start = end;
            }
        }

        // Vertices: in first-use order, unreferenced ones dropped.
        std::vector<std::uint32_t> remap(vertices);   // old → new
        std::size_t kept = vertices;
        if (compact && !indices.empty()) {
            kept = meshopt_optimizeVertexFetchRemap(remap.data(), indices.data(), indices.size(), vertices);
            std::vector<std::uint8_t> moved(kept * m_stride);
            for (DWORD v = 0; v < vertices; ++v)
                if (remap[v] != ~0u)
                    std::memcpy(&moved[static_cast<std::size_t>(remap[v]) * m_stride],
                                &m_vertices[static_cast<std::size_t>(v) * m_stride], m_stride);
            for (std::uint32_t& i : indices) i = remap[i];
            m_vertices = std::move(moved);
        } else {
            std::iota(remap.begin(), remap.end(), 0u);
        }

        std::vector<DWORD> newFace(faces);   // old → new
        for (DWORD f = 0; f < faces; ++f) newFace[order[f]] = f;
        if (adjacencyOut) {
            if (adjacencyIn) {
                std::vector<DWORD> out(static_cast<std::size_t>(faces) * 3);
                for (DWORD f = 0; f < faces; ++f)
                    for (int k = 0; k < 3; ++k) {
                        const DWORD a = adjacencyIn[order[f] * 3 + k];
                        out[f * 3 + k] = a == UNUSED32 || a >= faces ? UNUSED32 : newFace[a];
                    }
                std::copy(out.begin(), out.end(), adjacencyOut);
            }
        }
        m_indices = std::move(indices);
        m_attributes = std::move(attributes);
        m_dirty = true;
        if (adjacencyOut && !adjacencyIn) GenerateAdjacency(0.0f, adjacencyOut);
        if (faceRemap) std::copy(order.begin(), order.end(), faceRemap);
        if (vertexRemap) {
            std::vector<DWORD> newToOld(kept, UNUSED32);
            for (DWORD v = 0; v < vertices; ++v)
                if (remap[v] != ~0u) newToOld[remap[v]] = v;
            *vertexRemap = NewBuffer(newToOld.data(), newToOld.size() * sizeof(DWORD));
        }
        return D3D_OK;
    }

private:
    // One representative vertex per position: vertices closer than epsilon in every axis share it.
    std::vector<std::uint32_t> PointReps(float epsilon) const {
        const DWORD n = GetNumVerticesConst();
        const D3DVERTEXELEMENT9* p = FindElement(m_declaration, D3DDECLUSAGE_POSITION, 0);
        std::vector<std::uint32_t> rep(n);
        std::iota(rep.begin(), rep.end(), 0u);
        if (!p) return rep;
        auto at = [&](DWORD v) {
            float f[4];
            ReadElement(&m_vertices[static_cast<std::size_t>(v) * m_stride + p->Offset], p->Type, f);
            return Vec3{f[0], f[1], f[2]};
        };
        std::vector<std::uint32_t> byX(n);
        std::iota(byX.begin(), byX.end(), 0u);
        std::vector<Vec3> pos(n);
        for (DWORD v = 0; v < n; ++v) pos[v] = at(v);
        std::sort(byX.begin(), byX.end(), [&](std::uint32_t a, std::uint32_t b) { return pos[a].x < pos[b].x; });
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = byX[i];
            for (std::size_t j = i; j-- > 0;) {
                const std::uint32_t u = byX[j];
                if (pos[v].x - pos[u].x > epsilon) break;
                if (rep[u] == u && std::fabs(pos[v].y - pos[u].y) <= epsilon && std::fabs(pos[v].z - pos[u].z) <= epsilon) {
                    rep[v] = u;
                    break;
                }
            }
        }
        return rep;
    }

    DWORD GetNumVerticesConst() const { return m_stride ? static_cast<DWORD>(m_vertices.size() / m_stride) : 0; }

    void BuildTable() {
        m_table.clear();
        const DWORD faces = static_cast<DWORD>(m_attributes.size());
        for (DWORD start = 0; start < faces;) {
            DWORD end = start;
            std::uint32_t lo = ~0u, hi = 0;
            while (end < faces && m_attributes[end] == m_attributes[start]) {
                for (int k = 0; k < 3; ++k) lo = std::min(lo, m_indices[end * 3 + k]), hi = std::max(hi, m_indices[end * 3 + k]);
                ++end;
            }
            m_table.push_back({m_attributes[start], start, end - start, lo, hi - lo + 1});
            start = end;
        }
    }

    HRESULT UpdateGpu() {
        if (!m_dirty && m_gpuVertices) return D3D_OK;
        const auto vbytes = static_cast<UINT>(m_vertices.size()), ibytes = static_cast<UINT>(m_indices.size() * 4);
        if (!m_gpuVertices || m_gpuVertexBytes != vbytes) {
            if (m_gpuVertices) m_gpuVertices->Release(), m_gpuVertices = nullptr;
            const HRESULT hr = m_device->CreateVertexBuffer(vbytes, D3DUSAGE_WRITEONLY, m_fvf, D3DPOOL_MANAGED,
                                                            &m_gpuVertices, nullptr);
            if (FAILED(hr)) return hr;
            m_gpuVertexBytes = vbytes;
        }
        if (!m_gpuIndices || m_gpuIndexBytes != ibytes) {
            if (m_gpuIndices) m_gpuIndices->Release(), m_gpuIndices = nullptr;
            const HRESULT hr = m_device->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                                           &m_gpuIndices, nullptr);
            if (FAILED(hr)) return hr;
            m_gpuIndexBytes = ibytes;
        }
        if (!m_fvf && !m_gpuDeclaration) {
            const HRESULT hr = m_device->CreateVertexDeclaration(m_declaration.data(), &m_gpuDeclaration);
            if (FAILED(hr)) return hr;
        }
        void* data = nullptr;
        if (SUCCEEDED(m_gpuVertices->Lock(0, 0, &data, 0))) {
            std::memcpy(data, m_vertices.data(), vbytes);
            m_gpuVertices->Unlock();
        }
        if (SUCCEEDED(m_gpuIndices->Lock(0, 0, &data, 0))) {
            std::memcpy(data, m_indices.data(), ibytes);
            m_gpuIndices->Unlock();
        }
        BuildTable();
        m_dirty = false;
        return D3D_OK;
    }

    void ReleaseGpu() {
        if (m_gpuVertices) m_gpuVertices->Release();
        if (m_gpuIndices) m_gpuIndices->Release();
        if (m_gpuDeclaration) m_gpuDeclaration->Release();
    }

    IDirect3DDevice9* m_device;
    DWORD m_options;
    Declaration m_declaration;   // with the end marker
    UINT m_stride = 0;
    DWORD m_fvf = 0;
    std::vector<std::uint8_t> m_vertices;
    std::vector<std::uint32_t> m_indices;
    std::vector<DWORD> m_attributes;   // per face
    std::vector<D3DXATTRIBUTERANGE> m_table;
    bool m_dirty = true;
    IDirect3DVertexBuffer9* m_gpuVertices = nullptr;
    IDirect3DIndexBuffer9* m_gpuIndices = nullptr;
    IDirect3DVertexDeclaration9* m_gpuDeclaration = nullptr;
    UINT m_gpuVertexBytes = 0, m_gpuIndexBytes = 0;
};

// ---- meshes from X files ----------------------------------------------------------------------------

ID3DXBuffer* MaterialBuffer(const std::vector<XMaterial>& list) {
    const std::size_t n = list.size();
    std::size_t bytes = sizeof(D3DXMATERIAL) * n;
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
    std::vector<std::uint32_t> corner;                            // vertex of each face corner
    std::vector<std::pair<std::uint32_t, std::uint32_t>> vertex;  // position and normal of each vertex
};

MeshVertices SplitByNormal(const XMesh& m) {
    MeshVertices out;
    const auto positions = static_cast<std::uint32_t>(m.positions.size());
    constexpr std::uint32_t kNone = ~0u;
    for (std::uint32_t p = 0; p < positions; ++p) out.vertex.emplace_back(p, kNone);
    if (m.normals.empty()) {
        out.corner = m.faceIndices;
        return out;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> extra;
    out.corner.resize(m.faceIndices.size());
    for (std::size_t c = 0; c < m.faceIndices.size(); ++c) {
        const std::uint32_t p = m.faceIndices[c], n = m.normalIndices[c];
        if (out.vertex[p].second == kNone) out.vertex[p].second = n;
        if (out.vertex[p].second == n) {
            out.corner[c] = p;
            continue;
        }
        const auto [at, added] = extra.try_emplace({p, n}, static_cast<std::uint32_t>(out.vertex.size()));
        if (added) out.vertex.emplace_back(p, n);
        out.corner[c] = at->second;
    }
    return out;
}

// Normals go through the inverse transpose of the frame's turn and scale (row vectors).
std::array<float, 9> NormalMatrix(const std::array<float, 16>& t) {
    const float a = t[0], b = t[1], c = t[2], d = t[4], e = t[5], f = t[6], g = t[8], h = t[9], i = t[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(std::fabs(det) > 1e-12f)) return {a, b, c, d, e, f, g, h, i};
    const float s = 1.0f / det;
    // The cofactor matrix over the determinant: the transpose of the inverse.
    return {(e * i - f * h) * s, (f * g - d * i) * s, (d * h - e * g) * s,
            (c * h - b * i) * s, (a * i - c * g) * s, (b * g - a * h) * s,
            (b * f - c * e) * s, (c * d - a * f) * s, (a * e - b * d) * s};
}

// All meshes of the file in one, placed by their frames, one subset per material in the file's order. A
// mesh without a material list draws with a default white material.
Mesh* BuildMesh(const std::vector<XMesh>& meshes, IDirect3DDevice9* device, DWORD options,
                std::vector<XMaterial>* materials) {
    std::vector<MeshVertices> split;
    bool normals = true, colors = false, texCoords = false;
    std::size_t vertices = 0, faces = 0;
    for (const XMesh& m : meshes) {
        split.push_back(SplitByNormal(m));
        if (m.FaceCount() == 0) continue;
        normals &= !m.normals.empty();
        colors |= !m.colors.empty();
        texCoords |= !m.texCoords.empty();
        vertices += split.back().vertex.size();
        faces += m.faceIndices.size() - 2 * m.FaceCount();   // a fan of n - 2 triangles per face
    }
    if (vertices == 0 || faces == 0 || vertices > 0xFFFFFFFFu || faces > 0x55555555u) return nullptr;
    const DWORD fvf = D3DFVF_XYZ | (normals ? D3DFVF_NORMAL : 0) | (colors ? D3DFVF_DIFFUSE : 0) |
                      (texCoords ? D3DFVF_TEX1 : 0);
    auto* mesh = new Mesh(device, options, DeclarationFromFvf(fvf), static_cast<DWORD>(vertices), static_cast<DWORD>(faces));
    const UINT stride = mesh->GetNumBytesPerVertex();
    std::uint8_t* v = mesh->Vertices().data();
    std::uint32_t* index = mesh->Indices().data();
    DWORD* attribute = mesh->Attributes().data();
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
            for (int c = 0; c < 3; ++c) *f++ = x[0] * t[c] + x[1] * t[4 + c] + x[2] * t[8 + c] + t[12 + c];
            if (normals) {
                const std::array<float, 3> zero{0, 0, 0};
                const auto& y = n < m.normals.size() ? m.normals[n] : zero;
                Vec3 w{y[0] * nt[0] + y[1] * nt[3] + y[2] * nt[6], y[0] * nt[1] + y[1] * nt[4] + y[2] * nt[7],
                       y[0] * nt[2] + y[1] * nt[5] + y[2] * nt[8]};
                if (Dot(w, w) > 0.0f) w = Normalized(w);
                *f++ = w.x, *f++ = w.y, *f++ = w.z;
            }
            if (colors) {
                const std::array<float, 4> white{1, 1, 1, 1};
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
            if (defaultMaterial == ~0u) defaultMaterial = static_cast<DWORD>(materials->size()), materials->emplace_back();
            first = defaultMaterial;
        }
        materials->insert(materials->end(), m.materials.begin(), m.materials.end());
        const std::vector<std::uint32_t>& corner = split[k].corner;
        for (std::size_t f = 0; f < m.FaceCount(); ++f) {
            const DWORD material = first + (m.faceMaterials.empty() ? 0 : m.faceMaterials[f]);
            for (std::uint32_t c = m.faceStart[f] + 1; c + 1 < m.faceStart[f + 1]; ++c) {
                index[0] = base + corner[m.faceStart[f]], index[1] = base + corner[c], index[2] = base + corner[c + 1];
                index += 3;
                *attribute++ = material;
            }
        }
        base += static_cast<std::uint32_t>(split[k].vertex.size());
    }
    return mesh;
}

}  // namespace

}  // namespace platform::gfx

using platform::gfx::Mesh;

HRESULT D3DXLoadMeshFromXInMemory(const void* memory, DWORD sizeOfMemory, DWORD options, IDirect3DDevice9* device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh) {
    if (adjacency) *adjacency = nullptr;
    if (materials) *materials = nullptr;
    if (effectInstances) *effectInstances = nullptr;
    if (numMaterials) *numMaterials = 0;
    if (!memory || !device || !mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    std::vector<platform::gfx::XMesh> read;
    if (!platform::gfx::ReadXFile(memory, sizeOfMemory, &read)) return D3DXERR_INVALIDDATA;
    std::vector<platform::gfx::XMaterial> list;
    Mesh* m = platform::gfx::BuildMesh(read, device, options, &list);
    if (!m) return D3DXERR_INVALIDDATA;
    if (materials && !(*materials = platform::gfx::MaterialBuffer(list))) {
        m->Release();
        return E_OUTOFMEMORY;
    }
    if (numMaterials) *numMaterials = static_cast<DWORD>(list.size());
    if (adjacency) {
        std::vector<DWORD> adj(static_cast<std::size_t>(m->GetNumFaces()) * 3);
        m->GenerateAdjacency(0.0f, adj.data());
        *adjacency = platform::gfx::NewBuffer(adj.data(), adj.size() * sizeof(DWORD));
    }
    *mesh = m;
    return D3D_OK;
}

HRESULT D3DXLoadMeshFromXResource(HMODULE module, LPCSTR name, LPCSTR type, DWORD options, IDirect3DDevice9* device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, LPD3DXBUFFER* effectInstances,
                                  DWORD* numMaterials, LPD3DXMESH* mesh) {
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

HRESULT D3DXComputeTangent(ID3DXMesh* mesh, DWORD texStage, DWORD tangentIndex, DWORD binormIndex, DWORD,
                           const DWORD*) {
    using namespace platform::gfx;
    if (!mesh || texStage > 7) return D3DERR_INVALIDCALL;
    auto* m = static_cast<Mesh*>(mesh);
    const Declaration& d = m->Decl();
    const D3DVERTEXELEMENT9* position = FindElement(d, D3DDECLUSAGE_POSITION, 0);
    const D3DVERTEXELEMENT9* normal = FindElement(d, D3DDECLUSAGE_NORMAL, 0);
    const D3DVERTEXELEMENT9* tex = FindElement(d, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(texStage));
    const D3DVERTEXELEMENT9* tangent =
        tangentIndex == D3DX_DEFAULT ? nullptr : FindElement(d, D3DDECLUSAGE_TANGENT, static_cast<BYTE>(tangentIndex));
    const D3DVERTEXELEMENT9* binormal =
        binormIndex == D3DX_DEFAULT ? nullptr : FindElement(d, D3DDECLUSAGE_BINORMAL, static_cast<BYTE>(binormIndex));
    if (!position || !tex || (!tangent && !binormal)) return D3DERR_INVALIDCALL;
    if ((tangent && !IsFloat(tangent->Type)) || (binormal && !IsFloat(binormal->Type))) return D3DERR_INVALIDCALL;

    const UINT stride = mesh->GetNumBytesPerVertex();
    const DWORD n = mesh->GetNumVertices();
    std::vector<std::uint8_t>& v = m->Vertices();
    auto vec = [&](DWORD i, const D3DVERTEXELEMENT9* e) {
        float f[4];
        ReadElement(&v[static_cast<std::size_t>(i) * stride + e->Offset], e->Type, f);
        return Vec3{f[0], f[1], f[2]};
    };
    std::vector<Vec3> t(n), b(n);
    const std::vector<std::uint32_t>& idx = m->Indices();
    for (std::size_t f = 0; f + 2 < idx.size(); f += 3) {
        const std::uint32_t i0 = idx[f], i1 = idx[f + 1], i2 = idx[f + 2];
        const Vec3 p0 = vec(i0, position), e1 = vec(i1, position) - p0, e2 = vec(i2, position) - p0;
        const Vec3 w0 = vec(i0, tex), w1 = vec(i1, tex), w2 = vec(i2, tex);
        const float du1 = w1.x - w0.x, dv1 = w1.y - w0.y, du2 = w2.x - w0.x, dv2 = w2.y - w0.y;
        const float r = du1 * dv2 - du2 * dv1;
        if (std::fabs(r) < 1e-20f) continue;
        const Vec3 ft = (e1 * dv2 - e2 * dv1) * (1.0f / r), fb = (e2 * du1 - e1 * du2) * (1.0f / r);
        for (std::uint32_t i : {i0, i1, i2}) t[i] = t[i] + ft, b[i] = b[i] + fb;
    }
    for (DWORD i = 0; i < n; ++i) {
        Vec3 tt = t[i], bb = b[i];
        if (normal) {
            const Vec3 nn = Normalized(vec(i, normal));
            tt = tt - nn * Dot(nn, tt);
            bb = bb - nn * Dot(nn, bb);
            if (Dot(tt, tt) < 1e-20f) {   // no texture gradient here: any direction along the surface
                tt = Cross(std::fabs(nn.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0}, nn);
            }
            if (Dot(bb, bb) < 1e-20f) bb = Cross(nn, tt);
        }
        tt = Normalized(tt);
        bb = Normalized(bb);
        const float ft[4] = {tt.x, tt.y, tt.z, 0.0f}, fb[4] = {bb.x, bb.y, bb.z, 0.0f};
        if (tangent) WriteElement(&v[static_cast<std::size_t>(i) * stride + tangent->Offset], tangent->Type, ft);
        if (binormal) WriteElement(&v[static_cast<std::size_t>(i) * stride + binormal->Offset], binormal->Type, fb);
    }
    m->Changed();
    return D3D_OK;
}

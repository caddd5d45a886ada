// The mesh object: vertices, 32-bit indices and face attributes in memory, mirrored into device buffers
// when it is next drawn after a change; cloning, attribute table, adjacency and optimisation. Meshes are
// read from X files in MeshFromX.cpp; tangent frames are made in MeshTangents.cpp.
#include "platform/gfx/Mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include "platform/gfx/DeviceLink.h"
#include "platform/gfx/VertexBuffer.h"
#include "platform/gfx/VertexElements.h"

namespace platform::gfx {

namespace {

// Raised in the constructor and lowered in the destructor; atomic, so the count holds when those
// run on different threads.
std::atomic<std::size_t> g_liveMeshes{0};

// The three vectors are the mesh's real contents, and the device buffers and m_table are derived
// from them. Code that changes a vector must set m_dirty, or DrawSubset goes on drawing the old
// buffers and ranges.
class Mesh final : public ID3DXMesh, RefCounted {
public:
    // D3DXMESH_32BIT is forced on because indices are stored as 32-bit values whatever the caller
    // asked for. The device must not be null. All contents start at zero, which CloneMesh relies
    // on for elements its source lacks.
    Mesh(IDirect3DDevice9* device, DWORD options, Declaration declaration, DWORD vertices, DWORD faces)
        : m_device(device), m_options(options | D3DXMESH_32BIT), m_declaration(std::move(declaration)) {
        ++g_liveMeshes;
        m_device->AddRef();
        // A stride of 0 marks a declaration that cannot be used: the mesh then holds no vertex
        // bytes and reports no vertices. CloneMesh tests for it after construction.
        m_stride = Stride(m_declaration);
        m_fvf = FvfFromDeclaration(m_declaration.data());
        m_vertices.assign(static_cast<std::size_t>(vertices) * m_stride, 0);
        m_indices.assign(static_cast<std::size_t>(faces) * 3, 0);
        m_attributes.assign(faces, 0);
    }

    // The buffers go before the device reference, as that reference may be the last thing keeping
    // their device alive.
    ~Mesh() override {
        ReleaseGpu();
        m_device->Release();
        --g_liveMeshes;
    }

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID iid, void** object) override { return QueryUnknown(this, iid, object); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }

    // ---- ID3DXMesh ----
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        // The caller receives a reference of its own and has to release it.
        m_device->AddRef();
        *device = m_device;
        return D3D_OK;
    }

    HRESULT DrawSubset(DWORD attribId) override {
        // An empty mesh draws nothing and succeeds, which also keeps UpdateGpu from asking for
        // buffers of zero bytes.
        if (m_indices.empty() || m_vertices.empty()) return D3D_OK;
        const HRESULT hr = UpdateGpu();
        if (FAILED(hr)) return hr;
        // m_fvf is 0 when the layout has no FVF code; UpdateGpu has then made the declaration
        // object used instead.
        if (m_fvf) m_device->SetFVF(m_fvf);
        else m_device->SetVertexDeclaration(m_gpuDeclaration);
        m_device->SetStreamSource(0, m_gpuVertices, 0, m_stride);
        m_device->SetIndices(m_gpuIndices);
        HRESULT result = D3D_OK;
        // The loop runs through the whole table because unsorted faces can give one attribute
        // several ranges. A failed range does not stop the others, the last failure is returned,
        // and an attribute without faces counts as success.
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

    // The end marker is copied too, so the caller's array needs room for one entry more than there
    // are elements.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) override {
        if (!declaration) return D3DERR_INVALIDCALL;
        std::copy(m_declaration.begin(), m_declaration.end(), declaration);
        return D3D_OK;
    }

    // Elements are matched by usage and usage index, not by offset, so the new layout may reorder,
    // add or drop them. An added element stays zero. The clone starts dirty and builds its own
    // device buffers when first drawn.
    HRESULT CloneMesh(DWORD options, const D3DVERTEXELEMENT9* declaration, IDirect3DDevice9* device,
                      ID3DXMesh** cloneMesh) override {
        if (!declaration || !device || !cloneMesh) return D3DERR_INVALIDCALL;
        *cloneMesh = nullptr;
        Declaration d;
        for (const D3DVERTEXELEMENT9* e = declaration;; ++e) {
            d.push_back(*e);
            if (e->Stream == 0xFF) break;
            // Only stream 0 is accepted, as the mesh has a single vertex array. The length limit
            // also ends the walk over a declaration that has no end marker.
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
                // Equal types are copied byte for byte and lose nothing; differing types are
                // converted by way of four floats.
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

    // Hands out a pointer straight into m_vertices and ignores the flags. The pointer must not be
    // kept across OptimizeInplace, which can replace the vector; the index and attribute locks
    // work the same way.
    HRESULT LockVertexBuffer(DWORD, LPVOID* data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = m_vertices.data();
        return D3D_OK;
    }
    // A lock made just for reading counts as a change as well, and costs a fresh upload at the
    // next draw.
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
    // Attributes are not uploaded, but the ranges in m_table depend on them and are rebuilt by the
    // same update.
    HRESULT UnlockAttributeBuffer() override { return m_dirty = true, D3D_OK; }

    // Called with a null table it gives just the count, so the caller can size the array for a
    // second call. *size is written and never read, so the array must hold every range. The table
    // is rebuilt here so that it also reflects changes not yet drawn.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
        if (!size) return D3DERR_INVALIDCALL;
        BuildTable();
        if (table) std::copy(m_table.begin(), m_table.end(), table);
        *size = static_cast<DWORD>(m_table.size());
        return D3D_OK;
    }

    // Two faces are neighbours when they share an edge by position, even if each has its own
    // copies of the vertices. Entry f * 3 + k belongs to the edge from corner k to the next. With
    // faces (0,1,2) and (2,1,3) at distinct positions, the shared edge gives adjacency[1] = 1 and
    // adjacency[3] = 0.
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override {
        if (!adjacency) return D3DERR_INVALIDCALL;
        const std::vector<std::uint32_t> rep = PointReps(epsilon);
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<DWORD>> edges;   // by vertex pair
        const DWORD faces = GetNumFaces();
        auto key = [&](DWORD f, int k) {
            // Putting the smaller representative first gives an edge one key in both directions,
            // since neighbouring faces usually run along it in opposite ways.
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
                // Faces were added in rising order, so the lowest other face wins: if faces 0, 1
                // and 2 share an edge, 0 gets 1 while 1 and 2 both get 0.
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
        // The work is done on local copies, and m_vertices, m_indices and m_attributes are
        // replaced after the last failing return. Throughout, order maps new face to old, while
        // remap and newFace map old to new; mixing the directions would scramble the results.
        if (vertexRemap) *vertexRemap = nullptr;
        const DWORD faces = GetNumFaces(), vertices = GetNumVertices();
        const bool cache = flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER);
        // Cache ordering works within runs of equal attributes, so it implies the sort; without
        // the sort one attribute could be split over many short runs.
        const bool sort = cache || (flags & D3DXMESHOPT_ATTRSORT);
        const bool compact = (cache || (flags & D3DXMESHOPT_COMPACT)) && !(flags & D3DXMESHOPT_IGNOREVERTS);

        // Faces: sorted by attribute (stable), then each attribute's run ordered for the vertex cache.
        std::vector<DWORD> order(faces);
        std::iota(order.begin(), order.end(), 0u);
        // Attributes {1,0,1,0} give order {1,3,0,2}: old faces 1 and 3 come first, and faces of
        // equal attribute keep their sequence.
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
                // Identical triangles share one list, and taking a face off it at each match hands
                // out each old number once. The lists read order before this run's part of it is
                // overwritten below.
                for (DWORD f = start; f < end; ++f)
                    byCorners[{indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]}].push_back(order[f]);
                std::vector<DWORD> runOrder;
                for (std::size_t t = 0; t < optimized.size(); t += 3) {
                    auto& list = byCorners[{optimized[t], optimized[t + 1], optimized[t + 2]}];
                    if (list.empty()) return D3DERR_INVALIDCALL;   // cannot happen: a triangle is only moved
                    runOrder.push_back(list.back());
                    list.pop_back();
                }
                // Indices and order must move together so that order still names each triangle's
                // old face. The attributes need no move, being equal throughout the run.
                std::copy(optimized.begin(), optimized.end(), indices.begin() + start * 3);
                std::copy(runOrder.begin(), runOrder.end(), order.begin() + start);
                start = end;
            }
        }

        // Vertices: in first-use order, unreferenced ones dropped.
        std::vector<std::uint32_t> remap(vertices);   // old → new
        std::size_t kept = vertices;
        // A mesh without indices keeps its vertices, since dropping the unreferenced ones would
        // leave none.
        if (compact && !indices.empty()) {
            // Vertices that no index uses get ~0u. With 4 vertices and indices {2,0,3}, remap
            // becomes {1,~0u,0,2} and kept is 3.
            kept = meshopt_optimizeVertexFetchRemap(remap.data(), indices.data(), indices.size(), vertices);
            std::vector<std::uint8_t> moved(kept * m_stride);
            for (DWORD v = 0; v < vertices; ++v)
                if (remap[v] != ~0u)
                    std::memcpy(&moved[static_cast<std::size_t>(remap[v]) * m_stride],
                                &m_vertices[static_cast<std::size_t>(v) * m_stride], m_stride);
            // No ~0u can come up here, because each vertex named by an index was given a new
            // place.
            for (std::uint32_t& i : indices) i = remap[i];
            m_vertices = std::move(moved);
        } else {
            std::iota(remap.begin(), remap.end(), 0u);
        }

        std::vector<DWORD> newFace(faces);   // old → new
        // The inverse of order: {1,3,0,2} gives {2,0,3,1}.
        for (DWORD f = 0; f < faces; ++f) newFace[order[f]] = f;
        if (adjacencyOut) {
            if (adjacencyIn) {
                // Filled apart and copied afterwards, so the caller may pass the same array as
                // input and output.
                std::vector<DWORD> out(static_cast<std::size_t>(faces) * 3);
                for (DWORD f = 0; f < faces; ++f)
                    for (int k = 0; k < 3; ++k) {
                        // The row is found by the face's old number, and the neighbour stored in
                        // it is also an old number that has to be translated. Values outside the
                        // mesh become UNUSED32.
                        const DWORD a = adjacencyIn[order[f] * 3 + k];
                        out[f * 3 + k] = a == UNUSED32 || a >= faces ? UNUSED32 : newFace[a];
                    }
                std::copy(out.begin(), out.end(), adjacencyOut);
            }
        }
        m_indices = std::move(indices);
        m_attributes = std::move(attributes);
        m_dirty = true;
        // Has to follow the replacement of the members, since GenerateAdjacency reads the indices
        // and vertices from them. An epsilon of 0 joins just those vertices whose positions are
        // equal.
        if (adjacencyOut && !adjacencyIn) GenerateAdjacency(0.0f, adjacencyOut);
        // Entry f is the old number of the face now at f.
        if (faceRemap) std::copy(order.begin(), order.end(), faceRemap);
        if (vertexRemap) {
            // The buffer also runs from new to old, with one entry per kept vertex: the remap
            // {1,~0u,0,2} yields {2,0,3}.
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
        // Without a position element nothing can be compared, and each vertex stands for itself.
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
        // With the vertices ordered by x, the backward scan below can stop at the first one more
        // than epsilon away in x, which spares comparing each pair.
        std::sort(byX.begin(), byX.end(), [&](std::uint32_t a, std::uint32_t b) { return pos[a].x < pos[b].x; });
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = byX[i];
            for (std::size_t j = i; j-- > 0;) {
                const std::uint32_t u = byX[j];
                if (pos[v].x - pos[u].x > epsilon) break;
                // Only a vertex that represents itself can be joined, so rep leads to the final
                // vertex in one step and closeness does not chain. With epsilon 1 and x at 0, 0.8
                // and 1.6, the second joins the first, while the third stays alone because it is
                // too far from the first.
                if (rep[u] == u && std::fabs(pos[v].y - pos[u].y) <= epsilon && std::fabs(pos[v].z - pos[u].z) <= epsilon) {
                    rep[v] = u;
                    break;
                }
            }
        }
        return rep;
    }

    DWORD GetNumVerticesConst() const { return m_stride ? static_cast<DWORD>(m_vertices.size() / m_stride) : 0; }

    // Makes one range per unbroken run of equal attributes, so attributes {0,1,0} give three
    // ranges and sorted faces give one per attribute.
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
            // The vertex count spans lowest to highest index, used or not: a run with indices
            // {2,5,3,5,3,9} starts at vertex 2 and counts 8.
            m_table.push_back({m_attributes[start], start, end - start, lo, hi - lo + 1});
            start = end;
        }
    }

    // Called before each draw and returns at once if nothing changed. A failure to create
    // something returns with m_dirty still set, so the next draw tries again.
    HRESULT UpdateGpu() {
        if (!m_dirty && m_gpuVertices) return D3D_OK;
        const auto vbytes = static_cast<UINT>(m_vertices.size()), ibytes = static_cast<UINT>(m_indices.size() * 4);
        // A buffer is reused while its byte size stays the same. Otherwise it is released and its
        // pointer cleared first, so a failed creation leaves no pointer to a released buffer.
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
        // Made once and kept, because m_declaration does not change after construction.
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
        // DrawSubset walks m_table right after this call, so the ranges have to match the indices
        // just uploaded.
        BuildTable();
        m_dirty = false;
        return D3D_OK;
    }

    // Leaves the pointers set, which suits the destructor, its one caller; use elsewhere would
    // have to clear them.
    void ReleaseGpu() {
        if (m_gpuVertices) m_gpuVertices->Release();
        if (m_gpuIndices) m_gpuIndices->Release();
        if (m_gpuDeclaration) m_gpuDeclaration->Release();
    }

    IDirect3DDevice9* m_device;
    DWORD m_options;
    Declaration m_declaration;   // with the end marker
    UINT m_stride = 0;
    // 0 when the layout has no FVF code.
    DWORD m_fvf = 0;
    std::vector<std::uint8_t> m_vertices;
    std::vector<std::uint32_t> m_indices;
    std::vector<DWORD> m_attributes;   // per face
    // Describes the faces as of the last BuildTable and can lag behind m_attributes until the next
    // one.
    std::vector<D3DXATTRIBUTERANGE> m_table;
    bool m_dirty = true;
    IDirect3DVertexBuffer9* m_gpuVertices = nullptr;
    IDirect3DIndexBuffer9* m_gpuIndices = nullptr;
    IDirect3DVertexDeclaration9* m_gpuDeclaration = nullptr;
    // Sizes the current buffers were created with, compared in UpdateGpu to decide on reuse.
    UINT m_gpuVertexBytes = 0, m_gpuIndexBytes = 0;
};

}  // namespace

// The declaration must include its end marker and the device must not be null, as the constructor
// uses both unchecked.
ID3DXMesh* NewMesh(IDirect3DDevice9* device, DWORD options, Declaration declaration, DWORD vertices, DWORD faces) {
    return new Mesh(device, options, std::move(declaration), vertices, faces);
}

// Counts meshes across all devices, clones included.
std::size_t LiveMeshCount() { return g_liveMeshes.load(); }

}  // namespace platform::gfx

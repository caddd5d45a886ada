// Tangent frames of a mesh's vertices from the gradients of one texture coordinate set, summed over the
// faces that share a vertex and made perpendicular to its normal.
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gfx/Mesh.h"
#include "platform/gfx/VertexElements.h"

// Works in two passes under one vertex lock: the faces add their gradients to sums per vertex,
// then each sum is straightened against the normal, made unit length and written back.
HRESULT D3DXComputeTangent(ID3DXMesh* mesh, DWORD texStage, DWORD tangentIndex, DWORD binormIndex, DWORD,
                           const DWORD*) {
    using namespace platform::gfx;
    if (!mesh || texStage > 7) return D3DERR_INVALIDCALL;
    D3DVERTEXELEMENT9 elements[MAX_FVF_DECL_SIZE];
    if (FAILED(mesh->GetDeclaration(elements))) return D3DERR_INVALIDCALL;
    Declaration d;
    // The end marker, Stream 0xFF, is copied along before the loop stops.
    for (const D3DVERTEXELEMENT9* e = elements;; ++e) {
        d.push_back(*e);
        if (e->Stream == 0xFF) break;
    }
    const D3DVERTEXELEMENT9* position = FindElement(d, D3DDECLUSAGE_POSITION, 0);
    const D3DVERTEXELEMENT9* normal = FindElement(d, D3DDECLUSAGE_NORMAL, 0);
    const D3DVERTEXELEMENT9* tex = FindElement(d, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(texStage));
    const D3DVERTEXELEMENT9* tangent =
        tangentIndex == D3DX_DEFAULT ? nullptr : FindElement(d, D3DDECLUSAGE_TANGENT, static_cast<BYTE>(tangentIndex));
    const D3DVERTEXELEMENT9* binormal =
        binormIndex == D3DX_DEFAULT ? nullptr : FindElement(d, D3DDECLUSAGE_BINORMAL, static_cast<BYTE>(binormIndex));
    // A normal is optional: without one the sums are only made unit length. One target element,
    // tangent or binormal, is enough.
    if (!position || !tex || (!tangent && !binormal)) return D3DERR_INVALIDCALL;
    if ((tangent && !IsFloat(tangent->Type)) || (binormal && !IsFloat(binormal->Type))) return D3DERR_INVALIDCALL;

    const UINT stride = mesh->GetNumBytesPerVertex();
    const DWORD n = mesh->GetNumVertices();
    void* vertexData = nullptr;
    void* indexData = nullptr;
    mesh->LockVertexBuffer(0, &vertexData);
    mesh->LockIndexBuffer(0, &indexData);
    auto* v = static_cast<std::uint8_t*>(vertexData);
    // Reads one element of vertex `i` as a vector; for texture coordinates x and y are u and v.
    auto vec = [&](DWORD i, const D3DVERTEXELEMENT9* e) {
        float f[4];
        ReadElement(&v[static_cast<std::size_t>(i) * stride + e->Offset], e->Type, f);
        return Vec3{f[0], f[1], f[2]};
    };
    std::vector<Vec3> t(n), b(n);
    const auto* idx = static_cast<const std::uint32_t*>(indexData);
    const std::size_t indices = static_cast<std::size_t>(mesh->GetNumFaces()) * 3;
    for (std::size_t f = 0; f + 2 < indices; f += 3) {
        const std::uint32_t i0 = idx[f], i1 = idx[f + 1], i2 = idx[f + 2];
        const Vec3 p0 = vec(i0, position), e1 = vec(i1, position) - p0, e2 = vec(i2, position) - p0;
        const Vec3 w0 = vec(i0, tex), w1 = vec(i1, tex), w2 = vec(i2, tex);
        const float du1 = w1.x - w0.x, dv1 = w1.y - w0.y, du2 = w2.x - w0.x, dv2 = w2.y - w0.y;
        // Twice the signed area of the triangle in texture space; negative where the texture is
        // mirrored. Near zero there is no gradient, and dividing by it would swamp the sums.
        const float r = du1 * dv2 - du2 * dv1;
        if (std::fabs(r) < 1e-20f) continue;
        // Solves the two edges for the directions of growing u and v. Edges (1,0,0) and (0,1,0)
        // with texture steps (2,0) and (0,2) give r = 4, ft = (0.5,0,0) and fb = (0,0.5,0).
        const Vec3 ft = (e1 * dv2 - e2 * dv1) * (1.0f / r), fb = (e2 * du1 - e1 * du2) * (1.0f / r);
        for (std::uint32_t i : {i0, i1, i2}) t[i] = t[i] + ft, b[i] = b[i] + fb;
    }
    mesh->UnlockIndexBuffer();
    for (DWORD i = 0; i < n; ++i) {
        Vec3 tt = t[i], bb = b[i];
        if (normal) {
            const Vec3 nn = Normalized(vec(i, normal));
            // Takes out the part along the normal: with nn = (0,0,1), a sum of (3,0,4) becomes
            // (3,0,0).
            tt = tt - nn * Dot(nn, tt);
            bb = bb - nn * Dot(nn, bb);
            if (Dot(tt, tt) < 1e-20f) {   // no texture gradient here: any direction along the surface
                // Picks an axis well away from the normal, so the cross product cannot vanish. For
                // nn = (0,0,1) it gives (0,-1,0).
                tt = Cross(std::fabs(nn.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0}, nn);
            }
            // Must follow the tangent's repair, since it builds on `tt`.
            if (Dot(bb, bb) < 1e-20f) bb = Cross(nn, tt);
        }
        tt = Normalized(tt);
        bb = Normalized(bb);
        // The fourth component is zero, for elements that have one.
        const float ft[4] = {tt.x, tt.y, tt.z, 0.0f}, fb[4] = {bb.x, bb.y, bb.z, 0.0f};
        if (tangent) WriteElement(&v[static_cast<std::size_t>(i) * stride + tangent->Offset], tangent->Type, ft);
        if (binormal) WriteElement(&v[static_cast<std::size_t>(i) * stride + binormal->Offset], binormal->Type, fb);
    }
    mesh->UnlockVertexBuffer();
    return D3D_OK;
}


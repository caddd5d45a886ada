// The device's resource factories: buffers, textures and vertex declarations, checked before they are made.
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/GlDebug.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

// Makes buffers, textures and vertex declarations and hands each out through a pointer argument.
// The factories share one path: refuse bad arguments, clear the output, build the object on the
// device's m_link, and store it only once it proves usable. A call refused before the clearing
// leaves the caller's pointer as it was, while one that fails later leaves it null.
HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE*) {
    const GlOperation op("CreateVertexBuffer");
    if (!buffer || length == 0) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    auto* b = new VertexBuffer(m_link, length, usage, fvf, pool);
    // A constructor has no result to return, so the object is asked afterwards whether it came out
    // usable; if not, Release gives up the reference made here and the caller sees only the error.
    if (!b->Valid()) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = b;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
    const GlOperation op("CreateIndexBuffer");
    // An index buffer holds 16-bit or 32-bit indices only, so any other format is refused before
    // anything is allocated.
    if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    auto* b = new IndexBuffer(m_link, length, usage, format, pool);
    if (!b->Valid()) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = b;
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE*) {
    const GlOperation op("CreateTexture");
    if (!texture || width == 0 || height == 0 || !FindFormat(format)) return D3DERR_INVALIDCALL;
    // Direct3D 9 allows render targets only in the default pool, so the managed and system memory
    // pools are refused here.
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    auto* t = new Texture(m_link, width, height, levels, usage, format, pool);
    if (!t->Valid()) {
        t->Release();
        return D3DERR_INVALIDCALL;
    }
    *texture = t;
    return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE*) {
    const GlOperation op("CreateCubeTexture");
    if (!texture || edgeLength == 0 || !FindFormat(format)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    auto* t = new CubeTexture(m_link, edgeLength, levels, usage, format, pool);
    if (!t->Valid()) {
        t->Release();
        return D3DERR_INVALIDCALL;
    }
    *texture = t;
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
    if (!elements || !declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> copy;
    // The list has no length of its own and ends at the element whose Stream is 0xFF, which is
    // copied too. The size check bounds the walk when that end never comes: MAXD3DDECLLENGTH
    // elements plus the end pass, one more ordinary element fails.
    for (const D3DVERTEXELEMENT9* e = elements;; ++e) {
        copy.push_back(*e);
        if (e->Stream == 0xFF) break;
        if (copy.size() > MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
    }
    VertexLayout layout;
    if (!LayoutFromDeclaration(copy.data(), &layout)) return D3DERR_INVALIDCALL;
    *declaration = new VertexDeclaration(m_link, std::move(copy), std::move(layout));
    return D3D_OK;
}

}  // namespace platform::gfx

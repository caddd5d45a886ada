// The device's Direct3D state: render, sampler and texture-stage states, transforms, textures, viewport,
// lights, material and the vertex inputs. Setting a state only records it and marks what it feeds; the
// draw path applies it.
#include <algorithm>

#include "platform/gfx/Device.h"
#include "platform/gfx/StateTables.h"
#include "platform/gfx/Texture.h"

namespace platform::gfx {

// ---- state tables -------------------------------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3D_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
    // Setting the same value again leaves the dirty marks alone, so repeated calls cost the next
    // draw nothing.
    if (m_rs[state] == value) return D3D_OK;
    m_rs[state] = value;
    // One state can feed several consumers, so the flags are tested independently. SHADEMODE, for
    // example, is read by both ApplyRaster and UpdateFixedKeys. A state newly read by either needs
    // its table entry to match, or draws would keep using the old value.
    const std::uint8_t uses = RenderStateUses(state);
    if (uses & kFeedsRaster) m_rasterDirty = true;
    if (uses & kFeedsFixedFunction) m_fixedDirty = true;
    if (uses & kFeedsParameters) ++m_paramVersion;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state >= D3D_RENDERSTATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_rs[state];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= D3D_MAX_SAMPLERS || type >= D3D_SAMPLERSTATE_COUNT) return D3DERR_INVALIDCALL;
    if (m_ss[sampler][type] == value) return D3D_OK;
    m_ss[sampler][type] = value;
    // One bit per unit. It stays set until ApplySamplers runs with a texture on that unit, so
    // states set before the texture are not lost.
    m_samplerDirty |= 1u << sampler;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (sampler >= D3D_MAX_SAMPLERS || type >= D3D_SAMPLERSTATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_ss[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3D_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
    if (m_tss[stage][type] == value) return D3D_OK;
    m_tss[stage][type] = value;
    // The pixel and vertex keys are built from stage 0 alone; other stages are stored and can be
    // read back.
    if (stage == 0) m_fixedDirty = true;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3D_TEXTURESTAGESTATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_tss[stage][type];
    return D3D_OK;
}

// Stores the matrix without comparing it, so each call for world, view or projection counts as a
// change. A new view also bumps the parameter version.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: m_world = *matrix; break;
        case D3DTS_VIEW: m_view = *matrix; ++m_paramVersion; break;   // light directions live in view space
        case D3DTS_PROJECTION: m_projection = *matrix; break;
        // Other transforms are kept for GetTransform. They leave the versions alone because
        // PrepareDraw passes only world, view and projection on to the uniforms.
        default: m_otherTransforms[state] = *matrix; return D3D_OK;
    }
    ++m_matrixVersion;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: *matrix = m_world; break;
        case D3DTS_VIEW: *matrix = m_view; break;
        case D3DTS_PROJECTION: *matrix = m_projection; break;
        // A transform that was never set reads back as identity.
        default: {
            auto it = m_otherTransforms.find(state);
            *matrix = it == m_otherTransforms.end() ? IdentityMatrix() : it->second;
        }
    }
    return D3D_OK;
}

// Binds a texture and keeps three things in step: the referenced object, its store for the draw
// path, and the unit's bit in m_boundUnits. PrepareDraw uses the store of each set bit without a
// null check, so a bit may be set only together with a store.
HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3D_MAX_SAMPLERS) return D3DERR_INVALIDCALL;
    if (m_textures[stage] == texture) return D3D_OK;
    TextureStore* store = StoreOf(texture);
    // Refused before any reference changes hands, so the previous binding stays intact.
    if (texture && !store) return D3DERR_INVALIDCALL;
    if (texture) texture->AddRef();
    if (m_textures[stage]) m_textures[stage]->Release();
    // Only the kind matters to the shader key. One flat texture replacing another changes nothing,
    // while flat to cube, or to and from no texture, does.
    const bool kindChanged = !m_stores[stage] || !store || m_stores[stage]->IsCube() != store->IsCube();
    m_textures[stage] = texture;
    m_stores[stage] = store;
    // Stage 3 sets or clears bit 3, value 8.
    if (store) m_boundUnits |= 1u << stage;
    else m_boundUnits &= ~(1u << stage);
    if (stage == 0 && kindChanged) m_fixedDirty = true;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (stage >= D3D_MAX_SAMPLERS || !texture) return D3DERR_INVALIDCALL;
    *texture = m_textures[stage];
    // The caller gets its own reference and has to release it.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& d = m_target->Desc();
    // The viewport must lie inside render target 0. On a target 800 wide, X 400 with width 500
    // ends at 900 and is refused, leaving the old viewport. No dirty mark is needed, since
    // PrepareDraw passes the viewport on with each draw.
    if (viewport->X + viewport->Width > d.Width || viewport->Y + viewport->Height > d.Height) return D3DERR_INVALIDCALL;
    m_viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    // Empty rectangles are accepted, inverted or negative ones are not. The size of the target is
    // not checked.
    if (!rect || rect->left < 0 || rect->top < 0 || rect->right < rect->left || rect->bottom < rect->top)
        return D3DERR_INVALIDCALL;
    m_scissor = *rect;
    // The rectangle is no render state, but ApplyRaster is what hands it to GL.
    m_rasterDirty = true;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = m_scissor;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light) return D3DERR_INVALIDCALL;
    // Creates the entry on first use. For a light that exists, only its description is replaced;
    // whether it is enabled stays as it was.
    m_lights[index].light = *light;
    ++m_paramVersion;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    auto it = m_lights.find(index);
    if (!light || it == m_lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

// Works for unknown indices too: even disabling one creates its entry, after which GetLight and
// GetLightEnable succeed for it.
HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    auto it = m_lights.find(index);
    if (it == m_lights.end()) {
        // Enabling a light never set gives the default: white, directional, along +z.
        DeviceLight l{};
        l.light.Type = D3DLIGHT_DIRECTIONAL;
        l.light.Diffuse = {1, 1, 1, 0};
        l.light.Direction = {0, 0, 1};
        it = m_lights.emplace(index, l).first;
    }
    it->second.enabled = enable != FALSE;
    // The enabled flag is part of what the uniforms are built from, so toggling a light counts as
    // a parameter change just like editing it.
    ++m_paramVersion;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = m_lights.find(index);
    if (!enable || it == m_lights.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    m_material = *material;
    ++m_paramVersion;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = m_material;
    return D3D_OK;
}

// ---- geometry -----------------------------------------------------------------------------------

HRESULT Device::SetFVF(DWORD fvf) {
    // CurrentLayout prefers a declaration over the FVF, so it has to go before the FVF's layout
    // can take effect.
    if (m_declaration) {
        m_declaration->Release();
        m_declaration = nullptr;
    } else if (fvf == m_fvf) {
        return D3D_OK;
    }
    m_fvf = fvf;
    m_fvfLayout = LayoutFromFvf(fvf);
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = m_fvf;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    auto* d = static_cast<VertexDeclaration*>(declaration);
    if (d == m_declaration) return D3D_OK;
    // The device holds its own reference, which also keeps the layout returned by CurrentLayout
    // alive during a draw.
    if (d) d->AddRef();
    if (m_declaration) m_declaration->Release();
    m_declaration = d;
    if (d) {
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
        UINT count = 0;
        // The first call, with no array, only asks for the element count; the second fills the
        // array once the count is known to fit.
        d->GetDeclaration(nullptr, &count);
        if (count <= MAXD3DDECLLENGTH + 1) {
            d->GetDeclaration(elements, &count);
            m_fvf = FvfFromDeclaration(elements);   // an FVF-shaped declaration reads back as its FVF
        } else {
            m_fvf = 0;
        }
    }
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = m_declaration;
    if (m_declaration) m_declaration->AddRef();
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    // Only stream 0 exists. Clearing another stream succeeds and does nothing, so code that resets
    // all its streams still works.
    if (stream != 0) return buffer ? D3DERR_INVALIDCALL : D3D_OK;
    auto* b = static_cast<VertexBuffer*>(buffer);
    // The new reference is taken before the old one is dropped. With the same buffer passed again,
    // releasing first could destroy it while it is being set.
    if (b) b->AddRef();
    if (m_stream) m_stream->Release();
    m_stream = b;
    m_streamOffset = offset;
    m_streamStride = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indices) {
    auto* b = static_cast<IndexBuffer*>(indices);
    // Same order as for the stream, for the same reason. Null is allowed and makes
    // DrawIndexedPrimitive fail until indices are set again.
    if (b) b->AddRef();
    if (m_indices) m_indices->Release();
    m_indices = b;
    return D3D_OK;
}

// Never returns null. The result points into the declaration or the device itself, so it holds
// only until the vertex format is next changed.
const VertexLayout* Device::CurrentLayout() {
    return m_declaration ? &m_declaration->Layout() : &m_fvfLayout;
}

}  // namespace platform::gfx

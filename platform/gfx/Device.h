// IDirect3DDevice9 on the process's GL 4.5 core context.
//
// The device keeps Direct3D's state tables (render, sampler, texture-stage states, transforms, lights,
// material) and applies them to GL only when it draws, through GlState, which skips what GL already holds.
// It draws into a back-buffer framebuffer of the presentation size (colour + D24S8); render-target
// textures share that depth-stencil buffer. Present blits the back buffer to the window and swaps.
#pragma once
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/DeviceLink.h"
#include "platform/gfx/DrawThrottle.h"
#include "platform/gfx/FixedUniforms.h"
#include "platform/gfx/FlatOrder.h"
#include "platform/gfx/VertexBuffer.h"

struct SDL_Window;

namespace platform::gfx {

class GlContext;
class Surface;
class TextureStore;

// A program that replaces the fixed-function stages while it is set (an effect pass).
class ShaderPass {
public:
    virtual ~ShaderPass() = default;
    // The program to draw with. `fixedVertexKey` (with kVsAllOutputs) is the fixed-function vertex stage
    // in force, for passes without a vertex function to link with FixedVertexSource(). 0 skips the draw.
    virtual GLuint Program(std::uint64_t fixedVertexKey, const VertexLayout& layout) = 0;
    // Called with the program bound, right before each draw: the pass sets its own uniforms here.
    virtual void BeforeDraw(GLuint program) = 0;
};

// Where Present puts a back buffer in a window's client area (pixels, from the top left): stretched over
// all of it, or in full screen as large as fits with the back buffer's aspect, centred.
struct PresentArea {
    int x, y, width, height;
};
PresentArea PresentAreaFor(UINT backWidth, UINT backHeight, int clientWidth, int clientHeight, bool keepAspect);

// In the page: shows the last presented frame again (with the dialogs over it, drawn anew), for the times
// the dialogs change while no frame comes. False before any frame.
bool PresentLastFrameAgain();

class Device final : public IDirect3DDevice9, RefCounted {
public:
    // Makes the device for `window` (null: no window, nothing is shown). Null if GL cannot be had.
    static Device* Create(IDirect3D9* d3d, HWND window, const D3DPRESENT_PARAMETERS& parameters);
    ~Device();

    // ---- for the rest of the platform layer (effects, meshes, read-back) ----
    void SetShaderPass(ShaderPass* pass) { m_pass = pass; }
    ShaderPass* GetShaderPass() const { return m_pass; }
    GLuint BackBufferFramebuffer() const { return m_backFbo; }
    UINT BackBufferWidth() const { return m_width; }
    UINT BackBufferHeight() const { return m_height; }
    std::uint64_t PresentCount() const { return m_presents; }
    // Makes the device's GL state current before code outside the device calls GL itself, and
    // forgets the state cache afterwards if that code changed GL state behind it.
    void MakeCurrent();
    void InvalidateGlState();
    // A target's framebuffers go (its storage is let go, or it is destroyed): so does a kept pair with it.
    void ForgetPairWith(Surface* surface);

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID iid, void** object) override { return QueryUnknown(this, iid, object); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }

    // ---- IDirect3DDevice9 ----
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const RGNDATA* dirty) override;
    // Present's part on a window: the back buffer into the window's client area, then the swap.
    void ShowBackBuffer();
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;

private:
    Device(IDirect3D9* d3d, HWND window, SDL_Window* sdl, const D3DPRESENT_PARAMETERS& parameters);
    bool CreateBackBuffer();
    void SetDefaults();
    void HoldTarget(Surface*& slot, Surface* surface);
    // Points m_targetFbo at target 0 alone, or at targets 0 and 1 together while target 1 is set.
    void BindTargets();
    // Points m_targetFbo at target 0's own framebuffer, with the pair's second no longer left out.
    void BindTargetAlone();
    bool PrepareDraw(const VertexLayout& layout, IndexBuffer* indices);
    void ApplyRaster();
    void ApplySamplers();
    void UpdateFixedKeys(const VertexLayout& layout);
    const VertexLayout* CurrentLayout();
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT startVertex, IndexBuffer* indices,
                 INT baseVertex, UINT startIndex);
    // Where the context takes flat colours from the last vertex: draws the prepared flat draw's triangles
    // with Direct3D's flat-colour vertex last (FlatOrder) and says true, unless the order cannot matter.
    bool DrawInFlatOrder(D3DPRIMITIVETYPE type, UINT primitiveCount, const DrawSequence& sequence,
                         const std::uint8_t* vertices, std::size_t bytes, UINT stride, const VertexLayout& layout);

    GlContext* m_context;
    DeviceLinkPtr m_link;
    IDirect3D9* m_d3d;
    HWND m_window;
    SDL_Window* m_sdl;
    std::shared_ptr<bool> m_windowAlive;
    D3DPRESENT_PARAMETERS m_parameters;
    UINT m_width, m_height;
    bool m_inScene = false;
    std::uint64_t m_presents = 0;

    GLuint m_backFbo = 0, m_backColor = 0, m_depth = 0;
    Surface* m_backBuffer = nullptr;
    Surface* m_target = nullptr;     // render target 0, holds a reference
    GLuint m_targetFbo = 0;
    Surface* m_target1 = nullptr;    // render target 1, holds a reference; null: target 0 alone
    // The last two targets drawn together, with the depth buffer, kept for the next time: setting target
    // 0 to the pair's first alone binds the pair with its second left out of the drawing by a colour
    // mask, where the context masks buffers one by one, so that setting target 1 again (or unsetting it)
    // changes no framebuffer, which llvmpipe would take for the end of a batch.
    struct TargetPair {
        GLuint fbo = 0;
        Surface* first = nullptr;   // not held: a surface's framebuffers going forget the pair first
        Surface* second = nullptr;
        GLuint depth = 0;
    };
    TargetPair m_pair;
    bool m_secondMasked = false;     // m_pair.fbo is bound for target 0 alone
    D3DVIEWPORT9 m_viewport{};
    RECT m_scissor{};                // the whole of target 0 until set

    DWORD m_rs[D3D_RENDERSTATE_COUNT];
    DWORD m_ss[D3D_MAX_SAMPLERS][D3D_SAMPLERSTATE_COUNT];
    DWORD m_tss[D3D_MAX_TEXTURE_STAGES][D3D_TEXTURESTAGESTATE_COUNT];
    D3DMATRIX m_world, m_view, m_projection;
    std::map<DWORD, D3DMATRIX> m_otherTransforms;
    std::map<DWORD, DeviceLight> m_lights;
    D3DMATERIAL9 m_material{};
    std::array<IDirect3DBaseTexture9*, D3D_MAX_SAMPLERS> m_textures{};
    std::array<TextureStore*, D3D_MAX_SAMPLERS> m_stores{};
    std::uint32_t m_boundUnits = 0;   // bit per unit with a texture

    VertexBuffer* m_stream = nullptr;
    UINT m_streamOffset = 0, m_streamStride = 0;
    IndexBuffer* m_indices = nullptr;
    DWORD m_fvf = 0;
    VertexLayout m_fvfLayout;
    VertexDeclaration* m_declaration = nullptr;
    GLuint m_upBuffer = 0;
    GLsizeiptr m_upSize = 0;
    GLuint m_flatIndices = 0;           // DrawInFlatOrder's index list, and its CPU side
    std::vector<GLuint> m_flatOrder;

    DrawThrottle m_throttle;

    // What has changed since the last draw.
    bool m_rasterDirty = true;
    bool m_fixedDirty = true;
    std::uint32_t m_samplerDirty = 0xFFFF;
    std::uint64_t m_matrixVersion = 1, m_paramVersion = 1;
    std::uint64_t m_vsKey = 0, m_psKey = 0, m_layoutKey = 0;

    FixedUniforms m_uniforms;
    ShaderPass* m_pass = nullptr;
};

}  // namespace platform::gfx

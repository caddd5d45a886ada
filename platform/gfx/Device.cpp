// The device's life: creation on the context, the back buffer and its presentation, the frame calls and
// the render target. States, drawing and resource creation are in DeviceStates.cpp, DeviceDraw.cpp and
// DeviceResources.cpp.
#include "platform/gfx/Device.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include <algorithm>

#include "platform/gfx/D3DToGl.h"
#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/GlCompat.h"
#include "platform/gfx/GlDebug.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/StateTables.h"
#include "platform/gfx/Texture.h"
#include "platform/win/Dialog.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::gfx {

#ifdef __EMSCRIPTEN__
namespace {
Device* g_shownDevice = nullptr;   // the device whose back buffer the page's canvas shows last
}
#endif

Device* Device::Create(IDirect3D9* d3d, HWND window, const D3DPRESENT_PARAMETERS& parameters) {
    const GlOperation op("CreateDevice");
    GlContext* c = GlContext::Get();
    if (!c) return nullptr;
    SDL_Window* sdl = platform::win::SdlWindowOf(window);
    if (!c->MakeCurrent(sdl)) return nullptr;
    auto* device = new Device(d3d, window, sdl, parameters);
    if (!device->CreateBackBuffer()) {
        device->Release();
        return nullptr;
    }
    return device;
}

Device::Device(IDirect3D9* d3d, HWND window, SDL_Window* sdl, const D3DPRESENT_PARAMETERS& parameters)
    : m_context(GlContext::Get()),
      m_link(std::make_shared<DeviceLink>()),
      m_d3d(d3d),
      m_window(window),
      m_sdl(sdl),
      m_windowAlive(std::make_shared<bool>(true)),
      m_parameters(parameters),
      m_width(parameters.BackBufferWidth),
      m_height(parameters.BackBufferHeight) {
    m_link->device = this;
    if (m_d3d) m_d3d->AddRef();
    if (m_sdl && (m_width == 0 || m_height == 0)) {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(m_sdl, &w, &h);
        if (m_width == 0) m_width = static_cast<UINT>(std::max(w, 1));
        if (m_height == 0) m_height = static_cast<UINT>(std::max(h, 1));
    }
    if (m_window) {
        // The window may go before the device: then the device stops presenting to it.
        std::function<void()> previous = m_window->onDestroy;
        m_window->onDestroy = [alive = m_windowAlive, previous, sdl = m_sdl] {
            if (*alive && GlContext::Get()->CurrentWindow() == sdl) GlContext::Get()->MakeCurrent(nullptr);
            *alive = false;
            if (previous) previous();
        };
#ifdef __EMSCRIPTEN__
        // The page's one canvas is the mode's size in CSS pixels, whatever size the window was made with (a
        // full-screen window takes the screen's) or the canvas had before (the setup dialog's fills the
        // viewport, and SDL keeps a CSS size it finds).
        if (m_sdl && !platform::win::IsHeadless())
            emscripten_set_element_css_size("#canvas", static_cast<double>(m_width), static_cast<double>(m_height));
#endif
        if (!parameters.Windowed && m_sdl && !platform::win::IsHeadless()) {
#ifdef __EMSCRIPTEN__
            // The page asks the browser to show its canvas on the whole screen; the canvas keeps its size.
            platform::win::RequestPageFullscreen(true);
#else
            SDL_SetWindowFullscreen(m_sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
#endif
        }
    }
    SetDefaults();
}

Device::~Device() {
#ifdef __EMSCRIPTEN__
    if (g_shownDevice == this) g_shownDevice = nullptr;
#endif
    const GlOperation op("Release");
    m_link->device = nullptr;
    for (auto& t : m_textures)
        if (t) t->Release();
    HoldTarget(m_target, nullptr);
    HoldTarget(m_target1, nullptr);
    if (m_pair.fbo) DeleteGl([fbo = m_pair.fbo] {
        glDeleteFramebuffers(1, &fbo);
        GlContext::Get()->FramebufferDeleted(fbo);
    });
    if (m_stream) m_stream->Release();
    if (m_indices) m_indices->Release();
    if (m_declaration) m_declaration->Release();
    delete m_backBuffer;
    m_context->StorageFreed(std::size_t(m_width) * m_height * (m_depth ? 8 : 4));
    DeleteGl([fbo = m_backFbo, color = m_backColor, depth = m_depth, up = m_upBuffer, flat = m_flatIndices] {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
        glDeleteBuffers(1, &up);
        GlContext::Get()->BufferDeleted(up);
        if (flat) {
            glDeleteBuffers(1, &flat);
            GlContext::Get()->BufferDeleted(flat);
        }
        GlContext::Get()->State().Invalidate();
    });
    if (*m_windowAlive && m_context->CurrentWindow() == m_sdl) m_context->MakeCurrent(nullptr);
    if (m_d3d) m_d3d->Release();
}

bool Device::CreateBackBuffer() {
    if (m_width == 0 || m_height == 0 || m_width > 16384 || m_height > 16384) return false;
    m_context->Ensure();
    m_backFbo = NewFramebuffer();
    m_backColor = NewRenderbuffer(GL_RGBA8, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height));
    FramebufferRenderbuffer(m_backFbo, GL_COLOR_ATTACHMENT0, m_backColor);
    if (m_parameters.EnableAutoDepthStencil) {
        m_depth = NewRenderbuffer(GL_DEPTH24_STENCIL8, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height));
        FramebufferRenderbuffer(m_backFbo, GL_DEPTH_STENCIL_ATTACHMENT, m_depth);
    }
    if (FramebufferStatus(m_backFbo) != GL_FRAMEBUFFER_COMPLETE) return false;
    const D3DFORMAT format =
        m_parameters.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : m_parameters.BackBufferFormat;
    m_backBuffer = new Surface(this, m_link, m_backFbo,
                               {format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                D3DMULTISAMPLE_NONE, 0, m_width, m_height});
    HoldTarget(m_target, m_backBuffer);
    m_targetFbo = m_backFbo;
    m_viewport = {0, 0, m_width, m_height, 0.0f, 1.0f};
    m_scissor = {0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height)};
    // A new back buffer holds black, as a freshly created swap chain shows.
    const GLfloat black[4] = {0, 0, 0, 1};
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_backFbo);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearBufferfv(GL_COLOR, 0, black);
    if (m_depth) glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
    m_context->State().Invalidate();
    return true;
}

// Runs in the constructor, before the back buffer exists; viewport and scissor rectangle are
// therefore set in CreateBackBuffer. Whether there is an automatic depth buffer enters the default
// render states.
void Device::SetDefaults() {
    DefaultRenderStates(m_rs, m_parameters.EnableAutoDepthStencil);
    for (auto& s : m_ss) DefaultSamplerStates(s);
    for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) DefaultStageStates(m_tss[i], i);
    m_world = m_view = m_projection = IdentityMatrix();
}

// Once the window is gone only Ensure is called, and the device no longer touches the window.
void Device::MakeCurrent() {
    m_context->Ensure();
    if (*m_windowAlive && m_sdl) m_context->MakeCurrent(m_sdl);
}

// Dropping the cached state is not enough: the device keeps dirty marks of its own, which are set
// along with it.
void Device::InvalidateGlState() {
    m_context->State().Invalidate();
    m_rasterDirty = true;
    m_samplerDirty = 0xFFFF;
}

// Adds the new reference before dropping the old one. If the same surface is set again and the
// slot holds its last reference, the count goes 1, 2, 1; the other way round it would reach 0 and
// the surface would be gone.
void Device::HoldTarget(Surface*& slot, Surface* surface) {
    // The back buffer's references are the device's own: holding it would keep the device alive forever.
    if (surface && surface != m_backBuffer) surface->AddRef();
    if (slot && slot != m_backBuffer) slot->Release();
    slot = surface;
}

PresentArea PresentAreaFor(UINT backWidth, UINT backHeight, int clientWidth, int clientHeight, bool keepAspect) {
    if (!keepAspect || backWidth == 0 || backHeight == 0) return {0, 0, clientWidth, clientHeight};
    // The smaller ratio makes the whole picture fit: 640 × 480 in a client area of 1920 × 1080
    // gives min(3, 2.25), so 1440 × 1080 placed at x = 240, y = 0. The 0.5 rounds to the nearest
    // pixel.
    const double scale = std::min(static_cast<double>(clientWidth) / backWidth,
                                  static_cast<double>(clientHeight) / backHeight);
    const int w = static_cast<int>(backWidth * scale + 0.5), h = static_cast<int>(backHeight * scale + 0.5);
    return {(clientWidth - w) / 2, (clientHeight - h) / 2, w, h};
}

// ---- frame --------------------------------------------------------------------------------------

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
    if (!d3d || !m_d3d) return D3DERR_INVALIDCALL;
    // The caller gets a reference of its own and must release it.
    m_d3d->AddRef();
    *d3d = m_d3d;
    return D3D_OK;
}

// The structure is zeroed first, so a capability not set below reads as 0.
HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = D3DCAPS9{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
    caps->MaxAnisotropy = static_cast<DWORD>(m_context->MaxSamplerAnisotropy());
    caps->MaxTextureBlendStages = 1;   // stage 0 is emulated; effects do the rest
    caps->MaxSimultaneousTextures = D3D_MAX_SAMPLERS;
    caps->MaxActiveLights = kMaxLights;
    caps->MaxPrimitiveCount = 0xFFFFFFu;
    caps->MaxVertexIndex = 0xFFFFFFu;
    caps->MaxStreams = 1;
    caps->MaxStreamStride = 255;
    caps->VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps->MaxVertexShaderConst = 256;
    caps->PixelShaderVersion = D3DPS_VERSION(2, 0);
    // Matches SetRenderTarget, which takes a surface for index 0 or 1 only.
    caps->NumSimultaneousRTs = 2;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    const GlOperation op("Clear");
    if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depth) return D3DERR_INVALIDCALL;
    m_context->Ensure();
    GlState& gl = m_context->State();
    // Clear ignores the write masks but keeps to the viewport.
    gl.ColorMask(0xF, m_secondMasked);
    gl.Depth(m_rs[D3DRS_ZENABLE] != D3DZB_FALSE, GlCompareFunc(m_rs[D3DRS_ZFUNC]), true);
    glStencilMask(0xFFFFFFFFu);
    m_rasterDirty = true;
    const D3DCOLORVALUE c = ColorValue(color);
    const GLfloat rgba[4] = {c.r, c.g, c.b, c.a};
    // Through the bound framebuffer: Mesa clips named-framebuffer clears against the bound one.
    gl.DrawFramebuffer(m_targetFbo);
    auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        if (m_rs[D3DRS_SCISSORTESTENABLE]) {   // a clear keeps to the scissor rectangle too
            x1 = std::max(x1, m_scissor.left), y1 = std::max(y1, m_scissor.top);
            x2 = std::min(x2, m_scissor.right), y2 = std::min(y2, m_scissor.bottom);
        }
        x1 = std::max<LONG>(x1, static_cast<LONG>(m_viewport.X));
        y1 = std::max<LONG>(y1, static_cast<LONG>(m_viewport.Y));
        x2 = std::min<LONG>(x2, static_cast<LONG>(m_viewport.X + m_viewport.Width));
        y2 = std::min<LONG>(y2, static_cast<LONG>(m_viewport.Y + m_viewport.Height));
        if (x2 <= x1 || y2 <= y1) return;
        // A whole target is cleared without the scissor, which limits the clear to the framebuffer (the
        // target's size, the depth buffer may be larger) just as well: Mesa clears a scissored buffer by
        // drawing a quad, but a whole one at once.
        const bool whole = m_target && x1 == 0 && y1 == 0 && x2 == static_cast<LONG>(m_target->Desc().Width) &&
                           y2 == static_cast<LONG>(m_target->Desc().Height);
        gl.Scissor(!whole, x1, y1, x2 - x1, y2 - y1);
        if (flags & D3DCLEAR_TARGET) glClearBufferfv(GL_COLOR, 0, rgba);
        if ((flags & D3DCLEAR_TARGET) && m_target1) glClearBufferfv(GL_COLOR, 1, rgba);
        if ((flags & D3DCLEAR_ZBUFFER) && (flags & D3DCLEAR_STENCIL))
            glClearBufferfi(GL_DEPTH_STENCIL, 0, z, static_cast<GLint>(stencil));
        else if (flags & D3DCLEAR_ZBUFFER)
            glClearBufferfv(GL_DEPTH, 0, &z);
        else if (flags & D3DCLEAR_STENCIL) {
            const GLint s = static_cast<GLint>(stencil);
            glClearBufferiv(GL_STENCIL, 0, &s);
        }
    };
    if (count && rects)
        for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    else
        clearRect(0, 0, 0x7FFFFFFF, 0x7FFFFFFF);
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    if (m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = true;
    const GlOperation op("BeginScene");
    m_context->Ensure();
    m_context->Flush();
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    // The frame's calls are done: a fault among them ends the run before it is shown.
    EndRunAfterGlFault();
    const GlOperation op("Present");
    TextureStore::NextFrame();
    if (m_inScene) return D3DERR_INVALIDCALL;
    MakeCurrent();
    m_context->Flush();
    ++m_presents;
    platform::win::FramePresented();
    // Headless, the window is an off-screen surface nobody sees: the back buffer, which shots and captures
    // read, is the whole picture, and copying it out would cost a full-screen pass a frame.
    if (!m_sdl || !*m_windowAlive || platform::win::IsHeadless()) return D3D_OK;
    ShowBackBuffer();
    return D3D_OK;
}

#ifdef __EMSCRIPTEN__
bool PresentLastFrameAgain() {
    Device* d = g_shownDevice;
    if (!d) return false;
    d->ShowBackBuffer();
    platform::win::FramePresented();   // the next poll waits for the browser to show it
    return true;
}
#endif

void Device::ShowBackBuffer() {
    MakeCurrent();
    int w = 0, h = 0;
#ifdef __EMSCRIPTEN__
    // The page's default framebuffer is the canvas's drawing buffer, whatever size SDL gives the window: in
    // full screen SDL takes the screen's size before the browser has granted any, and a blit sized by it
    // showed a quarter of the picture, doubled.
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &w, &h);
#else
    SDL_GL_GetDrawableSize(m_sdl, &w, &h);
#endif
    if (w <= 0 || h <= 0) return;
    const PresentArea a = PresentAreaFor(m_width, m_height, w, h, !m_parameters.Windowed);
    const int x0 = a.x, y0 = a.y, x1 = a.x + a.width, y1 = a.y + a.height;
    GlState& gl = m_context->State();
    gl.Scissor(false);
    gl.ColorMask(0xF);
    m_rasterDirty = true;
    gl.DrawFramebuffer(0);
    if (a.width < w || a.height < h) {
        const GLfloat black[4] = {0, 0, 0, 1};
        glClearBufferfv(GL_COLOR, 0, black);
    }
    const bool same = x1 - x0 == static_cast<int>(m_width) && y1 - y0 == static_cast<int>(m_height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFbo);
    // Window rows count from the bottom: the top row of the back buffer goes to the top of the window.
    glBlitFramebuffer(0, 0, static_cast<GLint>(m_width), static_cast<GLint>(m_height), x0, h - y0,
                           x1, h - y1, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
#ifdef __EMSCRIPTEN__
    // The page has one canvas: the dialogs are drawn over each frame it shows.
    g_shownDevice = this;
    platform::win::PaintDialogsOverFrame();
#endif
    // The blit copies the back buffer's alpha, which the scenes leave anywhere from 0 to 1; the back buffer
    // itself keeps it.
    platform::win::MakeOpaque();
    SDL_GL_SwapWindow(m_sdl);
}

// ---- targets ------------------------------------------------------------------------------------

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    const GlOperation op("SetRenderTarget");
    auto* s = static_cast<Surface*>(surface);
    auto sameSize = [](const Surface* a, const Surface* b) {
        return a->Desc().Width == b->Desc().Width && a->Desc().Height == b->Desc().Height;
    };
    if (index == 1) {
        if (!s && !m_target1) return D3D_OK;
        // A second target drawn together with the first: the same size, another surface, and one the
        // framebuffer can take (a texture level, or the back buffer).
        if (s && (!(s->Desc().Usage & D3DUSAGE_RENDERTARGET) || s == m_target || !sameSize(s, m_target) ||
                  (!s->Store() && s != m_backBuffer)))
            return D3DERR_INVALIDCALL;
        m_context->Ensure();
        HoldTarget(m_target1, s);
        BindTargets();
        return D3D_OK;
    }
    if (index != 0) return surface ? D3DERR_INVALIDCALL : D3D_OK;
    if (!s || !(s->Desc().Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    if (s->Desc().Width > m_width || s->Desc().Height > m_height) {
        if (s != m_backBuffer && m_depth) return D3DERR_INVALIDCALL;   // the shared depth buffer is too small
    }
    if (m_target1 && (s == m_target1 || !sameSize(s, m_target1))) return D3DERR_INVALIDCALL;
    m_context->Ensure();
    HoldTarget(m_target, s);
    BindTargets();
    m_viewport = {0, 0, s->Desc().Width, s->Desc().Height, 0.0f, 1.0f};
    m_scissor = {0, 0, static_cast<LONG>(s->Desc().Width), static_cast<LONG>(s->Desc().Height)};
    m_rasterDirty = true;
    return D3D_OK;
}

// The device's depth-stencil buffer as the target `surface` shares it. WebGL, unlike OpenGL and OpenGL ES,
// calls a framebuffer whose attachments differ in size incomplete and draws nothing into it; there a target
// of another size than the back buffer goes without depth and stencil (the image effects' passes draw
// without them).
static GLuint SharedDepthFor(Surface* surface, GLuint depth, UINT width, UINT height) {
#ifdef __EMSCRIPTEN__
    D3DSURFACE_DESC desc{};
    if (surface && SUCCEEDED(surface->GetDesc(&desc)) && (desc.Width != width || desc.Height != height)) return 0;
#else
    (void)surface, (void)width, (void)height;
#endif
    return depth;
}

void Device::BindTargets() {
    m_rasterDirty = true;   // the colour mask differs with the pair's second left out
    m_secondMasked = false;
    const GLuint depth = SharedDepthFor(m_target, m_depth, m_width, m_height);
    const bool kept = m_pair.fbo && m_pair.first == m_target && m_pair.depth == depth;
    if (!m_target1) {
        m_secondMasked = kept && Caps().colorMaskIndexed;
        m_targetFbo = m_secondMasked ? m_pair.fbo : m_target->Framebuffer(depth);
        return;
    }
    if (kept && m_pair.second == m_target1) {
        m_targetFbo = m_pair.fbo;
        return;
    }
    if (m_pair.fbo) ForgetPairWith(m_pair.first);
    m_pair = {NewFramebuffer(), m_target, m_target1, depth};
    Surface* const targets[2] = {m_target, m_target1};
    for (GLenum i = 0; i < 2; ++i) {
        Surface* t = targets[i];
        if (t == m_backBuffer)
            FramebufferRenderbuffer(m_pair.fbo, GL_COLOR_ATTACHMENT0 + i, m_backColor);
        else
            t->AttachColor(m_pair.fbo, GL_COLOR_ATTACHMENT0 + i);
    }
    if (depth) FramebufferRenderbuffer(m_pair.fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth);
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    FramebufferDrawBuffers(m_pair.fbo, 2, buffers);
    m_targetFbo = m_pair.fbo;
}

void Device::ForgetPairWith(Surface* surface) {
    if (!m_pair.fbo || (surface != m_pair.first && surface != m_pair.second)) return;
    const GLuint fbo = m_pair.fbo;
    m_pair = {};
    DeleteGl([fbo] {
        glDeleteFramebuffers(1, &fbo);
        GlContext::Get()->FramebufferDeleted(fbo);
    });
    // Still bound for target 0 alone: its own framebuffer from now on. (Target 1, held, goes first.)
    if (m_targetFbo == fbo) BindTargetAlone();
}

void Device::BindTargetAlone() {
    m_secondMasked = false;
    m_targetFbo = m_target->Framebuffer(SharedDepthFor(m_target, m_depth, m_width, m_height));
    m_rasterDirty = true;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // An index above 1 is answered like an empty slot, with D3DERR_NOTFOUND and a null result.
    Surface* s = index == 0 ? m_target : index == 1 ? m_target1 : nullptr;
    if (!s) return D3DERR_NOTFOUND;
    // Unlike HoldTarget, this also counts for the back buffer: the reference belongs to the
    // caller.
    s->AddRef();
    *surface = s;
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    const GlOperation op("StretchRect");
    auto* from = static_cast<Surface*>(source);
    auto* to = static_cast<Surface*>(dest);
    if (!from || !to || from == to || filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    if (!(from->Desc().Usage & D3DUSAGE_RENDERTARGET) || !(to->Desc().Usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    const RECT fromAll = {0, 0, static_cast<LONG>(from->Desc().Width), static_cast<LONG>(from->Desc().Height)};
    const RECT toAll = {0, 0, static_cast<LONG>(to->Desc().Width), static_cast<LONG>(to->Desc().Height)};
    const RECT& a = sourceRect ? *sourceRect : fromAll;
    const RECT& b = destRect ? *destRect : toAll;
    auto inside = [](const RECT& r, const RECT& all) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= all.right &&
               r.bottom <= all.bottom;
    };
    if (!inside(a, fromAll) || !inside(b, toAll)) return D3DERR_INVALIDCALL;
    m_context->Ensure();
    // Rows are stored top row first on every surface, so rectangles need no flip. A same-size, same-format
    // copy is a plain memory copy for the driver.
    const GLuint readFbo = from->Framebuffer(SharedDepthFor(from, m_depth, m_width, m_height)),
                 drawFbo = to->Framebuffer(SharedDepthFor(to, m_depth, m_width, m_height));
    GlState& gl = m_context->State();
    gl.Scissor(false);   // blits keep to the scissor box
    m_rasterDirty = true;
    const bool same = a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
    BlitFramebuffer(readFbo, drawFbo, a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom,
                    GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR && !same ? GL_LINEAR : GL_NEAREST);
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface || swapChain != 0 || backBuffer != 0) return D3DERR_INVALIDCALL;
    // The caller must release this reference; the device itself holds none through its target
    // slot.
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

}  // namespace platform::gfx

#include "platform/gfx/Device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/Texture.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::gfx {

namespace {

DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

void Multiply(const float* a, const float* b, float* out) {   // row-major a × b
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
}

GLenum BlendFactor(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE;
    }
}

GLenum BlendOp(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

GLenum CompareFunc(DWORD f) {
    switch (f) {
        case D3DCMP_NEVER: return GL_NEVER;
        case D3DCMP_LESS: return GL_LESS;
        case D3DCMP_EQUAL: return GL_EQUAL;
        case D3DCMP_LESSEQUAL: return GL_LEQUAL;
        case D3DCMP_GREATER: return GL_GREATER;
        case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum AddressMode(DWORD a) {
    switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

struct Primitive {
    GLenum mode;
    GLsizei vertices;
};

Primitive PrimitiveOf(D3DPRIMITIVETYPE type, UINT count) {
    const auto n = static_cast<GLsizei>(count);
    switch (type) {
        case D3DPT_POINTLIST: return {GL_POINTS, n};
        case D3DPT_LINELIST: return {GL_LINES, 2 * n};
        case D3DPT_LINESTRIP: return {GL_LINE_STRIP, n + 1};
        case D3DPT_TRIANGLELIST: return {GL_TRIANGLES, 3 * n};
        case D3DPT_TRIANGLESTRIP: return {GL_TRIANGLE_STRIP, n + 2};
        case D3DPT_TRIANGLEFAN: return {GL_TRIANGLE_FAN, n + 2};
        default: return {0, 0};
    }
}

// What the fixed-function program depends on among the render states.
bool AffectsFixedFunction(D3DRENDERSTATETYPE s) {
    switch (s) {
        case D3DRS_LIGHTING: case D3DRS_SPECULARENABLE: case D3DRS_NORMALIZENORMALS: case D3DRS_COLORVERTEX:
        case D3DRS_DIFFUSEMATERIALSOURCE: case D3DRS_AMBIENTMATERIALSOURCE: case D3DRS_SPECULARMATERIALSOURCE:
        case D3DRS_EMISSIVEMATERIALSOURCE: case D3DRS_SHADEMODE: case D3DRS_ALPHATESTENABLE: case D3DRS_ALPHAFUNC:
            return true;
        default:
            return false;
    }
}

bool AffectsRaster(D3DRENDERSTATETYPE s) {
    switch (s) {
        case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC: case D3DRS_CULLMODE:
        case D3DRS_ALPHABLENDENABLE: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP:
        case D3DRS_COLORWRITEENABLE: case D3DRS_FILLMODE: case D3DRS_SHADEMODE: case D3DRS_SCISSORTESTENABLE:
            return true;
        default:
            return false;
    }
}

bool AffectsParameters(D3DRENDERSTATETYPE s) {
    return s == D3DRS_AMBIENT || s == D3DRS_TEXTUREFACTOR || s == D3DRS_ALPHAREF;
}

D3DCOLORVALUE ColorValue(D3DCOLOR c) {
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, ((c >> 24) & 0xFF) / 255.0f};
}

}  // namespace

// Uniform locations of the fixed-function names in one program, and what was last sent to it.
struct Device::ProgramInfo {
    GLint world, view, projection, worldView, worldViewProj, normal;
    GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower;
    GLint ambient, lightCount, lightDirection, lightDiffuse, lightSpecular, lightAmbient;
    GLint textureFactor, alphaRef;
    std::uint64_t matrixVersion = 0, paramVersion = 0;
    bool hasParams = false;
};

Device* Device::Create(IDirect3D9* d3d, HWND window, const D3DPRESENT_PARAMETERS& parameters) {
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
        if (!parameters.Windowed && m_sdl && !platform::win::IsHeadless())
            SDL_SetWindowFullscreen(m_sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SetDefaults();
}

Device::~Device() {
    m_link->device = nullptr;
    for (auto& t : m_textures)
        if (t) t->Release();
    HoldTarget(nullptr);
    if (m_stream) m_stream->Release();
    if (m_indices) m_indices->Release();
    if (m_declaration) m_declaration->Release();
    delete m_backBuffer;
    DeleteGl([fbo = m_backFbo, color = m_backColor, depth = m_depth, up = m_upBuffer, fence = m_throttleFence] {
        if (fence) glDeleteSync(fence);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
        glDeleteBuffers(1, &up);
        GlContext::Get()->BufferDeleted(up);
        GlContext::Get()->State().Invalidate();
    });
    if (*m_windowAlive && m_context->CurrentWindow() == m_sdl) m_context->MakeCurrent(nullptr);
    if (m_d3d) m_d3d->Release();
}

bool Device::CreateBackBuffer() {
    if (m_width == 0 || m_height == 0 || m_width > 16384 || m_height > 16384) return false;
    m_context->Ensure();
    glCreateFramebuffers(1, &m_backFbo);
    glCreateRenderbuffers(1, &m_backColor);
    glNamedRenderbufferStorage(m_backColor, GL_RGBA8, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height));
    glNamedFramebufferRenderbuffer(m_backFbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backColor);
    if (m_parameters.EnableAutoDepthStencil) {
        glCreateRenderbuffers(1, &m_depth);
        glNamedRenderbufferStorage(m_depth, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(m_width),
                                   static_cast<GLsizei>(m_height));
        glNamedFramebufferRenderbuffer(m_backFbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    }
    if (glCheckNamedFramebufferStatus(m_backFbo, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    const D3DFORMAT format =
        m_parameters.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : m_parameters.BackBufferFormat;
    m_backBuffer = new Surface(this, m_link, m_backFbo,
                               {format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                D3DMULTISAMPLE_NONE, 0, m_width, m_height});
    HoldTarget(m_backBuffer);
    m_targetFbo = m_backFbo;
    m_viewport = {0, 0, m_width, m_height, 0.0f, 1.0f};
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

void Device::SetDefaults() {
    std::fill(std::begin(m_rs), std::end(m_rs), 0u);
    m_rs[D3DRS_ZENABLE] = m_parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    m_rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_rs[D3DRS_ZWRITEENABLE] = TRUE;
    m_rs[D3DRS_LASTPIXEL] = TRUE;
    m_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    m_rs[D3DRS_FOGEND] = FloatBits(1.0f);
    m_rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    m_rs[D3DRS_STENCILFAIL] = m_rs[D3DRS_STENCILZFAIL] = m_rs[D3DRS_STENCILPASS] = 1;   // keep
    m_rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    m_rs[D3DRS_STENCILMASK] = m_rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    m_rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m_rs[D3DRS_CLIPPING] = TRUE;
    m_rs[D3DRS_LIGHTING] = TRUE;
    m_rs[D3DRS_COLORVERTEX] = TRUE;
    m_rs[D3DRS_LOCALVIEWER] = TRUE;
    m_rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    m_rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    m_rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    m_rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    m_rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    m_rs[D3DRS_COLORWRITEENABLE] = 0xF;
    m_rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    m_rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    m_rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    m_rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (auto& s : m_ss) {
        std::fill(std::begin(s), std::end(s), 0u);
        s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
        DWORD* t = m_tss[i];
        std::fill(t, t + D3D_TEXTURESTAGESTATE_COUNT, 0u);
        t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = i;
    }
    m_world = m_view = m_projection = Identity();
}

void Device::MakeCurrent() {
    m_context->Ensure();
    if (*m_windowAlive && m_sdl) m_context->MakeCurrent(m_sdl);
}

void Device::InvalidateGlState() {
    m_context->State().Invalidate();
    m_rasterDirty = true;
    m_samplerDirty = 0xFFFF;
}

void Device::HoldTarget(Surface* surface) {
    // The back buffer's references are the device's own: holding it would keep the device alive forever.
    if (surface && surface != m_backBuffer) surface->AddRef();
    if (m_target && m_target != m_backBuffer) m_target->Release();
    m_target = surface;
}

PresentArea PresentAreaFor(UINT backWidth, UINT backHeight, int clientWidth, int clientHeight, bool keepAspect) {
    if (!keepAspect || backWidth == 0 || backHeight == 0) return {0, 0, clientWidth, clientHeight};
    const double scale = std::min(static_cast<double>(clientWidth) / backWidth,
                                  static_cast<double>(clientHeight) / backHeight);
    const int w = static_cast<int>(backWidth * scale + 0.5), h = static_cast<int>(backHeight * scale + 0.5);
    return {(clientWidth - w) / 2, (clientHeight - h) / 2, w, h};
}

// ---- frame ---------------------------------------------------------------------------------------

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
    if (!d3d || !m_d3d) return D3DERR_INVALIDCALL;
    m_d3d->AddRef();
    *d3d = m_d3d;
    return D3D_OK;
}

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
    caps->NumSimultaneousRTs = 1;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depth) return D3DERR_INVALIDCALL;
    m_context->Ensure();
    GlState& gl = m_context->State();
    // Clear ignores the write masks but keeps to the viewport.
    gl.ColorMask(0xF);
    gl.Depth(m_rs[D3DRS_ZENABLE] != D3DZB_FALSE, CompareFunc(m_rs[D3DRS_ZFUNC]), true);
    glStencilMask(0xFFFFFFFFu);
    m_rasterDirty = true;
    const D3DCOLORVALUE c = ColorValue(color);
    const GLfloat rgba[4] = {c.r, c.g, c.b, c.a};
    // Through the bound framebuffer: Mesa clips named-framebuffer clears against the bound one.
    gl.DrawFramebuffer(m_targetFbo);
    auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max<LONG>(x1, static_cast<LONG>(m_viewport.X));
        y1 = std::max<LONG>(y1, static_cast<LONG>(m_viewport.Y));
        x2 = std::min<LONG>(x2, static_cast<LONG>(m_viewport.X + m_viewport.Width));
        y2 = std::min<LONG>(y2, static_cast<LONG>(m_viewport.Y + m_viewport.Height));
        if (x2 <= x1 || y2 <= y1) return;
        gl.Scissor(true, x1, y1, x2 - x1, y2 - y1);
        if (flags & D3DCLEAR_TARGET) glClearBufferfv(GL_COLOR, 0, rgba);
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
    TextureStore::NextFrame();
    if (m_inScene) return D3DERR_INVALIDCALL;
    MakeCurrent();
    m_context->Flush();
    ++m_presents;
    if (!m_sdl || !*m_windowAlive) return D3D_OK;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_sdl, &w, &h);
    if (w <= 0 || h <= 0) return D3D_OK;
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
    SDL_GL_SwapWindow(m_sdl);
    return D3D_OK;
}

// ---- states --------------------------------------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3D_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
    if (m_rs[state] == value) return D3D_OK;
    m_rs[state] = value;
    if (AffectsRaster(state)) m_rasterDirty = true;
    if (AffectsFixedFunction(state)) m_fixedDirty = true;
    if (AffectsParameters(state)) ++m_paramVersion;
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
    if (stage == 0) m_fixedDirty = true;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3D_TEXTURESTAGESTATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = m_tss[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: m_world = *matrix; break;
        case D3DTS_VIEW: m_view = *matrix; ++m_paramVersion; break;   // light directions live in view space
        case D3DTS_PROJECTION: m_projection = *matrix; break;
        default: m_otherTransforms[state] = *matrix; return D3D_OK;
    }
    ++m_matrixVersion;
    m_matricesReady = false;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: *matrix = m_world; break;
        case D3DTS_VIEW: *matrix = m_view; break;
        case D3DTS_PROJECTION: *matrix = m_projection; break;
        default: {
            auto it = m_otherTransforms.find(state);
            *matrix = it == m_otherTransforms.end() ? Identity() : it->second;
        }
    }
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3D_MAX_SAMPLERS) return D3DERR_INVALIDCALL;
    if (m_textures[stage] == texture) return D3D_OK;
    TextureStore* store = StoreOf(texture);
    if (texture && !store) return D3DERR_INVALIDCALL;
    if (texture) texture->AddRef();
    if (m_textures[stage]) m_textures[stage]->Release();
    const bool kindChanged = !m_stores[stage] || !store || m_stores[stage]->IsCube() != store->IsCube();
    m_textures[stage] = texture;
    m_stores[stage] = store;
    if (store) m_boundUnits |= 1u << stage;
    else m_boundUnits &= ~(1u << stage);
    if (stage == 0 && kindChanged) m_fixedDirty = true;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (stage >= D3D_MAX_SAMPLERS || !texture) return D3DERR_INVALIDCALL;
    *texture = m_textures[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& d = m_target->Desc();
    if (viewport->X + viewport->Width > d.Width || viewport->Y + viewport->Height > d.Height) return D3DERR_INVALIDCALL;
    m_viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light) return D3DERR_INVALIDCALL;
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

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    auto it = m_lights.find(index);
    if (it == m_lights.end()) {
        // Enabling a light never set gives the default: white, directional, along +z.
        Light l{};
        l.light.Type = D3DLIGHT_DIRECTIONAL;
        l.light.Diffuse = {1, 1, 1, 0};
        l.light.Direction = {0, 0, 1};
        it = m_lights.emplace(index, l).first;
    }
    it->second.enabled = enable != FALSE;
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

// ---- targets -------------------------------------------------------------------------------------

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (index != 0) return surface ? D3DERR_INVALIDCALL : D3D_OK;
    auto* s = static_cast<Surface*>(surface);
    if (!s || !(s->Desc().Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    if (s->Desc().Width > m_width || s->Desc().Height > m_height) {
        if (s != m_backBuffer && m_depth) return D3DERR_INVALIDCALL;   // the shared depth buffer is too small
    }
    m_context->Ensure();
    HoldTarget(s);
    m_targetFbo = s->Framebuffer(m_depth);
    m_viewport = {0, 0, s->Desc().Width, s->Desc().Height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index != 0) return D3DERR_NOTFOUND;
    m_target->AddRef();
    *surface = m_target;
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface || swapChain != 0 || backBuffer != 0) return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

// ---- geometry ------------------------------------------------------------------------------------

HRESULT Device::SetFVF(DWORD fvf) {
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
    if (d) d->AddRef();
    if (m_declaration) m_declaration->Release();
    m_declaration = d;
    if (d) {
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
        UINT count = 0;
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
    if (stream != 0) return buffer ? D3DERR_INVALIDCALL : D3D_OK;
    auto* b = static_cast<VertexBuffer*>(buffer);
    if (b) b->AddRef();
    if (m_stream) m_stream->Release();
    m_stream = b;
    m_streamOffset = offset;
    m_streamStride = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indices) {
    auto* b = static_cast<IndexBuffer*>(indices);
    if (b) b->AddRef();
    if (m_indices) m_indices->Release();
    m_indices = b;
    return D3D_OK;
}

const VertexLayout* Device::CurrentLayout() {
    return m_declaration ? &m_declaration->Layout() : &m_fvfLayout;
}

void Device::ApplyRaster() {
    GlState& gl = m_context->State();
    gl.Depth(m_rs[D3DRS_ZENABLE] != D3DZB_FALSE && m_depth, CompareFunc(m_rs[D3DRS_ZFUNC]),
             m_rs[D3DRS_ZWRITEENABLE] != FALSE);
    // Direct3D culls counter-clockwise triangles by default, so clockwise ones are the front faces.
    const DWORD cull = m_rs[D3DRS_CULLMODE];
    gl.Cull(cull == D3DCULL_CW || cull == D3DCULL_CCW, cull == D3DCULL_CCW ? GL_CW : GL_CCW);
    gl.Blend(m_rs[D3DRS_ALPHABLENDENABLE] != FALSE, BlendFactor(m_rs[D3DRS_SRCBLEND]),
             BlendFactor(m_rs[D3DRS_DESTBLEND]), BlendOp(m_rs[D3DRS_BLENDOP]));
    gl.ColorMask(static_cast<std::uint8_t>(m_rs[D3DRS_COLORWRITEENABLE] & 0xF));
    gl.Wireframe(m_rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME);
    gl.FlatFirstVertex(m_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT);
    gl.Scissor(false);
    m_rasterDirty = false;
}

void Device::ApplySamplers() {
    GlState& gl = m_context->State();
    std::uint32_t pending = 0;
    for (DWORD unit = 0; unit < D3D_MAX_SAMPLERS; ++unit) {
        if (!(m_samplerDirty & (1u << unit))) continue;
        if (!m_stores[unit]) {   // nothing samples an empty unit: its sampler waits for a texture
            pending |= 1u << unit;
            continue;
        }
        const DWORD* s = m_ss[unit];
        const std::uint64_t key = (s[D3DSAMP_ADDRESSU] & 7) | (s[D3DSAMP_ADDRESSV] & 7) << 3 |
                                  (s[D3DSAMP_ADDRESSW] & 7) << 6 | (s[D3DSAMP_MAGFILTER] & 3) << 9 |
                                  (s[D3DSAMP_MINFILTER] & 3) << 11 | (s[D3DSAMP_MIPFILTER] & 3) << 13 |
                                  static_cast<std::uint64_t>(std::min<DWORD>(s[D3DSAMP_MAXANISOTROPY], 31)) << 15 |
                                  static_cast<std::uint64_t>(std::min<DWORD>(s[D3DSAMP_MAXMIPLEVEL], 15)) << 20 |
                                  static_cast<std::uint64_t>(s[D3DSAMP_BORDERCOLOR]) << 24;
        const GLint maxAniso = m_context->MaxSamplerAnisotropy();
        const GLuint sampler = m_context->SamplerFor(key, [s, maxAniso](GLuint id) {
            glSamplerParameteri(id, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(s[D3DSAMP_ADDRESSU])));
            glSamplerParameteri(id, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(s[D3DSAMP_ADDRESSV])));
            glSamplerParameteri(id, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressMode(s[D3DSAMP_ADDRESSW])));
            const bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
            const bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
            GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
            if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
            glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
            glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]));
            if (maxAniso > 1 && (s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC))
                glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY,
                                    static_cast<float>(std::clamp<GLint>(static_cast<GLint>(s[D3DSAMP_MAXANISOTROPY]), 1, maxAniso)));
            const D3DCOLORVALUE b = ColorValue(s[D3DSAMP_BORDERCOLOR]);
            const GLfloat border[4] = {b.r, b.g, b.b, b.a};
            glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, border);
        });
        gl.Sampler(static_cast<int>(unit), sampler);
    }
    m_samplerDirty = pending;
}

void Device::UpdateFixedKeys(const VertexLayout& layout) {
    const DWORD* t = m_tss[0];
    std::uint64_t vs = 0;
    if (layout.Has(kAttrNormal)) vs |= kVsNormal;
    if (layout.Has(kAttrColor0)) vs |= kVsDiffuse;
    if (layout.Has(kAttrColor1)) vs |= kVsSpecular;
    if (m_rs[D3DRS_LIGHTING]) {
        vs |= kVsLighting;
        if (m_rs[D3DRS_SPECULARENABLE]) vs |= kVsSpecularLight;
        if (m_rs[D3DRS_NORMALIZENORMALS]) vs |= kVsNormalize;
        const bool vertexColors = m_rs[D3DRS_COLORVERTEX] != FALSE;
        auto source = [&](D3DRENDERSTATETYPE s) -> std::uint64_t { return vertexColors ? (m_rs[s] & 3) : 0; };
        vs |= source(D3DRS_DIFFUSEMATERIALSOURCE) << kVsDiffuseSourceShift;
        vs |= source(D3DRS_AMBIENTMATERIALSOURCE) << kVsAmbientSourceShift;
        vs |= source(D3DRS_SPECULARMATERIALSOURCE) << kVsSpecularSourceShift;
        vs |= source(D3DRS_EMISSIVEMATERIALSOURCE) << kVsEmissiveSourceShift;
    }
    const bool flat = m_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    if (flat) vs |= kVsFlat;
    const unsigned set = t[D3DTSS_TEXCOORDINDEX] & 7;
    vs |= static_cast<std::uint64_t>(set) << kVsTexSetShift;
    for (unsigned i = 0; i < 8; ++i)
        vs |= static_cast<std::uint64_t>(layout.texSize[i] & 7) << (kVsTexSizeShift + 3 * i);

    std::uint64_t ps = 0;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_COLOROP] & 0xF) << kPsColorOpShift;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_COLORARG1] & 0x3F) << kPsColorArg1Shift;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_COLORARG2] & 0x3F) << kPsColorArg2Shift;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_ALPHAOP] & 0xF) << kPsAlphaOpShift;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_ALPHAARG1] & 0x3F) << kPsAlphaArg1Shift;
    ps |= static_cast<std::uint64_t>(t[D3DTSS_ALPHAARG2] & 0x3F) << kPsAlphaArg2Shift;
    const std::uint64_t texture = m_stores[0] ? (m_stores[0]->IsCube() ? 2 : 1) : 0;
    ps |= texture << kPsTextureShift;
    if (m_rs[D3DRS_ALPHATESTENABLE]) {
        ps |= kPsAlphaTest;
        ps |= static_cast<std::uint64_t>(m_rs[D3DRS_ALPHAFUNC] & 0xF) << kPsAlphaFuncShift;
    }
    if (m_rs[D3DRS_SPECULARENABLE]) ps |= kPsSpecularAdd;
    if (flat) ps |= kPsFlat;
    m_vsKey = vs;
    m_psKey = ps;
    m_layoutKey = layout.FormatKey();
    m_fixedDirty = false;
}

Device::ProgramInfo& Device::InfoFor(GLuint program) {
    auto it = m_programs.find(program);
    if (it != m_programs.end()) return *it->second;
    auto info = std::make_unique<ProgramInfo>();
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    info->world = at("uWorld");
    info->view = at("uView");
    info->projection = at("uProjection");
    info->worldView = at("uWorldView");
    info->worldViewProj = at("uWorldViewProj");
    info->normal = at("uNormalMatrix");
    info->matDiffuse = at("uMaterialDiffuse");
    info->matAmbient = at("uMaterialAmbient");
    info->matSpecular = at("uMaterialSpecular");
    info->matEmissive = at("uMaterialEmissive");
    info->matPower = at("uMaterialPower");
    info->ambient = at("uAmbient");
    info->lightCount = at("uLightCount");
    info->lightDirection = at("uLightDirection");
    info->lightDiffuse = at("uLightDiffuse");
    info->lightSpecular = at("uLightSpecular");
    info->lightAmbient = at("uLightAmbient");
    info->textureFactor = at("uTextureFactor");
    info->alphaRef = at("uAlphaRef");
    for (GLint l : {info->matDiffuse, info->matAmbient, info->matSpecular, info->matEmissive, info->matPower,
                    info->ambient, info->lightCount, info->lightDirection, info->lightDiffuse, info->lightSpecular,
                    info->lightAmbient, info->textureFactor, info->alphaRef})
        info->hasParams |= l >= 0;
    return *m_programs.emplace(program, std::move(info)).first->second;
}

void Device::UploadUniforms(ProgramInfo& info) {
    const GLuint p = m_context->State().CurrentProgram();
    if (info.matrixVersion != m_matrixVersion) {
        info.matrixVersion = m_matrixVersion;
        if (!m_matricesReady) {
            Multiply(&m_world._11, &m_view._11, m_worldView);
            Multiply(m_worldView, &m_projection._11, m_worldViewProj);
            // Normals go through the inverse transpose of the world-view 3 × 3: its cofactors over its determinant.
            const float* m = m_worldView;
            const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
            const float co[9] = {e * i - f * h, f * g - d * i, d * h - e * g, c * h - b * i, a * i - c * g,
                                 b * g - a * h, b * f - c * e, c * d - a * f, a * e - b * d};
            const float det = a * co[0] + b * co[1] + c * co[2];
            const float inv = det != 0.0f ? 1.0f / det : 0.0f;
            for (int k = 0; k < 9; ++k) m_normal[k] = co[k] * inv;
            m_matricesReady = true;
        }
        if (info.world >= 0) glProgramUniformMatrix4fv(p, info.world, 1, GL_FALSE, &m_world._11);
        if (info.view >= 0) glProgramUniformMatrix4fv(p, info.view, 1, GL_FALSE, &m_view._11);
        if (info.projection >= 0) glProgramUniformMatrix4fv(p, info.projection, 1, GL_FALSE, &m_projection._11);
        if (info.worldView >= 0) glProgramUniformMatrix4fv(p, info.worldView, 1, GL_FALSE, m_worldView);
        if (info.worldViewProj >= 0) glProgramUniformMatrix4fv(p, info.worldViewProj, 1, GL_FALSE, m_worldViewProj);
        if (info.normal >= 0) glProgramUniformMatrix3fv(p, info.normal, 1, GL_FALSE, m_normal);
    }
    if (info.hasParams && info.paramVersion != m_paramVersion) {
        info.paramVersion = m_paramVersion;
        auto color = [p](GLint l, const D3DCOLORVALUE& c) {
            if (l >= 0) glProgramUniform4f(p, l, c.r, c.g, c.b, c.a);
        };
        color(info.matDiffuse, m_material.Diffuse);
        color(info.matAmbient, m_material.Ambient);
        color(info.matSpecular, m_material.Specular);
        color(info.matEmissive, m_material.Emissive);
        if (info.matPower >= 0) glProgramUniform1f(p, info.matPower, m_material.Power);
        color(info.ambient, ColorValue(m_rs[D3DRS_AMBIENT]));
        color(info.textureFactor, ColorValue(m_rs[D3DRS_TEXTUREFACTOR]));
        if (info.alphaRef >= 0) glProgramUniform1f(p, info.alphaRef, static_cast<float>(m_rs[D3DRS_ALPHAREF] & 0xFF));
        if (info.lightCount >= 0) {
            GLfloat dir[kMaxLights * 3], diffuse[kMaxLights * 4], specular[kMaxLights * 4], ambient[kMaxLights * 4];
            int n = 0;
            for (const auto& [index, slot] : m_lights) {
                if (!slot.enabled || slot.light.Type != D3DLIGHT_DIRECTIONAL || n == kMaxLights) continue;
                const D3DVECTOR& d = slot.light.Direction;
                const float* v = &m_view._11;
                float x = d.x * v[0] + d.y * v[4] + d.z * v[8];
                float y = d.x * v[1] + d.y * v[5] + d.z * v[9];
                float z = d.x * v[2] + d.y * v[6] + d.z * v[10];
                const float len = std::sqrt(x * x + y * y + z * z);
                const float s = len > 0.0f ? -1.0f / len : 0.0f;   // toward the light
                dir[n * 3] = x * s, dir[n * 3 + 1] = y * s, dir[n * 3 + 2] = z * s;
                const D3DLIGHT9& l = slot.light;
                std::memcpy(diffuse + n * 4, &l.Diffuse, 16);
                std::memcpy(specular + n * 4, &l.Specular, 16);
                std::memcpy(ambient + n * 4, &l.Ambient, 16);
                ++n;
            }
            glProgramUniform1i(p, info.lightCount, n);
            if (n) {
                if (info.lightDirection >= 0) glProgramUniform3fv(p, info.lightDirection, n, dir);
                if (info.lightDiffuse >= 0) glProgramUniform4fv(p, info.lightDiffuse, n, diffuse);
                if (info.lightSpecular >= 0) glProgramUniform4fv(p, info.lightSpecular, n, specular);
                if (info.lightAmbient >= 0) glProgramUniform4fv(p, info.lightAmbient, n, ambient);
            }
        }
    }
}

bool Device::PrepareDraw(const VertexLayout& layout, IndexBuffer* indices) {
    m_context->Ensure();
    GlState& gl = m_context->State();
    gl.DrawFramebuffer(m_targetFbo);
    gl.Viewport(static_cast<GLint>(m_viewport.X), static_cast<GLint>(m_viewport.Y),
                static_cast<GLsizei>(m_viewport.Width), static_cast<GLsizei>(m_viewport.Height), m_viewport.MinZ,
                m_viewport.MaxZ);
    if (m_rasterDirty) ApplyRaster();
    for (std::uint32_t units = m_boundUnits; units; units &= units - 1) {
        const int unit = __builtin_ctz(units);
        TextureStore* store = m_stores[unit];
        store->UploadIfDirty();
        gl.Texture(static_cast<int>(unit), store->Name());
    }
    if (m_samplerDirty & m_boundUnits) ApplySamplers();

    if (m_fixedDirty || layout.FormatKey() != m_layoutKey) UpdateFixedKeys(layout);
    GLuint program = 0;
    if (m_pass) {
        std::uint64_t vs = (m_vsKey | kVsAllOutputs) & ~kVsFlat;
        program = m_pass->Program(vs, layout);
    } else {
        program = FixedProgram(m_vsKey, m_psKey);
    }
    if (!program) return false;
    gl.Program(program);
    UploadUniforms(InfoFor(program));
    if (m_pass) m_pass->BeforeDraw(program);

    const GLuint vao = m_context->VertexArrayFor(layout, m_layoutKey);
    gl.VertexArray(vao);
    gl.VertexBuffer(vao, m_stream ? m_stream->Name() : 0, static_cast<GLintptr>(m_streamOffset),
                    static_cast<GLsizei>(m_streamStride));
    if (indices) gl.ElementBuffer(vao, indices->Name());
    return true;
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT startVertex, IndexBuffer* indices,
                     INT baseVertex, UINT startIndex) {
    const Primitive prim = PrimitiveOf(type, primitiveCount);
    if (!prim.mode || primitiveCount == 0) return D3DERR_INVALIDCALL;
    const VertexLayout* layout = CurrentLayout();
    if (!m_stream || !layout->Has(kAttrPosition) || layout->transformed) return D3DERR_INVALIDCALL;
    if (!PrepareDraw(*layout, indices)) return D3DERR_INVALIDCALL;
    if (indices) {
        const bool wide = indices->Format() == D3DFMT_INDEX32;
        const std::uintptr_t offset = static_cast<std::uintptr_t>(startIndex) * (wide ? 4 : 2);
        glDrawElementsBaseVertex(prim.mode, prim.vertices, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(offset), baseVertex);
    } else {
        glDrawArrays(prim.mode, static_cast<GLint>(startVertex), prim.vertices);
    }
    Throttle(static_cast<UINT>(prim.vertices));
#ifndef NDEBUG
    // Debug builds only: a GL error here means the state mapping above is wrong.
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        std::fprintf(stderr, "gfx: GL error 0x%x after a draw\n", error);
#endif
    return D3D_OK;
}

void Device::Throttle(UINT vertices) {
    m_unfencedVertices += vertices;
    if (m_unfencedVertices < kThrottleVertices) return;
    m_unfencedVertices = 0;
    // Wait for the work up to the previous fence only, so the driver still has a batch in hand.
    const GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (m_throttleFence) {
        glClientWaitSync(m_throttleFence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(m_throttleFence);
    }
    m_throttleFence = fence;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    return Draw(type, primitiveCount, startVertex, nullptr, 0, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount) {
    if (!m_indices) return D3DERR_INVALIDCALL;
    return Draw(type, primitiveCount, 0, m_indices, baseVertexIndex, startIndex);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    const Primitive prim = PrimitiveOf(type, primitiveCount);
    if (!vertices || !prim.mode || stride == 0) return D3DERR_INVALIDCALL;
    m_context->Ensure();
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(prim.vertices) * stride;
    if (!m_upBuffer || bytes > m_upSize) {
        if (m_upBuffer) {
            glDeleteBuffers(1, &m_upBuffer);
            m_context->BufferDeleted(m_upBuffer);
        }
        m_upSize = std::max<GLsizeiptr>(bytes, 64 * 1024);
        glCreateBuffers(1, &m_upBuffer);
        glNamedBufferData(m_upBuffer, m_upSize, nullptr, GL_STREAM_DRAW);
    } else {
        glInvalidateBufferData(m_upBuffer);
    }
    glNamedBufferSubData(m_upBuffer, 0, bytes, vertices);
    // The user buffer replaces stream 0 for this draw; afterwards stream 0 is empty.
    SetStreamSource(0, nullptr, 0, 0);
    const VertexLayout* layout = CurrentLayout();
    if (!layout->Has(kAttrPosition) || layout->transformed || !PrepareDraw(*layout, nullptr)) return D3DERR_INVALIDCALL;
    m_context->State().VertexBuffer(m_context->VertexArrayFor(*layout, m_layoutKey), m_upBuffer, 0,
                                    static_cast<GLsizei>(stride));
    glDrawArrays(prim.mode, 0, prim.vertices);
    Throttle(static_cast<UINT>(prim.vertices));
    return D3D_OK;
}

// ---- resources -----------------------------------------------------------------------------------

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE*) {
    if (!buffer || length == 0) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    auto* b = new VertexBuffer(m_link, length, usage, fvf, pool);
    if (!b->Valid()) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = b;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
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
    if (!texture || width == 0 || height == 0 || !FindFormat(format)) return D3DERR_INVALIDCALL;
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

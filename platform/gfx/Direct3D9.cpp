// The Direct3D object: the display's modes, the adapter's identity and device creation.
#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GlContext.h"
#include "platform/win/Platform.h"

namespace platform::gfx {
namespace {

// What an adapter without a display offers.
constexpr D3DDISPLAYMODE kHeadlessModes[] = {
    {640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},   {1024, 768, 60, D3DFMT_X8R8G8B8},
    {1280, 720, 60, D3DFMT_X8R8G8B8},  {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8},
};

// SDL reports no driver name until its video part is initialised, and the offscreen and dummy
// drivers have no screen whose modes could be asked for; all of these count as no display.
bool HasDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return !platform::win::IsHeadless() && driver && std::strcmp(driver, "offscreen") != 0 &&
           std::strcmp(driver, "dummy") != 0;
}

#ifdef __EMSCRIPTEN__
// The page's modes are the canvas sizes it offers: those of the list that fit the browser's viewport, and
// the viewport itself; the smallest of the list when none fits.
std::vector<D3DDISPLAYMODE> PageModes() {
    // The `| 0` in the script turns a missing or fractional size into an integer, and max keeps a
    // negative one from becoming a huge UINT.
    const UINT w = static_cast<UINT>(std::max(0, EM_ASM_INT({ return window.innerWidth | 0; })));
    const UINT h = static_cast<UINT>(std::max(0, EM_ASM_INT({ return window.innerHeight | 0; })));
    std::vector<D3DDISPLAYMODE> modes;
    // A listed mode equal to the viewport is passed over here because the viewport is added below,
    // so it appears once. A 1300 by 800 viewport gives 640x480, 800x600, 1024x768, 1280x720 and
    // then 1300x800.
    for (const D3DDISPLAYMODE& m : kHeadlessModes)
        if (m.Width <= w && m.Height <= h && (m.Width != w || m.Height != h)) modes.push_back(m);
    // A viewport under 160 by 120 is not offered as a mode; no listed mode fits it either, so the
    // list falls back to 640x480 and is never empty.
    if (w >= 160 && h >= 120) modes.push_back({w, h, 60, D3DFMT_X8R8G8B8});
    if (modes.empty()) modes.push_back(kHeadlessModes[0]);
    return modes;
}
#endif

// Builds the list afresh on each call, for both the count and the enumeration, so the two agree as
// long as the display or the page's viewport does not change between them.
std::vector<D3DDISPLAYMODE> DisplayModes() {
    std::vector<D3DDISPLAYMODE> modes;
#ifdef __EMSCRIPTEN__
    if (!platform::win::IsHeadless()) return PageModes();
#endif
    if (!HasDisplay()) return {std::begin(kHeadlessModes), std::end(kHeadlessModes)};
    // SDL returns a negative count on failure; the loop then does not run and the list stays
    // empty.
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
        if (SDL_BITSPERPIXEL(m.format) != 24 || SDL_BYTESPERPIXEL(m.format) != 4) continue;   // 32-bit, no alpha
        modes.push_back({static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
                         D3DFMT_X8R8G8B8});
    }
    // Direct3D lists modes from the smallest up, each once.
    std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return std::tie(a.Width, a.Height, a.RefreshRate) < std::tie(b.Width, b.Height, b.RefreshRate);
    });
    // std::unique drops only neighbours that are equal, so it relies on the sort above using the
    // same three fields.
    modes.erase(std::unique(modes.begin(), modes.end(),
                            [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
                                return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate;
                            }),
                modes.end());
    return modes;
}

// Cuts the text to fit a fixed field. strncpy writes no terminator when the source fills the
// space, hence the explicit one: a field of 32 keeps at most 31 characters. The size must be at
// least 1.
void Copy(char* to, std::size_t size, const std::string& from) {
    std::strncpy(to, from.c_str(), size - 1);
    to[size - 1] = '\0';
}

// The single adapter of the system, reference counted through RefCounted. It keeps no modes or
// caps of its own: each query asks SDL, the GL context or a short-lived device.
class Direct3D9 final : public IDirect3D9, RefCounted {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override { return QueryUnknown(this, iid, object); }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }

    UINT GetAdapterCount() override { return 1; }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        // Modes exist in X8R8G8B8 only, so any other format counts zero; EnumAdapterModes answers
        // the same case with D3DERR_NOTAVAILABLE.
        if (adapter != D3DADAPTER_DEFAULT || format != D3DFMT_X8R8G8B8) return 0;
        return static_cast<UINT>(DisplayModes().size());
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override {
        if (!displayMode || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        if (format != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
        const std::vector<D3DDISPLAYMODE> modes = DisplayModes();
        if (mode >= modes.size()) return D3DERR_INVALIDCALL;
        *displayMode = modes[mode];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
        if (!displayMode || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        SDL_DisplayMode m;
        // Without a display, or when SDL cannot tell the desktop's mode, the answer is the second
        // headless mode, 800x600 at 60 Hz.
        if (HasDisplay() && SDL_GetDesktopDisplayMode(0, &m) == 0)
            *displayMode = {static_cast<UINT>(m.w), static_cast<UINT>(m.h), static_cast<UINT>(m.refresh_rate),
                            D3DFMT_X8R8G8B8};
        else
            *displayMode = kHeadlessModes[1];
        return D3D_OK;
    }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        if (!id || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        *id = D3DADAPTER_IDENTIFIER9{};
        // Without a GL context the description and driver fields become empty strings, and the
        // call still succeeds. Fields not filled below stay zero.
        GlContext* c = GlContext::Get();
        const char* display = SDL_GetDisplayName(0);
        Copy(id->Description, sizeof id->Description, c ? c->Renderer() : "");
        Copy(id->DeviceName, sizeof id->DeviceName, display ? display : "");
        Copy(id->Driver, sizeof id->Driver, c ? c->Version() : "");
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE, D3DCAPS9* caps) override {
        if (!caps || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        // The caps are asked of a real device, so a 1 by 1 windowed one without a window is made
        // for the question and released again. That makes this far dearer than a plain lookup.
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 1;
        pp.Windowed = TRUE;
        Device* probe = Device::Create(this, nullptr, pp);
        if (!probe) return D3DERR_NOTAVAILABLE;
        const HRESULT hr = probe->GetDeviceCaps(caps);
        probe->Release();
        return hr;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (!parameters || adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        // Only the two 24-bit depth formats are accepted for the automatic depth buffer; the
        // format is not looked at when no such buffer is asked for.
        if (parameters->EnableAutoDepthStencil && parameters->AutoDepthStencilFormat != D3DFMT_D24S8 &&
            parameters->AutoDepthStencilFormat != D3DFMT_D24X8)
            return D3DERR_NOTAVAILABLE;
        // A windowed device may leave its size at zero, since the size actually chosen is read
        // back below; a full-screen one must name its mode.
        if (!parameters->Windowed && (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0))
            return D3DERR_INVALIDCALL;
        HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
        Device* d = Device::Create(this, window, *parameters);
        if (!d) return D3DERR_NOTAVAILABLE;
        // As in Direct3D, the caller's parameters are updated with the size and format in use.
        // This happens only after the device exists, so a failed call leaves them unchanged.
        parameters->BackBufferWidth = d->BackBufferWidth();
        parameters->BackBufferHeight = d->BackBufferHeight();
        if (parameters->BackBufferFormat == D3DFMT_UNKNOWN) parameters->BackBufferFormat = D3DFMT_X8R8G8B8;
        *device = d;
        return D3D_OK;
    }
};

}  // namespace
}  // namespace platform::gfx

// Returns null for a different SDK version or when there is no GL context. Otherwise the caller
// owns the new object and gives it up with Release.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (!platform::gfx::GlContext::Get()) return nullptr;
    return new platform::gfx::Direct3D9;
}

/*
 * Creates the Direct3D 9 object and its device, logs what the adapter offers, and brackets a frame
 * between clear and present. Init makes the device, the frame calls need it, and ReleaseDevice
 * gives it up. The free functions work on one registered wrapper, and its device is registered
 * along with it whichever of Init and SetD3DX comes first.
 */
#include "render/D3DX.h"

#include "core/Log.h"

namespace {
CD3DX* g_pD3DX = nullptr;
FramePresentedHook g_pFramePresented = nullptr;
}

void SetD3DX(CD3DX* pD3DX) {
    g_pD3DX = pD3DX;
    SetDevice(pD3DX ? pD3DX->GetDevice() : nullptr);
}
CD3DX* GetD3DX() { return g_pD3DX; }

// Forwards without a null check, so a wrapper whose Init succeeded must be registered first.
void BeginFrame(D3DCOLOR color) { g_pD3DX->BeginFrame(color); }
void EndFrame() {
    g_pD3DX->EndFrame();
    // Runs after Present has returned and the count has gone up, so a hook that reads
    // FramesPresented finds this frame included.
    if (g_pFramePresented) g_pFramePresented();
}
void SetFramePresentedHook(FramePresentedHook pHook) { g_pFramePresented = pHook; }
unsigned long long FramesPresented() { return g_pD3DX->FramesPresented(); }

CD3DX::CD3DX(HWND hWnd, int iWidth, int iHeight, int iRefreshRate, bool bFullscreen)
    : m_pD3D(nullptr),
      m_pDevice(nullptr),
      m_hWnd(hWnd),
      m_iWidth(iWidth),
      m_iHeight(iHeight),
      m_iRefreshRate(iRefreshRate),
      m_bFullscreen(bFullscreen) {}

bool CD3DX::Init() {
    g_Log.StartScope("CD3DX::Init");
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D) {
        g_Log.Append("- Could not create the D3D9Object!").EndLine(g_cEndLine);
        return false;
    }
    g_Log.Append("- D3D9Object created").EndLine(g_cEndLine);

    D3DDISPLAYMODE mode{};
    for (UINT i = 0; i < m_pD3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8); ++i) {
        g_hr = m_pD3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode);
        g_Log.Append("- Display mode supported: Nr: ")
            .AppendInt(static_cast<int>(i))
            .Append(" Width: ")
            .AppendInt(static_cast<int>(mode.Width))
            .Append(" Height: ")
            .AppendInt(static_cast<int>(mode.Height))
            .Append(" Refresh rate: ")
            .AppendInt(static_cast<int>(mode.RefreshRate))
            .EndLine(g_cEndLine);
    }

    D3DADAPTER_IDENTIFIER9 id{};
    g_hr = m_pD3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id);
    g_Log.Append("- Adapter Details: ")
        .Append(id.Description)
        .Append(" ")
        .Append(id.DeviceName)
        .Append(" ")
        .Append(id.Driver)
        .EndLine(g_cEndLine);

    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = static_cast<UINT>(m_iWidth);
    parameters.BackBufferHeight = static_cast<UINT>(m_iHeight);
    // A window takes the desktop's format through D3DFMT_UNKNOWN; full screen has to name one.
    parameters.BackBufferFormat = m_bFullscreen ? D3DFMT_X8R8G8B8 : D3DFMT_UNKNOWN;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.MultiSampleQuality = 0;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = m_hWnd;
    parameters.Windowed = m_bFullscreen ? FALSE : TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.Flags = 0;
    // Direct3D demands zero here for a window.
    parameters.FullScreen_RefreshRateInHz = m_bFullscreen ? static_cast<UINT>(m_iRefreshRate) : 0;
    // Present does not wait for the vertical retrace, so the display does not limit the frame
    // rate.
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    g_Log.Append("- Creating device with w: ")
        .AppendInt(m_iWidth)
        .Append(" h: ")
        .AppendInt(m_iHeight)
        .EndLine(g_cEndLine);
    g_hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &parameters, &m_pDevice);
    // The Direct3D object made above is still held after this failure, until ReleaseDevice drops
    // it.
    if (FAILED(g_hr)) {
        g_Log.EndScope();
        return false;
    }
    g_Log.Append("- Device created!").EndLine(g_cEndLine);
    // A SetD3DX call before Init registered a null device; this puts the real one in its place.
    if (g_pD3DX == this) SetDevice(m_pDevice);
    g_Log.EndScope();
    return true;
}

HRESULT CD3DX::BeginFrame(D3DCOLOR color) {
    // Clearing the stencil too relies on the D24S8 buffer asked for in Init.
    g_hr = m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, 1.0f, 0);
    g_hr = m_pDevice->BeginScene();
    return g_hr;
}

HRESULT CD3DX::EndFrame() {
    g_hr = m_pDevice->EndScene();
    g_hr = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    ++m_uFramesPresented;
    return g_hr;
}

// Unregistering first keeps GetDevice() from handing out a released device, and the device goes
// before the object that created it. With the pointers nulled, a second call releases nothing
// twice. The wrapper itself stays registered.
void CD3DX::ReleaseDevice() {
    if (g_pD3DX == this) SetDevice(nullptr);   // the registered device goes with it
    if (m_pDevice) {
        m_pDevice->Release();
        m_pDevice = nullptr;
    }
    if (m_pD3D) {
        m_pD3D->Release();
        m_pD3D = nullptr;
    }
}

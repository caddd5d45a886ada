// The device wrapper: the Direct3D object and the one device of the render window, its start-up
// log and the frame bracket. There is one at a time; the render window creates and registers it.
#pragma once
#include "core/LastResult.h"
#include "core/Registry.h"
#include "platform/gfx/D3D9.h"

class CD3DX {
public:
    CD3DX(HWND hWnd, int iWidth, int iHeight, int iRefreshRate, bool bFullscreen);

    bool Init();
    HRESULT BeginFrame(D3DCOLOR color);
    HRESULT EndFrame();
    IDirect3DDevice9* GetDevice() { return m_pDevice; }
    void ReleaseDevice();
    // Frames presented through EndFrame so far: while it has not moved, the back buffer still holds the
    // last of them, since nothing else draws into it.
    unsigned long long FramesPresented() const { return m_uFramesPresented; }

private:
    IDirect3D9* m_pD3D;
    IDirect3DDevice9* m_pDevice;
    HWND m_hWnd;
    int m_iWidth, m_iHeight;
    int m_iRefreshRate;     // full screen only
    bool m_bFullscreen;
    unsigned long long m_uFramesPresented = 0;
};

// The one registered wrapper; registering it (or null) also registers its device for GetDevice().
void SetD3DX(CD3DX* pD3DX);
CD3DX* GetD3DX();

// The frame bracket of the registered wrapper; EndFrame presents and then calls the presented-frame hook,
// while the back buffer still holds the frame (the program saves its stills there).
void BeginFrame(D3DCOLOR color);
void EndFrame();
using FramePresentedHook = void (*)();
void SetFramePresentedHook(FramePresentedHook pHook);   // null: none
unsigned long long FramesPresented();

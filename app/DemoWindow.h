// The one render window: its class, its full-screen or windowed form, the device wrapper made for it, the
// running title, and the one-way switch to full screen (F1), after which the frame loop rebuilds the demo.
#pragma once
#include <string>

#include "platform/gfx/D3D9.h"

class CDemoWindow {
public:
    CDemoWindow(HINSTANCE hInstance, D3DDISPLAYMODE mode);
    ~CDemoWindow();

    bool IniWindow(bool bFullscreen);
    bool InitDevice();
    void SetTitle(std::string strTitle);
    void GoFullscreen();

    int GetWidth() const { return static_cast<int>(m_Mode.Width); }
    int GetHeight() const { return static_cast<int>(m_Mode.Height); }
    const D3DDISPLAYMODE& GetMode() const { return m_Mode; }
    HWND GetHWnd() const { return m_hWnd; }
    HINSTANCE GetInstance() const { return m_hInstance; }
    bool IsFullscreen() const { return m_bFullscreen; }
    const std::string& GetTitle() const { return m_strTitle; }

private:
    POINT WindowedPlace() const;

    HINSTANCE m_hInstance;
    HWND m_hWnd;
    std::string m_strTitle;
    bool m_bFullscreen;
    D3DDISPLAYMODE m_Mode;
};

// The one render window; registering it also tells the subsystems its size and module.
void SetDemoWindow(CDemoWindow* pWindow);
CDemoWindow* GetDemoWindow();

LRESULT DemoWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

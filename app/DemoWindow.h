// The one render window: its class, its full-screen or windowed form, the device wrapper made for it, the
// running title, and the one-way switch to full screen (F1), after which the frame loop rebuilds the demo.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/D3D9.h"

class CDemoWindow {
public:
    CDemoWindow(HINSTANCE hInstance, D3DDISPLAYMODE mode);
    ~CDemoWindow();

    bool IniWindow(bool bFullscreen);
    bool InitDevice();
    void SetTitle(std::string_view strTitle);
    void GoFullscreen();

    int GetWidth() const { return static_cast<int>(m_Mode.Width); }
    int GetHeight() const { return static_cast<int>(m_Mode.Height); }
    const D3DDISPLAYMODE& GetMode() const { return m_Mode; }
    HWND GetHWnd() const { return m_hWnd; }
    HINSTANCE GetInstance() const { return m_hInstance; }
    bool IsFullscreen() const { return m_bFullscreen; }
    const std::string& GetTitle() const { return m_strTitle; }
    // Moves a tool window (the log, the control panel) beside the windowed render window, clear of it and
    // of `others`: on the side `bBelowFirst` prefers where the screen's usable area has room, else at the
    // area's right edge below the render window's title bar, never over it. Nothing in full screen.
    void PlaceToolWindow(HWND hTool, bool bBelowFirst, const std::vector<HWND>& others) const;

private:
    POINT WindowedPlace() const;

    HINSTANCE m_hInstance;
    HWND m_hWnd;
    std::string m_strTitle;
    bool m_bFullscreen;
    D3DDISPLAYMODE m_Mode;
    POINT m_ptPlace{0, 0};   // the windowed window's client corner on the screen
};

// The one render window; registering it also tells the subsystems its size and module.
void SetDemoWindow(CDemoWindow* pWindow);
CDemoWindow* GetDemoWindow();

LRESULT DemoWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

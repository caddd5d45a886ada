// The setup dialog: the adapter's display modes in a list, "Fullscreen", OK and Cancel. OK leaves the choice in
// g_SelectedMode and g_bFullscreen for the render window; Cancel ends the process.
#pragma once
#include <vector>

#include "platform/gfx/D3D9.h"

extern std::vector<D3DDISPLAYMODE> g_DisplayModes;   // one per list entry, in list order
extern D3DDISPLAYMODE g_SelectedMode;
extern bool g_bFullscreen;

class CSetupDialog {
public:
    explicit CSetupDialog(HINSTANCE hInstance);

    // Runs the dialog to its end; always false: the choice is in the globals. With --no-setup, headless or
    // with nothing to draw it on, the procedure runs undrawn and OK is pressed for the user.
    bool Show();

private:
    HINSTANCE m_hInstance;
};

INT_PTR SetupDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Where the dialog gets its Direct3D object: Direct3DCreate9, or a test's adapter.
extern IDirect3D9* (*g_pfnCreateDirect3D)(UINT uSdkVersion);

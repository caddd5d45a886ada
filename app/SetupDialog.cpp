/*
 * Fills the mode list from the Direct3D adapter, applies the command line's mode and full-screen
 * options, and turns the entry chosen at OK into the globals. Show runs the dialog modally:
 * WM_INITDIALOG leads to InitDialog, which builds the list and preselects a mode, and the OK
 * command later reads the controls back. An unattended run takes the same path with OK given
 * automatically, so the options still take effect. List entries and g_DisplayModes share one index
 * throughout.
 */
#include "app/SetupDialog.h"

#include "app/Options.h"
#include "core/Log.h"
#include "platform/win/Crt.h"
#include "platform/win/Dialog.h"

std::vector<D3DDISPLAYMODE> g_DisplayModes;
D3DDISPLAYMODE g_SelectedMode{};
bool g_bFullscreen = true;
IDirect3D9* (*g_pfnCreateDirect3D)(UINT) = Direct3DCreate9;

namespace {

constexpr int kModeList = 1009;
constexpr int kFullscreenBox = 1010;

// Appends to the list and to g_DisplayModes together, so one index serves both; this holds only
// while the combo box does not sort its entries.
void AddMode(HWND hWnd, const D3DDISPLAYMODE& mode) {
    char szText[128];
    sprintf_s(szText, sizeof szText, "%dX%d %d Hz", static_cast<int>(mode.Width), static_cast<int>(mode.Height),
              static_cast<int>(mode.RefreshRate));
    SendDlgItemMessageA(hWnd, kModeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szText));
    g_DisplayModes.push_back(mode);
}

// --mode: the last listed mode of that size (and rate, if given); a size the adapter does not list is added
// to the list, since full screen never changes the video mode and any back buffer size can be shown.
int ModeFromOptions(HWND hWnd, IDirect3D9* pD3D, int iDefault) {
    if (g_Options.iModeWidth <= 0 || g_Options.iModeHeight <= 0) return iDefault;
    const UINT uWidth = static_cast<UINT>(g_Options.iModeWidth), uHeight = static_cast<UINT>(g_Options.iModeHeight);
    const UINT uRate = static_cast<UINT>(g_Options.iModeRefresh);
    int iFound = -1;
    for (std::size_t i = 0; i < g_DisplayModes.size(); ++i) {
        const D3DDISPLAYMODE& m = g_DisplayModes[i];
        // There is no break, so the last match wins: with 1024X768 listed at 60 and then 75 Hz,
        // rate 0 picks the 75 Hz entry and rate 60 the first.
        if (m.Width == uWidth && m.Height == uHeight && (uRate == 0 || m.RefreshRate == uRate)) iFound = static_cast<int>(i);
    }
    if (iFound >= 0) return iFound;
    // A listed size at an unlisted rate gets here too. The desktop's rate, or 60 if it cannot be
    // read, is used only when no rate was asked for.
    D3DDISPLAYMODE desktop{};
    if (FAILED(pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop))) desktop.RefreshRate = 60;
    AddMode(hWnd, {uWidth, uHeight, uRate ? uRate : desktop.RefreshRate, D3DFMT_X8R8G8B8});
    return static_cast<int>(g_DisplayModes.size()) - 1;
}

BOOL InitDialog(HWND hWnd) {
    IDirect3D9* pD3D = g_pfnCreateDirect3D(D3D_SDK_VERSION);
    if (!pD3D) throw new CErrorException("Could not create the IDirect3D9 object!");
    g_DisplayModes.clear();   // list index and g_DisplayModes index must agree
    int iDefault = 0;
    for (UINT i = 0; i < pD3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8); ++i) {
        D3DDISPLAYMODE mode{};
        pD3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode);
        AddMode(hWnd, mode);
        // The index i is also the list index, as the list was empty before the loop. The last 800
        // by 600 mode wins; with none, entry 0 stays the default.
        if (mode.Width == 800 && mode.Height == 600) iDefault = static_cast<int>(i);
    }
    if (g_DisplayModes.empty()) {
        // An adapter without 32-bit modes: offer the desktop's own mode rather than nothing to choose.
        D3DDISPLAYMODE desktop{};
        if (SUCCEEDED(pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop)) && desktop.Width && desktop.Height) {
            desktop.Format = D3DFMT_X8R8G8B8;
            AddMode(hWnd, desktop);
        }
    }
    // Runs after the list is filled, because it searches the entries and may append one, and
    // before the Release below, because it may ask pD3D for the desktop mode.
    iDefault = ModeFromOptions(hWnd, pD3D, iDefault);
    if (!g_DisplayModes.empty()) {
        SendDlgItemMessageA(hWnd, kModeList, CB_SETCURSEL, static_cast<WPARAM>(iDefault), 0);
        g_SelectedMode = g_DisplayModes[static_cast<std::size_t>(iDefault)];
    }
    const bool bChecked = g_Options.obFullscreen.value_or(true);
    SendDlgItemMessageA(hWnd, kFullscreenBox, BM_SETCHECK, bChecked ? BST_CHECKED : BST_UNCHECKED, 0);
    pD3D->Release();
    return TRUE;
}

}  // namespace

INT_PTR SetupDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
        case WM_INITDIALOG:
            return InitDialog(hWnd);
        case WM_COMMAND:
            // The whole wParam is compared: a button click has notification code 0 in the high
            // word, while a selection change in the list has a nonzero one and so is not taken for
            // OK.
            if (wParam == IDOK) {
                // No valid entry (nothing listed): the preselected mode stays.
                const LRESULT lSelection = SendDlgItemMessageA(hWnd, kModeList, CB_GETCURSEL, 0, 0);
                // CB_GETCURSEL gives -1 when nothing is selected, so the sign is tested before the
                // cast to an unsigned index.
                if (lSelection >= 0 && static_cast<std::size_t>(lSelection) < g_DisplayModes.size())
                    g_SelectedMode = g_DisplayModes[static_cast<std::size_t>(lSelection)];
                g_Log.Append("Selected display mode: width:  ")
                    .AppendInt(static_cast<int>(g_SelectedMode.Width))
                    .Append(" height: ")
                    .AppendInt(static_cast<int>(g_SelectedMode.Height))
                    .Append(" hz: ")
                    .AppendInt(static_cast<int>(g_SelectedMode.RefreshRate))
                    .EndLine(g_cEndLine);
                g_bFullscreen = SendDlgItemMessageA(hWnd, kFullscreenBox, BM_GETCHECK, 0, 0) != 0;
                EndDialog(hWnd, 0);
                return TRUE;
            }
            if (wParam == IDCANCEL) ExitProcess(0);
            return TRUE;
        case WM_CLOSE:
            // A window manager gives the dialog a close box (and Alt+F4): closing it is Cancel, not OK.
            ExitProcess(0);
            return TRUE;
        case WM_DESTROY:
            EndDialog(hWnd, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

CSetupDialog::CSetupDialog(HINSTANCE hInstance) : m_hInstance(hInstance) {}

bool CSetupDialog::Show() {
    using namespace platform::win;
    const bool bUnattended = g_Options.bNoSetup || g_Options.bHeadless || (!GetDialogPresenter() && !CanShowDialogs());
    // Set before the modal call, which returns only once the dialog has ended, and cleared after
    // it so that a later dialog is not answered automatically.
    SetModalAutoCommand(bUnattended ? IDOK : 0);
    DialogBoxParamA(m_hInstance, MAKEINTRESOURCE(116), nullptr, SetupDialogProc, 0);
    SetModalAutoCommand(0);
    return false;
}

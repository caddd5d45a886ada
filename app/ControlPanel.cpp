#include "app/ControlPanel.h"

#include "platform/win/Dialog.h"

CControlPanel::CControlPanel(HINSTANCE hInstance) : m_hWnd(nullptr), m_hInstance(hInstance) {}

bool CControlPanel::CreateControlPanel(bool bShow) {
    m_hWnd = CreateDialogParamA(m_hInstance, MAKEINTRESOURCE(115), nullptr, ControlPanelProc, 0);
    if (!m_hWnd) return false;
    if (bShow) ShowWindow(m_hWnd, SW_SHOW);
    return true;
}

INT_PTR ControlPanelProc(HWND hWnd, UINT uMsg, WPARAM, LPARAM) {
    switch (uMsg) {
        case WM_INITDIALOG:
        case WM_COMMAND:
            return TRUE;
        case WM_DESTROY:
        case WM_CLOSE:
            EndDialog(hWnd, 0);
            PostQuitMessage(0);   // the frame loop ignores it
            return TRUE;
        default:
            return FALSE;
    }
}

/*
 * Turns the render window's key and mouse messages into camera control for composing. Key presses
 * and releases set flags in g_bKeyHeld for the free flight, while typed characters change its
 * stride or copy the camera as script text. A drag lasts from button down to button up and turns
 * the camera by the difference between successive mouse positions, so it depends on the last
 * position being reset in between.
 */
#include "app/ComposingTools.h"

#include <cstdlib>
#include <cstring>

#include "app/ControlPanel.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "demo/FreeFlight.h"
#include "render/Camera.h"

bool g_bMouseDown = false;

namespace {

WORD g_wLastMouseX = 0;
WORD g_wLastMouseY = 0;   // 0 = no previous position

void SetHeld(WPARAM wParam, bool bDown) {
    // Runs through the whole table without stopping at a match, so two flight actions on one key
    // code would both be set.
    for (int i = 0; i < FK_COUNT; ++i)
        if (static_cast<WPARAM>(g_iFlightKeyCodes[i]) == wParam) g_bKeyHeld[i] = bDown;
}

void LogStrideSize() { g_Log.Append("- New stride size: ").AppendFloat(g_fStrideSize).EndLine(g_cEndLine); }

void DumpCamera() {
    const std::string strText = FormatCameraDump();
    // Logged first, so the text is still available when the clipboard can't be opened.
    g_Log.Append(strText).EndLine(g_cEndLine);
    if (!OpenClipboard(g_Log.GetWindow())) throw new CErrorException("Could not open the Clipboard!");
    EmptyClipboard();
    HGLOBAL hBlock = GlobalAlloc(GMEM_DDESHARE, strText.size() + 1);
    std::memcpy(GlobalLock(hBlock), strText.c_str(), strText.size() + 1);
    GlobalUnlock(hBlock);
    // After a successful call the system owns the block, which is why it isn't freed here.
    SetClipboardData(CF_TEXT, hBlock);
    CloseClipboard();
}

}  // namespace

void ToolsKeyDown(WPARAM wParam) { SetHeld(wParam, true); }

void ToolsKeyUp(WPARAM wParam) {
    SetHeld(wParam, false);
    g_fLastMoveTime = -1.0f;   // the next frame only takes the time
}

void ToolsChar(WPARAM wParam) {
    switch (wParam) {
        case ' ':
            DumpCamera();
            break;
        case '+':
            g_fStrideSize += 5.0f;
            LogStrideSize();
            break;
        case '-':
            g_fStrideSize -= 5.0f;
            LogStrideSize();
            break;
        default:
            break;
    }
}

void ToolsMouse(HWND hWnd, UINT uMsg, LPARAM lParam) {
    switch (uMsg) {
        case WM_MOUSEMOVE: {
            if (!g_bMouseDown) return;
            const WORD x = LOWORD(static_cast<std::uintptr_t>(lParam));
            const WORD y = HIWORD(static_cast<std::uintptr_t>(lParam));
            // The first move after a press just stores its position, as there is nothing to
            // measure from.
            if (g_wLastMouseY != 0) {
                // The limit drops the jump of the unsigned coordinates when the mouse leaves left or top.
                const int dx = static_cast<int>(g_wLastMouseX) - static_cast<int>(x);
                const int dy = static_cast<int>(g_wLastMouseY) - static_cast<int>(y);
                // Moving from x = 300 to 290 turns by 10. Leaving on the left, x = -1 arrives as
                // 65535, so a last x of 5 gives -65530 and is dropped. Each axis is judged by
                // itself.
                if (std::abs(dx) < 1000) GetGlobalCamera()->Turn(static_cast<float>(dx), 0.0f);
                if (std::abs(dy) < 1000) GetGlobalCamera()->Turn(0.0f, static_cast<float>(dy));
            }
            g_wLastMouseX = x;
            g_wLastMouseY = y;
            return;
        }
        case WM_LBUTTONDOWN:
            // Capture keeps mouse messages coming outside the window, so the release that ends the
            // drag isn't missed.
            SetCapture(hWnd);
            g_bMouseDown = true;
            return;
        case WM_LBUTTONUP:
            ReleaseCapture();
            g_bMouseDown = false;
            g_wLastMouseX = g_wLastMouseY = 0;
            return;
        default:
            return;
    }
}

void ToggleToolWindows() {
    // Both follow the log window, so a press never leaves one shown and one hidden.
    HWND hLog = g_Log.GetWindow();
    // Without a log window this is false, and the panel is hidden.
    const bool bShow = hLog && !IsWindowVisible(hLog);
    for (HWND hWnd : {hLog, g_hControlPanel})
        if (hWnd) ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE);
}

// Writes eye, look-at and up in that order, rounded to two decimals: 7.128 becomes 7.13.
std::string FormatCameraDump() {
    const CCamera* pCamera = GetGlobalCamera();
    const D3DXVECTOR3 &e = pCamera->m_vEye, &l = pCamera->m_vLookAt, &u = pCamera->m_vUp;
    auto d = [](float f) { return static_cast<double>(f); };
    return FormatString(
        "<D3DXVECTOR3 id=\"\" x=\"%0.2f\" y=\"%0.2f\" z=\"%0.2f\" /> <D3DXVECTOR3 id=\"\" x=\"%0.2f\" y=\"%0.2f\" "
        "z=\"%0.2f\" /> <D3DXVECTOR3 id=\"\" x=\"%0.2f\" y=\"%0.2f\" z=\"%0.2f\" />",
        d(e.x), d(e.y), d(e.z), d(l.x), d(l.y), d(l.z), d(u.x), d(u.y), d(u.z));
}

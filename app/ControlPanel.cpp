#include "app/ControlPanel.h"

#include "app/TimelinePanel.h"
#include "app/WinMain.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "media/Sound.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogCanvas.h"
#include "script/XmlParser.h"

float g_fPauseTime = -1.0f;
HWND g_hControlPanel = nullptr;

namespace {
constexpr int kStartTimeEdit = 1004;
constexpr WPARAM kGo = IDOK, kDumpParser = 1005, kReload = 1006, kPause = 1007, kPlay = 1008;

void RunCommand(HWND hWnd, WPARAM wCommand) {
    if (wCommand == kGo) {
        BOOL bTranslated = FALSE;
        const UINT uStart = GetDlgItemInt(hWnd, kStartTimeEdit, &bTranslated, FALSE);
        g_Log.Append("Setting start time to: ").AppendInt(static_cast<int>(uStart)).EndLine(g_cEndLine);
        SetDemoTime(static_cast<float>(uStart));
        GetSound()->Seek(static_cast<float>(uStart));
    } else if (wCommand == kDumpParser) {
        GetScriptStore()->DumpContentToLog();
    } else if (wCommand == kReload) {
        GetScriptStore()->Reload();
    } else if (wCommand == kPause) {
        g_bPaused = true;
        g_fPauseTime = GetDemoTime();
        GetSound()->Stop();
    } else if (wCommand == kPlay) {
        g_bPaused = false;
        SetDemoTime(g_fPauseTime);
        GetSound()->Seek(g_fPauseTime);
        GetSound()->Play();
    }
}
}  // namespace

CControlPanel::CControlPanel(HINSTANCE hInstance) : m_hWnd(nullptr), m_hInstance(hInstance) {}

CControlPanel::~CControlPanel() {
    if (m_hWnd) platform::win::SetDialogCanvas(m_hWnd, nullptr, 0, 0);
}

bool CControlPanel::CreateControlPanel(bool bShow) {
    m_hWnd = CreateDialogParamA(m_hInstance, MAKEINTRESOURCE(115), nullptr, ControlPanelProc, 0);
    g_hControlPanel = m_hWnd;
    if (!m_hWnd) return false;
    m_pTimeline = std::make_unique<CTimelinePanel>("./Lumaris.mp3");   // the music CDemo plays
    platform::win::SetDialogCanvas(m_hWnd, m_pTimeline.get(), CTimelinePanel::kWidth, CTimelinePanel::kHeight);
    if (bShow) ShowWindow(m_hWnd, SW_SHOW);
    return true;
}

INT_PTR ControlPanelProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            RunCommand(hWnd, wParam);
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

// The "Demo Control" panel: a modeless dialog made hidden at start-up and shown with --tools. Its commands
// (start time, dump, reload, pause, play) are handled by its procedure.
#pragma once
#include <memory>

#include "platform/win/Windows.h"

class CTimelinePanel;

extern float g_fPauseTime;   // demo time saved by Pause; -1 before the first Pause
extern HWND g_hControlPanel;   // the panel's dialog, for F2

class CControlPanel {
public:
    explicit CControlPanel(HINSTANCE hInstance);
    ~CControlPanel();

    // Creates the dialog; shows it only when `bShow`. False if it cannot be created.
    bool CreateControlPanel(bool bShow);
    HWND GetHWnd() const { return m_hWnd; }

private:
    HWND m_hWnd;
    HINSTANCE m_hInstance;
    std::unique_ptr<CTimelinePanel> m_pTimeline;   // the strip under the designed controls
};

INT_PTR ControlPanelProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The "Demo Control" panel: a modeless dialog made hidden at start-up and shown with --tools. Its commands
// (start time, dump, reload, pause, play) are handled by its procedure. Shown from the start, it also shows
// the stage profile as bars under the timeline; hidden, it makes nothing for them and profiles nothing.
#pragma once
#include <memory>

#include "platform/win/Windows.h"

class CStageBars;
class CTimelinePanel;
namespace host::ui {
class DialogCanvas;
}

extern float g_fPauseTime;   // demo time saved by Pause; -1 before the first Pause
extern HWND g_hControlPanel;   // the panel's dialog, for F2

class CControlPanel {
public:
    explicit CControlPanel(HINSTANCE hInstance);
    ~CControlPanel();

    // Creates the dialog; shows it only when `bShow`. False if it cannot be created.
    bool CreateControlPanel(bool bShow);
    HWND GetHWnd() const { return m_hWnd; }
    // The stage bars; null unless the panel was shown from the start.
    CStageBars* GetStageBars() const { return m_pStageBars.get(); }

    // Seconds between frames profiled for the bars: a few a second whatever the frame rate.
    static constexpr double kSampleSeconds = 1.0 / 15;

private:
    void PlaceToolWindows() const;
    HWND m_hWnd;
    HINSTANCE m_hInstance;
    std::unique_ptr<CTimelinePanel> m_pTimeline;   // the strip under the designed controls
    std::unique_ptr<CStageBars> m_pStageBars;      // under the strip
    std::unique_ptr<host::ui::DialogCanvas> m_pStack;   // the strip and the bars, one under the other
};

INT_PTR ControlPanelProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

#include "app/ControlPanel.h"

#include <chrono>

#include "app/DemoWindow.h"
#include "app/StageBars.h"
#include "app/TimelineControl.h"
#include "app/TimelinePanel.h"
#include "app/WinMain.h"
#include "core/Log.h"
#include "core/Options.h"
#include "core/Registry.h"
#include "host/ui/DialogCanvas.h"
#include "media/MediaFiles.h"
#include "media/Sound.h"
#include "platform/win/Dialog.h"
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
        g_Timeline.NoteMove();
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
        g_Timeline.NoteMove();
        GetSound()->Seek(g_fPauseTime);
        GetSound()->Play();
    }
}

// The timeline with the stage bars under it.
class CPanelStack final : public host::ui::DialogCanvas {
public:
    // Stores references, so the timeline and the bars must outlive the stack.
    CPanelStack(CTimelinePanel& timeline, CStageBars& bars) : m_Timeline(timeline), m_Bars(bars) {}
    static constexpr int kHeight = CTimelinePanel::kHeight + CStageBars::kHeight;

    void Paint(host::ui::CanvasPainter& painter) override {
        host::ui::CanvasBand timeline(painter, 0, CTimelinePanel::kHeight);
        m_Timeline.Paint(timeline);
        host::ui::CanvasBand bars(painter, CTimelinePanel::kHeight, CStageBars::kHeight);
        m_Bars.Paint(bars);
    }

private:
    CTimelinePanel& m_Timeline;
    CStageBars& m_Bars;
};

// The bars' quarters are told on the profile's own clock, which times the frames they show.
double SteadySeconds() {
    return std::chrono::duration<double>(GetStageProfile().Now().time_since_epoch()).count();
}
}  // namespace

CControlPanel::CControlPanel(HINSTANCE hInstance) : m_hWnd(nullptr), m_hInstance(hInstance) {}

CControlPanel::~CControlPanel() {
    if (m_hWnd) host::ui::SetDialogCanvas(m_hWnd, nullptr, 0, 0);
    if (m_pStageBars) {
        GetStageProfile().SetFrameSink(nullptr);
        GetStageProfile().SampleEvery(0);
    }
}

bool CControlPanel::CreateControlPanel(bool bShow) {
    m_hWnd = CreateDialogParamA(m_hInstance, MAKEINTRESOURCE(115), nullptr, ControlPanelProc, 0);
    g_hControlPanel = m_hWnd;
    if (!m_hWnd) return false;
    m_pTimeline = std::make_unique<CTimelinePanel>(FindMediaFile("Lumaris.mp3"));   // the file CDemo plays
    if (!bShow) {
        host::ui::SetDialogCanvas(m_hWnd, m_pTimeline.get(), CTimelinePanel::kWidth, CTimelinePanel::kHeight);
        PlaceToolWindows();
        return true;
    }
    m_pStageBars = std::make_unique<CStageBars>();
    m_pStack = std::make_unique<CPanelStack>(*m_pTimeline, *m_pStageBars);
    host::ui::SetDialogCanvas(m_hWnd, m_pStack.get(), CTimelinePanel::kWidth, CPanelStack::kHeight);
    PlaceToolWindows();
    // Paused frames only sleep: the bars keep the figures of the last frames drawn.
    GetStageProfile().SetFrameSink([pBars = m_pStageBars.get()](const CStageTimes& frame) {
        if (!g_bPaused) pBars->AddFrame(frame, SteadySeconds());
    });
    // The benchmark picks its own profiled frames; more would slow the ones it times.
    GetStageProfile().SampleEvery(g_Options.bBenchmark ? 0 : kSampleSeconds);
    ShowWindow(m_hWnd, SW_SHOW);
    return true;
}

// Beside the windowed render window, shown now or later (F2): the panel to its right where there is room,
// the log under it.
void CControlPanel::PlaceToolWindows() const {
    CDemoWindow* pWindow = GetDemoWindow();
    if (!pWindow) return;
    pWindow->PlaceToolWindow(m_hWnd, false, {});
    if (HWND hLog = g_Log.GetWindow()) pWindow->PlaceToolWindow(hLog, true, {m_hWnd});
}

INT_PTR ControlPanelProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            // TRUE marks the message as handled, also for a command RunCommand doesn't know; FALSE
            // below leaves a message to the dialog's default handling.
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

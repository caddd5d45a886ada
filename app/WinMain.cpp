#include "app/WinMain.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Benchmark.h"
#include "app/Capture.h"
#include "app/ControlPanel.h"
#include "app/DemoWindow.h"
#include "app/FrameRate.h"
#include "app/LoadingScreen.h"
#include "app/Log.h"
#include "app/OffscreenNotice.h"
#include "app/Options.h"
#include "app/Registry.h"
#include "app/ScriptWatcher.h"
#include "app/SetupDialog.h"
#include "app/Timer.h"
#include "app/TimelineControl.h"
#include "demo/Demo.h"
#include "media/Sound.h"
#include "platform/res/Resource.h"
#include "platform/win/Com.h"
#include "platform/win/Crt.h"
#include "script/XmlParser.h"

bool g_bRunning = true;
bool g_bReload = false;
bool g_bPaused = false;
int g_iFrameCount = 1;

namespace {

constexpr int kExitFailure = 1;   // after a "CRITICAL ERROR": a failure must not look like success

// Whichever way the process ends (the production's end exits inside a frame), a log that lost lines
// must not end with exit code 0.
void FailAfterLogErrorAtExit() {
    if (LogFileError().empty()) return;
    std::fflush(nullptr);
    std::_Exit(kExitFailure);
}

int FatalBox(const char* szText) {
    MessageBoxExA(nullptr, szText, "CRITICAL ERROR", MB_SYSTEMMODAL | MB_ICONERROR, 0);
    return kExitFailure;
}

int Run(HINSTANCE hInstance) {
    g_Log = CLog(hInstance, g_Options.strLogFile.empty() ? nullptr : g_Options.strLogFile.c_str());
    static const bool bHooked = std::atexit(FailAfterLogErrorAtExit) == 0;
    (void)bHooked;
    if (!g_Log.CreateLogWindow(g_Options.bTools)) return FatalBox("Can't initiate the log window!");

    CSetupDialog* pSetupDialog = new CSetupDialog(hInstance);
    pSetupDialog->Show();

    CDemoWindow* pWindow = new CDemoWindow(hInstance, g_SelectedMode);
    if (!pWindow->IniWindow(g_bFullscreen)) return FatalBox("Can't initiate the window!");
    if (!pWindow->InitDevice()) return FatalBox("Can't initiate the device!");
    std::unique_ptr<COffscreenNotice> pNotice = COffscreenNotice::FromPlatform();
    SetDemoWindow(pWindow);

    CControlPanel* pControlPanel = new CControlPanel(hInstance);
    if (!pControlPanel->CreateControlPanel(g_Options.bTools)) return FatalBox("Can't initiate the control window!");

    SetLoadingScreen(new CLoadingScreen());
    LoadingTick();

    SetSound(new CSound());
    LoadingTick();

    CTimer* pTimer = new CTimer();
    pTimer->InitTimer();
    SetDemoTimer(pTimer);

    CXmlParser* pScriptStore = new CXmlParser();
    pScriptStore->LoadXmlFile("./script/demo.xml");
    pScriptStore->DumpContentToLog();
    SetScriptStore(pScriptStore);

    CDemo* pDemo = new CDemo();
    LoadingTick();
    // Everything embedded has been turned into textures, meshes and effects by now.
    platform::res::ReleaseResidentPages();

    std::unique_ptr<CCapture> pCapture = CCapture::FromOptions();
    std::unique_ptr<CBenchmark> pBenchmark = CBenchmark::FromOptions();

    std::unique_ptr<CScriptWatcher> pWatcher;
    if (!g_Options.strScriptFile.empty()) pWatcher = std::make_unique<CScriptWatcher>(g_Options.strScriptFile);

    CFrameRate frameRate;
    frameRate.m_fReferenceTime = GetDemoTime();
    SetActiveWindow(GetDemoWindow()->GetHWnd());
    MSG msg{};
    while (g_bRunning) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (g_bReload) {
            // F1 has already rebuilt the window and the device; the demo, clock and music follow.
            pDemo->ReleaseScenes();
            delete pDemo;
            pDemo = nullptr;
            delete GetDemoTimer();
            SetDemoTimer(nullptr);
            if (CSound* pSound = GetSound()) {
                pSound->Stop();
                delete pSound;
            }
            SetSound(new CSound());
            pDemo = new CDemo();
            platform::res::ReleaseResidentPages();
            CTimer* pNewTimer = new CTimer();
            pNewTimer->InitTimer();
            SetDemoTimer(pNewTimer);
            frameRate.m_fReferenceTime = GetDemoTime();
            g_bReload = false;
        }
        if (pWatcher) pWatcher->Poll();
        ++g_iFrameCount;
        GetDemoTimer()->Update();
        g_Timeline.AfterClockUpdate();
        if (pCapture) pCapture->BeginFrame();
        if (g_bPaused)
            Sleep(10);
        else
            pDemo->Render();
        if (pBenchmark) pBenchmark->EndFrame();
        if (pCapture) pCapture->EndFrame();
        if (pNotice) pNotice->EndFrame(GetDemoTime());
        frameRate.Pass(g_iFrameCount, GetDemoTime());
        GetDemoWindow()->SetTitle(g_Timeline.Title(g_bPaused, GetDemoTime(), frameRate.m_fFrameRate));
        if (g_Options.ofUntil && GetDemoTime() >= *g_Options.ofUntil) g_bRunning = false;
    }

    if (pNotice) pNotice->Finish();
    if (pBenchmark && !pBenchmark->Finish()) return kExitFailure;
    if (pCapture && !pCapture->Finish()) throw new CErrorException("Capture failed: " + pCapture->Error());

    g_Log.Append("WinMain end... Good bye!").EndLine(g_cEndLine);
    CoUninitialize();
    delete GetDemoWindow();
    delete pDemo;
    delete GetDemoTimer();
    delete pControlPanel;
    return 0;
}

}  // namespace

int RunWithErrorHandler(int (*body)(HINSTANCE), HINSTANCE hInstance) {
    try {
        return body(hInstance);
    } catch (CErrorException* e) {
        MessageBoxExA(nullptr, e->GetText().c_str(), "CRITICAL ERROR", MB_SYSTEMMODAL | MB_ICONERROR, 0);
        std::exit(kExitFailure);
    }
}

int WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    const HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
        char szText[128];
        sprintf_s(szText, sizeof szText, "CoInitialize() failed! hr=0x%x", static_cast<unsigned>(hr));
        return FatalBox(szText);
    }
    return RunWithErrorHandler(Run, hInstance);
}

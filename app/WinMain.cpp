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
#include "app/OffscreenNotice.h"
#include "app/Options.h"
#include "app/ProfileLog.h"
#include "app/RunHold.h"
#include "app/ScriptWatcher.h"
#include "app/SetupDialog.h"
#include "app/Shots.h"
#include "app/TimelineControl.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "demo/Demo.h"
#include "demo/ScriptNeeds.h"
#include "host/gfx/GpuFinish.h"
#include "host/gfx/PicturesAhead.h"
#include "host/os/Process.h"
#include "media/Sound.h"
#include "platform/av/AudioOutput.h"
#include "platform/res/Resource.h"
#include "platform/win/Com.h"
#include "platform/win/Crt.h"
#include "platform/win/Platform.h"
#include "render/D3DX.h"
#include "script/XmlParser.h"

bool g_bRunning = true;
bool g_bReload = false;
bool g_bPaused = false;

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

// Where the run starts: --start, or a capture's first frame once the capture has found its range.
float g_fRunStart = 0.0f;

void StartDemoClock() {
    CTimer* pTimer = new CTimer();
    pTimer->InitTimer();
    pTimer->SetRunStart(g_fRunStart);
    pTimer->SetFixedRate(g_Options.iFixedFps);
    SetDemoTimer(pTimer);
}

enum class EBuild { StartUp, AfterF1 };

// Makes and registers the music player, the demo clock and the demo. At start-up the clock starts before
// the scenes load (their loading time is the first frame's time), the script store is read once, and the
// loading screen also steps for the music and the finished demo. After F1 the clock starts once the scenes
// are loaded, so the demo begins again at its start.
CDemo* BuildDemo(EBuild eBuild) {
    SetSound(new CSound());
    if (eBuild == EBuild::StartUp) {
        LoadingTick();
        StartDemoClock();
        CXmlParser* pScriptStore = new CXmlParser();
        pScriptStore->SetNeeds(SceneScriptNeeds());
        pScriptStore->LoadXmlFile(g_Options.strScriptFile.empty() ? kBuiltInScript : g_Options.strScriptFile.c_str());
        // A script that would fail when first used, minutes into the run, is refused before the first frame.
        pScriptStore->CheckOrThrow();
        pScriptStore->DumpContentToLog();
        SetScriptStore(pScriptStore);
    }
    CDemo* pDemo = new CDemo();
    if (eBuild == EBuild::StartUp) LoadingTick();
    // Everything embedded has been turned into textures, meshes and effects by now.
    host::gfx::StopDecodingAhead();
    platform::res::ReleaseResidentPages();
    if (eBuild == EBuild::AfterF1) StartDemoClock();
    return pDemo;
}

// Undoes BuildDemo before F1 builds the demo again; the script store stays.
void TearDownDemo(CDemo* pDemo) {
    pDemo->ReleaseScenes();
    delete pDemo;
    delete GetDemoTimer();
    SetDemoTimer(nullptr);
    if (CSound* pSound = GetSound()) {
        pSound->Stop();
        delete pSound;
    }
    SetSound(nullptr);
}

int Run(HINSTANCE hInstance) {
    g_Log = CLog(hInstance, g_Options.strLogFile.empty() ? nullptr : g_Options.strLogFile.c_str());
    static const bool bHooked = std::atexit(FailAfterLogErrorAtExit) == 0;
    (void)bHooked;
    if (!g_Log.CreateLogWindow(g_Options.bTools)) return FatalBox("Can't initiate the log window!");
    // The platform layer's own diagnostics (a picture it cannot read, and why) become log lines.
    platform::win::SetDebugOutput([](const char* szText) { g_Log.Append(szText).EndLine(g_cEndLine); });
    // Every presented frame is offered to the --shot requests.
    SetFramePresentedHook(SaveDueShots);
    // A music graph that plays on no sound device says why.
    CSound::SetMutedReason(platform::av::SoundMutedReason);
    // The pictures decode on another core while the window, the device and the scenes are made.
    host::gfx::DecodeEmbeddedPicturesAhead();

    CSetupDialog* pSetupDialog = new CSetupDialog(hInstance);
    pSetupDialog->Show();

    CDemoWindow* pWindow = new CDemoWindow(hInstance, g_SelectedMode);
    if (!pWindow->IniWindow(g_bFullscreen)) return FatalBox("Can't initiate the window!");
    if (!pWindow->InitDevice()) return FatalBox("Can't initiate the device!");
    std::unique_ptr<COffscreenNotice> pNotice = COffscreenNotice::FromPlatform();
    SetDemoWindow(pWindow);
    // From here, so that --profile also shows the loading screen's frames.
    GetStageProfile().SetGpuFinish([] { host::gfx::FinishGpuWork(GetDevice()); });
    GetStageProfile().Enable(g_Options.bProfile);
    std::unique_ptr<CProfileLog> pProfileLog;
    if (g_Options.bProfile) pProfileLog = std::make_unique<CProfileLog>();

    CControlPanel* pControlPanel = new CControlPanel(hInstance);
    if (!pControlPanel->CreateControlPanel(g_Options.bTools)) return FatalBox("Can't initiate the control window!");

    SetLoadingScreen(new CLoadingScreen());
    LoadingTick();

    g_fRunStart = g_Options.ofStart.value_or(0.0f);
    CDemo* pDemo = BuildDemo(EBuild::StartUp);

    std::unique_ptr<CCapture> pCapture = CCapture::FromOptions();
    if (pCapture) {
        g_fRunStart = pCapture->StartTime();
        GetDemoTimer()->SetRunStart(g_fRunStart);
    }
    std::unique_ptr<CBenchmark> pBenchmark = CBenchmark::FromOptions();

    std::unique_ptr<CScriptWatcher> pWatcher;
    if (!g_Options.strScriptFile.empty()) pWatcher = std::make_unique<CScriptWatcher>(g_Options.strScriptFile);

    // Stills are all a run without a window and without --until is for: it ends after the last one.
    const bool bEndAfterShots = g_Options.bShotsOnly && (g_Options.bHeadless || platform::win::NoDisplayFound());

    CRunHold hold(g_Options.bHold);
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
            TearDownDemo(pDemo);
            pDemo = BuildDemo(EBuild::AfterF1);
            frameRate.m_fReferenceTime = GetDemoTime();
            g_bReload = false;
        }
        if (pWatcher) pWatcher->Poll();
        ++g_iFrameCount;
        GetDemoTimer()->Update();
        hold.AfterClockUpdate();
        g_Timeline.AfterClockUpdate();
        if (pBenchmark) pBenchmark->BeginFrame();
        GetStageProfile().BeginFrame();
        if (pCapture) pCapture->BeginFrame();
        // A held run keeps its first frame on show: the effects that feed on the frames before (the blur's
        // trail, the videos) would move the picture on pass by pass.
        if (g_bPaused || hold.HeldTime()) {
            Sleep(10);
        } else {
            pDemo->Render();
            hold.AfterFrame();
        }
        if (pCapture) pCapture->EndFrame();
        const CStageTimes& stages = GetStageProfile().EndFrame();
        if (pBenchmark) pBenchmark->EndFrame(stages);
        if (pProfileLog) pProfileLog->Poll();
        if (pNotice) pNotice->EndFrame(GetDemoTime());
        frameRate.Pass(g_iFrameCount, GetDemoTime(), g_Timeline.Moves());
        GetDemoWindow()->SetTitle(g_Timeline.Title(g_bPaused, GetDemoTime(), frameRate.m_fFrameRate).View());
        if (g_Options.ofUntil && GetDemoTime() >= *g_Options.ofUntil) g_bRunning = false;
        if (bEndAfterShots && AllShotsTaken()) g_bRunning = false;
    }

    if (pNotice) pNotice->Finish();
    if (pProfileLog) pProfileLog->Flush();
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
    // F1 tears the demo down and builds it again: what the old one held must not stay resident.
    host::os::ReturnLargeBlocksWhenFreed();
    const HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
        char szText[128];
        sprintf_s(szText, sizeof szText, "CoInitialize() failed! hr=0x%x", static_cast<unsigned>(hr));
        return FatalBox(szText);
    }
    return RunWithErrorHandler(Run, hInstance);
}

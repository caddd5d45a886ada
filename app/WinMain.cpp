#include "app/WinMain.h"

#include <cstdlib>
#include <string>

#include "app/FrameRate.h"
#include "app/Log.h"
#include "app/Options.h"
#include "app/Registry.h"
#include "app/Timer.h"
#include "media/Sound.h"
#include "platform/win/Com.h"
#include "platform/win/Crt.h"
#include "script/XmlParser.h"

bool g_bRunning = true;
bool g_bReload = false;
bool g_bPaused = false;
int g_iFrameCount = 1;

namespace {

constexpr int kExitFailure = 1;   // after a "CRITICAL ERROR": a failure must not look like success

int FatalBox(const char* szText) {
    MessageBoxExA(nullptr, szText, "CRITICAL ERROR", MB_SYSTEMMODAL | MB_ICONERROR, 0);
    return kExitFailure;
}

int Run(HINSTANCE hInstance) {
    g_Log = CLog(hInstance, g_Options.strLogFile.empty() ? nullptr : g_Options.strLogFile.c_str());
    if (!g_Log.CreateLogWindow(g_Options.bTools)) return FatalBox("Can't initiate the log window!");

    SetSound(new CSound());

    CTimer* pTimer = new CTimer();
    pTimer->InitTimer();
    SetDemoTimer(pTimer);

    CXmlParser* pScriptStore = new CXmlParser();
    pScriptStore->LoadXmlFile("./script/demo.xml");
    pScriptStore->DumpContentToLog();
    SetScriptStore(pScriptStore);

    CFrameRate frameRate;
    frameRate.m_fReferenceTime = GetDemoTime();
    MSG msg{};
    while (g_bRunning) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        ++g_iFrameCount;
        GetDemoTimer()->Update();
        if (g_bPaused) Sleep(10);
        frameRate.Pass(g_iFrameCount, GetDemoTime());
        const std::string strTitle = FormatTitle(g_bPaused, GetDemoTime(), frameRate.m_fFrameRate);
        if (g_Options.ofUntil && GetDemoTime() >= *g_Options.ofUntil) g_bRunning = false;
    }

    g_Log.Append("WinMain end... Good bye!").EndLine(g_cEndLine);
    CoUninitialize();
    delete GetDemoTimer();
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

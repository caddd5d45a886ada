#include "core/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Options.h"
#include "core/Timer.h"
#include "platform/gfx/ReadBack.h"

int g_iFrameCount = 1;

namespace {
IDirect3DDevice9* g_pDevice = nullptr;
int g_iWindowWidth = 0;
int g_iWindowHeight = 0;
HINSTANCE g_hWindowInstance = nullptr;
CCamera* g_pGlobalCamera = nullptr;
CLoadingProgress* g_pLoadingScreen = nullptr;
CSound* g_pSound = nullptr;
CTimer* g_pDemoTimer = nullptr;
FlightClock g_pFlightClock = nullptr;
CXmlParser* g_pScriptStore = nullptr;
std::vector<bool> g_ShotsTaken;           // per --shot request
std::vector<CShotRequest> g_ShotsKnown;   // the requests g_ShotsTaken belongs to

bool SameShots(const std::vector<CShotRequest>& a, const std::vector<CShotRequest>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].fTime != b[i].fTime || a[i].strFile != b[i].strFile) return false;
    return true;
}
}  // namespace

// Only frames of the frame loop count (the loading screen presents before the clock is first sampled, at time 0).
void SaveDueShots() {
    if (g_Options.shots.empty() || !g_pDemoTimer || g_iFrameCount <= 1 || !g_pDevice) return;
    if (!SameShots(g_ShotsKnown, g_Options.shots)) {
        g_ShotsKnown = g_Options.shots;
        g_ShotsTaken.assign(g_Options.shots.size(), false);
    }
    const float t = g_pDemoTimer->GetTime();
    platform::gfx::Image image;
    for (std::size_t i = 0; i < g_Options.shots.size(); ++i) {
        if (g_ShotsTaken[i] || t < g_Options.shots[i].fTime) continue;
        g_ShotsTaken[i] = true;
        if (image.pixels.empty() && !platform::gfx::ReadBackBuffer(g_pDevice, &image)) continue;
        if (!platform::gfx::SavePng(image, g_Options.shots[i].strFile)) {
            // A run that renders stills has failed without them: end now, with the system's reason.
            const std::string strText = "lumaris: cannot write " + g_Options.shots[i].strFile + ": " + std::strerror(errno);
            std::fprintf(stderr, "%s\n", strText.c_str());
            g_Log.Append(strText).EndLine(g_cEndLine);
            ExitProcess(1);
        }
        const std::string strSaved = FormatString("lumaris: saved %s (demo time %.3f s)", g_Options.shots[i].strFile.c_str(),
                                                  static_cast<double>(t));
        std::fprintf(stderr, "%s\n", strSaved.c_str());
        std::fflush(stderr);
        g_Log.Append(strSaved).EndLine(g_cEndLine);
    }
}

bool AllShotsTaken() {
    if (g_Options.shots.empty() || !SameShots(g_ShotsKnown, g_Options.shots)) return false;
    for (bool bTaken : g_ShotsTaken)
        if (!bTaken) return false;
    return true;
}

void SetDevice(IDirect3DDevice9* pDevice) { g_pDevice = pDevice; }
IDirect3DDevice9* GetDevice() { return g_pDevice; }

void SetWindowFacts(int iWidth, int iHeight, HINSTANCE hInstance) {
    g_iWindowWidth = iWidth;
    g_iWindowHeight = iHeight;
    g_hWindowInstance = hInstance;
}
int GetWindowWidth() { return g_iWindowWidth; }
int GetWindowHeight() { return g_iWindowHeight; }
HINSTANCE GetWindowInstance() { return g_hWindowInstance; }

void SetGlobalCamera(CCamera* pCamera) { g_pGlobalCamera = pCamera; }
CCamera* GetGlobalCamera() {
    if (!g_pGlobalCamera) throw new CErrorException("Trying to get the global camera when none is set!");
    return g_pGlobalCamera;
}

void SetLoadingScreen(CLoadingProgress* pScreen) { g_pLoadingScreen = pScreen; }
// Scenes built with no loading screen registered (tools, tests) simply draw no progress.
void LoadingTick() {
    if (g_pLoadingScreen) g_pLoadingScreen->Tick();
}

void SetSound(CSound* pSound) { g_pSound = pSound; }
CSound* GetSound() { return g_pSound; }

void SetDemoTimer(CTimer* pTimer) { g_pDemoTimer = pTimer; }
CTimer* GetDemoTimer() { return g_pDemoTimer; }
float GetDemoTime() { return g_pDemoTimer->GetTime(); }
void SetDemoTime(float t) { g_pDemoTimer->SetTime(t); }
void SetFlightClock(FlightClock pClock) { g_pFlightClock = pClock; }
float GetFlightClockTime() { return g_pFlightClock ? g_pFlightClock() : GetDemoTime(); }

void SetScriptStore(CXmlParser* pStore) { g_pScriptStore = pStore; }
CXmlParser* GetScriptStore() { return g_pScriptStore; }

/*
 * Keeps the registered pointers and window facts in file-local variables that the setters simply
 * overwrite, so the latest registration wins and passing null withdraws a pointer.
 */
#include "core/Registry.h"

#include "core/Log.h"
#include "core/Timer.h"

int g_iFrameCount = 1;

namespace {
IDirect3DDevice9* g_pDevice = nullptr;
// Width and height read 0 until SetWindowFacts runs, so nothing may divide by them before that.
int g_iWindowWidth = 0;
int g_iWindowHeight = 0;
HINSTANCE g_hWindowInstance = nullptr;
CLoadingProgress* g_pLoadingScreen = nullptr;
CTimer* g_pDemoTimer = nullptr;
FlightClock g_pFlightClock = nullptr;
}  // namespace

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

void SetLoadingScreen(CLoadingProgress* pScreen) { g_pLoadingScreen = pScreen; }
// Scenes built with no loading screen registered (tools, tests) simply draw no progress.
void LoadingTick() {
    if (g_pLoadingScreen) g_pLoadingScreen->Tick();
}

void SetDemoTimer(CTimer* pTimer) { g_pDemoTimer = pTimer; }
CTimer* GetDemoTimer() { return g_pDemoTimer; }
// Needs a timer registered first: unlike LoadingTick, this and SetDemoTime use the pointer
// untested.
float GetDemoTime() { return g_pDemoTimer->GetTime(); }
void SetDemoTime(float t) { g_pDemoTimer->SetTime(t); }
void SetFlightClock(FlightClock pClock) { g_pFlightClock = pClock; }
// Chosen anew at each call, so registering null returns the caller to demo time; only that
// fallback needs the demo timer.
float GetFlightClockTime() { return g_pFlightClock ? g_pFlightClock() : GetDemoTime(); }

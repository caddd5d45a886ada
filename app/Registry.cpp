#include "app/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/LoadingScreen.h"
#include "app/Log.h"
#include "app/Options.h"
#include "app/Timer.h"
#include "app/WinMain.h"
#include "platform/gfx/ReadBack.h"
#include "render/D3DX.h"
#include "script/XmlParser.h"

namespace {
CDemoWindow* g_pDemoWindow = nullptr;
CD3DX* g_pD3DX = nullptr;
CCamera* g_pGlobalCamera = nullptr;
CLoadingScreen* g_pLoadingScreen = nullptr;
CSound* g_pSound = nullptr;
CTimer* g_pDemoTimer = nullptr;
CXmlParser* g_pScriptStore = nullptr;
std::vector<bool> g_ShotsTaken;           // per --shot request
std::vector<CShotRequest> g_ShotsKnown;   // the requests g_ShotsTaken belongs to

bool SameShots(const std::vector<CShotRequest>& a, const std::vector<CShotRequest>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].fTime != b[i].fTime || a[i].strFile != b[i].strFile) return false;
    return true;
}

// --shot: the first frame presented at a demo time >= S is saved. Only frames of the frame loop count
// (the loading screen presents before the clock is first sampled, at time 0).
void SaveDueShots() {
    if (g_Options.shots.empty() || !g_pDemoTimer || g_iFrameCount <= 1 || !g_pD3DX) return;
    if (!SameShots(g_ShotsKnown, g_Options.shots)) {
        g_ShotsKnown = g_Options.shots;
        g_ShotsTaken.assign(g_Options.shots.size(), false);
    }
    const float t = g_pDemoTimer->GetTime();
    platform::gfx::Image image;
    for (std::size_t i = 0; i < g_Options.shots.size(); ++i) {
        if (g_ShotsTaken[i] || t < g_Options.shots[i].fTime) continue;
        g_ShotsTaken[i] = true;
        if (image.pixels.empty() && !platform::gfx::ReadBackBuffer(g_pD3DX->GetDevice(), &image)) continue;
        if (!platform::gfx::SavePng(image, g_Options.shots[i].strFile)) {
            // A run that renders stills has failed without them: end now, with the system's reason.
            const std::string strText = "lumaris: cannot write " + g_Options.shots[i].strFile + ": " + std::strerror(errno);
            std::fprintf(stderr, "%s\n", strText.c_str());
            g_Log.Append(strText).EndLine(g_cEndLine);
            ExitProcess(1);
        }
    }
}
}  // namespace

void SetDemoWindow(CDemoWindow* pWindow) { g_pDemoWindow = pWindow; }
CDemoWindow* GetDemoWindow() { return g_pDemoWindow; }

void SetD3DX(CD3DX* pD3DX) { g_pD3DX = pD3DX; }
CD3DX* GetD3DX() { return g_pD3DX; }
IDirect3DDevice9* GetDevice() { return g_pD3DX ? g_pD3DX->GetDevice() : nullptr; }

void BeginFrame(D3DCOLOR color) { g_pD3DX->BeginFrame(color); }
void EndFrame() {
    g_pD3DX->EndFrame();
    SaveDueShots();
}

void SetGlobalCamera(CCamera* pCamera) { g_pGlobalCamera = pCamera; }
CCamera* GetGlobalCamera() {
    if (!g_pGlobalCamera) throw new CErrorException("Trying to get the global camera when none is set!");
    return g_pGlobalCamera;
}

void SetLoadingScreen(CLoadingScreen* pScreen) { g_pLoadingScreen = pScreen; }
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

void SetScriptStore(CXmlParser* pStore) { g_pScriptStore = pStore; }
CXmlParser* GetScriptStore() { return g_pScriptStore; }
void RegisterControllable(CXmlControlable* pObject) { GetScriptStore()->AddControlable(pObject); }
void UnregisterControllable(CXmlControlable* pObject) { GetScriptStore()->RemoveControlable(pObject); }

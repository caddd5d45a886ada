#include "app/Registry.h"

#include "app/Log.h"
#include "app/Timer.h"
#include "script/XmlParser.h"

namespace {
CDemoWindow* g_pDemoWindow = nullptr;
CD3DX* g_pD3DX = nullptr;
CCamera* g_pGlobalCamera = nullptr;
CLoadingScreen* g_pLoadingScreen = nullptr;
CSound* g_pSound = nullptr;
CTimer* g_pDemoTimer = nullptr;
CXmlParser* g_pScriptStore = nullptr;
}  // namespace

void SetDemoWindow(CDemoWindow* pWindow) { g_pDemoWindow = pWindow; }
CDemoWindow* GetDemoWindow() { return g_pDemoWindow; }

void SetD3DX(CD3DX* pD3DX) { g_pD3DX = pD3DX; }
CD3DX* GetD3DX() { return g_pD3DX; }

void SetGlobalCamera(CCamera* pCamera) { g_pGlobalCamera = pCamera; }
CCamera* GetGlobalCamera() {
    if (!g_pGlobalCamera) throw new CErrorException("Trying to get the global camera when none is set!");
    return g_pGlobalCamera;
}

void SetLoadingScreen(CLoadingScreen* pScreen) { g_pLoadingScreen = pScreen; }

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

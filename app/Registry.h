// The registry: free functions through which every part reaches the one render window, device wrapper,
// global camera, loading screen, music player, demo clock and script store. It owns none of them.
#pragma once
#include <cstdint>

class CDemoWindow;
class CD3DX;
class CCamera;
class CLoadingScreen;
class CSound;
class CTimer;
class CXmlParser;
class CXmlControlable;
struct IDirect3DDevice9;
using D3DCOLOR = std::uint32_t;

void SetDemoWindow(CDemoWindow* pWindow);
CDemoWindow* GetDemoWindow();

void SetD3DX(CD3DX* pD3DX);
CD3DX* GetD3DX();
IDirect3DDevice9* GetDevice();

void SetGlobalCamera(CCamera* pCamera);
CCamera* GetGlobalCamera();   // throws when none is set

void SetLoadingScreen(CLoadingScreen* pScreen);
void LoadingTick();

void SetSound(CSound* pSound);
CSound* GetSound();

void SetDemoTimer(CTimer* pTimer);
CTimer* GetDemoTimer();
float GetDemoTime();
void SetDemoTime(float t);

void SetScriptStore(CXmlParser* pStore);
CXmlParser* GetScriptStore();
void RegisterControllable(CXmlControlable* pObject);
void UnregisterControllable(CXmlControlable* pObject);

void BeginFrame(D3DCOLOR color);
void EndFrame();

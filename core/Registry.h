// The registry: free functions through which every part reaches the one device, the render window's size,
// the loading screen and the demo clock. It owns none of them; the program's entry and the render window
// register them. The global camera, the music player and the script store are registered the same way,
// beside their classes (render/Camera.h, media/Sound.h, script/XmlParser.h).
#pragma once
#include "platform/win/Windows.h"

class CTimer;
struct IDirect3DDevice9;

// The device of the registered device wrapper (render/D3DX.h registers it); null while there is none.
void SetDevice(IDirect3DDevice9* pDevice);
IDirect3DDevice9* GetDevice();

// The render window as the subsystems see it: the size of its display mode and the module its
// resources come from. They never change while the window lives.
void SetWindowFacts(int iWidth, int iHeight, HINSTANCE hInstance);
int GetWindowWidth();
int GetWindowHeight();
HINSTANCE GetWindowInstance();

// What draws the loading progress; the loading screen registers itself as one.
class CLoadingProgress {
public:
    virtual ~CLoadingProgress() = default;
    virtual void Tick() = 0;
};
void SetLoadingScreen(CLoadingProgress* pScreen);
void LoadingTick();

void SetDemoTimer(CTimer* pTimer);
CTimer* GetDemoTimer();
float GetDemoTime();
void SetDemoTime(float t);
// The clock the free-flight camera steps by: the demo time, unless the tools hold a moment and give a
// clock that runs on while the demo time stands still.
using FlightClock = float (*)();
void SetFlightClock(FlightClock pClock);
float GetFlightClockTime();

// Passes of the frame loop so far; 1 while the program is still building (the loading screen's frames).
extern int g_iFrameCount;

// The program entry: builds the process-wide objects, runs the frame loop and shuts down.
#pragma once
#include "platform/win/Windows.h"

extern bool g_bRunning;
extern bool g_bReload;
extern bool g_bPaused;
extern int g_iFrameCount;

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

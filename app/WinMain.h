// The program entry: builds the process-wide objects, runs the frame loop and shuts down.
#pragma once
#include "core/Registry.h"
#include "platform/win/Windows.h"

extern bool g_bRunning;
extern bool g_bReload;
extern bool g_bPaused;

// Runs `body` inside the one handler for CErrorException*: the text goes to a "CRITICAL ERROR" box and the
// process ends with exit code 1. Returns what `body` returns.
int RunWithErrorHandler(int (*body)(HINSTANCE), HINSTANCE hInstance);

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

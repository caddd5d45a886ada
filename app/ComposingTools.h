// The composers' input in the render window: held keys feed the free flight, '+'/'-' set its speed, a drag
// with the left button turns the global camera, Space copies the camera to the clipboard in script syntax.
#pragma once
#include <string>

#include "platform/win/Windows.h"

extern bool g_bMouseDown;   // left button held

// Called by the render window's procedure with the message's parameters.
void ToolsKeyDown(WPARAM wParam);
void ToolsKeyUp(WPARAM wParam);
void ToolsChar(WPARAM wParam);
void ToolsMouse(HWND hWnd, UINT uMsg, LPARAM lParam);

// F2: shows the log window and the control panel, or hides both.
void ToggleToolWindows();

// The global camera's eye, look-at and up as three script vectors.
std::string FormatCameraDump();

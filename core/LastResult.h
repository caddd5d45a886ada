// The program-wide last result: every Direct3D, D3DX and DirectShow call stores its HRESULT here.
// Nothing decides anything on it; it is there to be looked at.
#pragma once
#include "platform/win/Windows.h"

extern HRESULT g_hr;

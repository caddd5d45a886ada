#include "demo/LumarisScene1.h"

#include "app/Registry.h"
#include "render/D3DX.h"

CLumarisScene1::CLumarisScene1() = default;

CLumarisScene1::~CLumarisScene1() = default;

void CLumarisScene1::Render(float) { g_hr = GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, kPlaceholderColor, 1.0f, 0); }

void CLumarisScene1::UpdateFromXml() {}

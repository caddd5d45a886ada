#include "demo/LumarisScene2.h"

#include "app/Registry.h"
#include "render/D3DX.h"

CLumarisScene2::CLumarisScene2() = default;

CLumarisScene2::~CLumarisScene2() = default;

void CLumarisScene2::Render(float) { g_hr = GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, kPlaceholderColor, 1.0f, 0); }

void CLumarisScene2::UpdateFromXml() {}

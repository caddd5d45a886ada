#include "demo/LumarisScene4.h"

#include "app/Registry.h"
#include "render/D3DX.h"

CLumarisScene4::CLumarisScene4() = default;

CLumarisScene4::~CLumarisScene4() = default;

void CLumarisScene4::Render(float) { g_hr = GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, kPlaceholderColor, 1.0f, 0); }

void CLumarisScene4::UpdateFromXml() {}

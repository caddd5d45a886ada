/*
 * Enables one light slot of the device and fills it as a directional light. The constructor
 * already calls the registered device, so the device must exist first.
 */
#include "render/Light.h"

#include "core/Log.h"
#include "core/Registry.h"
#include "render/D3DX.h"

CLight::CLight(DWORD dwIndex) : m_Light{}, m_dwIndex(dwIndex) {
    g_Log.StartScope("CLight::CLight");
    g_Log.Append("- Creating light nr: ").AppendInt(static_cast<int>(dwIndex)).EndLine(g_cEndLine);
    g_hr = GetDevice()->LightEnable(m_dwIndex, TRUE);
    g_Log.EndScope();
}

void CLight::InitStandardDirectionLight(D3DXVECTOR3 vDirection) {
    g_Log.StartScope("CLight::InitStandardDirectionLight");
    // Starting from zeros leaves no attenuation or cone values from earlier use.
    m_Light = D3DLIGHT9{};
    m_Light.Type = D3DLIGHT_DIRECTIONAL;
    m_Light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    m_Light.Specular = {0.3f, 0.3f, 0.3f, 0.0f};
    m_Light.Ambient = {0.3f, 0.3f, 0.3f, 0.0f};
    // Direct3D ignores position and range for directional lights; only the direction and the
    // colours count.
    m_Light.Position = {-1000.0f, 1000.0f, 0.0f};
    m_Light.Direction = vDirection;
    m_Light.Range = D3DLIGHT_RANGE_MAX;
    g_hr = GetDevice()->SetLight(m_dwIndex, &m_Light);
    g_Log.EndScope();
}

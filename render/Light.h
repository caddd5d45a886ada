// One fixed-function light of the device. The demo makes light 0 a white directional light once; the
// device light stays enabled for the rest of the run.
#pragma once
#include "platform/gfx/D3DXMath.h"

class CLight {
public:
    explicit CLight(DWORD dwIndex);   // enables that device light

    void InitStandardDirectionLight(D3DXVECTOR3 vDirection);

    D3DLIGHT9 m_Light;
    DWORD m_dwIndex;   // device light slot
};

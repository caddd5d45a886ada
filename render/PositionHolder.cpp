/*
 * Builds an object's world matrix and swaps it with the device's around a draw. Each object has
 * room for one saved matrix, so apply and restore must alternate on the same object, while
 * different objects may nest.
 */
#include "render/PositionHolder.h"

#include "core/Registry.h"
#include "render/D3DX.h"

CPositionHolder::CPositionHolder() { D3DXMatrixIdentity(&m_matWorld); }

CPositionHolder::~CPositionHolder() = default;

// The angle is in radians and the axis passes through the origin, so an earlier Translate is swung
// round too: an object moved to (5, 0, 0) and given a half turn about y ends at (-5, 0, 0).
void CPositionHolder::Rotate(float x, float y, float z, float fAngle) {
    const D3DXVECTOR3 vAxis(x, y, z);
    D3DXMATRIX matRotation;
    D3DXMatrixRotationAxis(&matRotation, &vAxis, fAngle);
    D3DXMatrixMultiply(&m_matWorld, &m_matWorld, &matRotation);
}

void CPositionHolder::Translate(float x, float y, float z) {
    D3DXMATRIX matTranslation;
    D3DXMatrixTranslation(&matTranslation, x, y, z);
    D3DXMatrixMultiply(&m_matWorld, &m_matWorld, &matTranslation);
}

void CPositionHolder::Scale(float x, float y, float z) {
    D3DXMATRIX matScaling;
    D3DXMatrixScaling(&matScaling, x, y, z);
    D3DXMatrixMultiply(&m_matWorld, &m_matWorld, &matScaling);
}

HRESULT CPositionHolder::ApplyWorldTransform() {
    g_hr = GetDevice()->GetTransform(D3DTS_WORLD, &m_matSavedWorld);
    g_hr = GetDevice()->SetTransform(D3DTS_WORLD, &m_matWorld);
    D3DXMatrixIdentity(&m_matWorld);
    return g_hr;
}

HRESULT CPositionHolder::RestoreWorldTransform() {
    g_hr = GetDevice()->SetTransform(D3DTS_WORLD, &m_matSavedWorld);
    return g_hr;
}

// The world transform of one object. A scene composes it anew before each draw; applying it to the device
// resets it to identity, so a transform holds for exactly one draw.
#pragma once
#include "platform/gfx/D3DXMath.h"

class CPositionHolder {
public:
    CPositionHolder();
    virtual ~CPositionHolder();

    // Each multiplies onto the right of the current matrix: the operation called first acts on the vertices first.
    void Rotate(float x, float y, float z, float fAngle);
    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);

    // Saves the device's world transform, sets this one, and resets this one to identity.
    HRESULT ApplyWorldTransform();
    // Puts the saved world transform back on the device.
    HRESULT RestoreWorldTransform();

    D3DXMATRIX m_matWorld;        // for the next draw
    D3DXMATRIX m_matSavedWorld;   // the device's, while the object draws
};

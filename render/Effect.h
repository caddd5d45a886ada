// One D3DX effect compiled from an effect text embedded as an RCDATA resource, with one technique made
// current. Owners set its parameters by name and run its passes on m_pEffect directly.
#pragma once
#include "platform/gfx/Effect.h"

class CEffect {
public:
    CEffect();
    virtual ~CEffect();

    // Throws "Effect complie error: ..." when the effect cannot be made.
    void LoadEffectFromResource(int iId);
    // Throws "Effect Techique not found!" when the effect has no technique of that name.
    HRESULT InitiateTechniceInEffect(const char* szName);

    ID3DXEffect* m_pEffect;   // owned
    UINT m_uPasses;           // written by every Begin
};

// An off-screen colour target with its own projection. Between BeginRender and EndRender everything drawn
// goes into m_pTexture; EndRender puts back the render target and projection that BeginRender replaced,
// so pairs may nest. The device's depth-stencil buffer stays bound: a target is no larger than the back
// buffer. Both calls end the current scene and begin a new one.
#pragma once
#include "platform/gfx/D3DXMath.h"

class CRenderToTexture {
public:
    CRenderToTexture(int iWidth, int iHeight, float fNear, float fFar);
    ~CRenderToTexture();

    HRESULT BeginRender();
    // Like BeginRender, for a pass that replaces every pixel of the target: its colour is not cleared
    // first. Its region of the depth-stencil buffer is cleared only with bClearDepth; a pass may leave that
    // to an earlier one whose target held its region, when nothing has drawn with depth since.
    HRESULT BeginOverwrite(bool bClearDepth);
    // Like BeginRender, but the target starts as a copy of the current render target instead of cleared,
    // and the depth buffer and projection stay as they are: the drawing goes on from where the current
    // pass stands, so what two passes share is drawn once. The current target must be of this size.
    HRESULT BeginRenderFromCurrent();
    // While begun: draws go on into this target and, as render target 1, into the target BeginRender
    // replaced, for pixel functions that fill both. Fails, changing nothing, where the device cannot draw
    // into the two together. EndRender takes the second target away too.
    HRESULT DrawIntoSavedToo();
    HRESULT StopDrawingIntoSaved();
    HRESULT EndRender();

    int m_iWidth, m_iHeight;
    float m_fNear, m_fFar;
    D3DXMATRIX m_matProjection;
    D3DXMATRIX m_matSavedProjection;
    IDirect3DTexture9* m_pTexture;        // owned; users bind it as an effect texture
    IDirect3DSurface9* m_pSurface;        // owned; level 0 of the texture
    IDirect3DSurface9* m_pSavedSurface;   // render target 0 as BeginRender found it

private:
    HRESULT Begin(DWORD dwClearFlags);
};

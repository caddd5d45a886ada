/*
 * Redirects drawing into a texture and back again. The begin calls save render target 0 and the
 * projection, and EndRender restores both. m_pSavedSurface is also the mark of a begun target:
 * while it is set, another begin on the same object is refused, and while it is null, EndRender
 * and the calls for the second target are. Callers must be inside a scene, and are inside one
 * again afterwards.
 */
#include "render/RenderToTexture.h"

#include "core/Log.h"
#include "core/Registry.h"
#include "render/D3DX.h"

CRenderToTexture::CRenderToTexture(int iWidth, int iHeight, float fNear, float fFar)
    : m_iWidth(iWidth),
      m_iHeight(iHeight),
      m_fNear(fNear),
      m_fFar(fFar),
      m_pTexture(nullptr),
      m_pSurface(nullptr),
      m_pSavedSurface(nullptr) {
    g_Log.StartScope("CRenderToTexture::CRenderToTexture");
    g_Log.Append("- Creating render texture, width: ")
        .AppendInt(iWidth)
        .Append(" height: ")
        .AppendInt(iHeight)
        .EndLine(g_cEndLine);
    g_hr = GetDevice()->CreateTexture(static_cast<UINT>(iWidth), static_cast<UINT>(iHeight), 1, D3DUSAGE_RENDERTARGET,
                                      D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &m_pTexture, nullptr);
    // If the texture could not be made, m_pSurface stays null, and that is what the begin calls
    // test. The surface is a reference of its own, released separately from the texture.
    if (m_pTexture) g_hr = m_pTexture->GetSurfaceLevel(0, &m_pSurface);
    g_Log.Append("- Creating projection matrix").EndLine(g_cEndLine);
    // The aspect ratio is the target's own: 256 by 256 gives 1, whatever the shape of the window.
    D3DXMatrixPerspectiveFovLH(&m_matProjection, D3DX_PI / 4.0f,
                               static_cast<float>(iWidth) / static_cast<float>(iHeight), fNear, fFar);
    g_Log.EndScope();
}

CRenderToTexture::~CRenderToTexture() {
    if (m_pSurface) m_pSurface->Release();
    if (m_pTexture) m_pTexture->Release();
}

HRESULT CRenderToTexture::BeginRender() {
    return Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
}

HRESULT CRenderToTexture::BeginOverwrite(bool bClearDepth) {
    return Begin(bClearDepth ? D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL : 0);
}

HRESULT CRenderToTexture::Begin(DWORD dwClearFlags) {
    // A target that could not be made, or one already begun, changes nothing.
    if (!m_pSurface || m_pSavedSurface) return D3DERR_INVALIDCALL;
    IDirect3DDevice9* pDevice = GetDevice();
    g_hr = pDevice->EndScene();
    g_hr = pDevice->GetTransform(D3DTS_PROJECTION, &m_matSavedProjection);
    // GetRenderTarget adds a reference, which is held until EndRender releases it.
    g_hr = pDevice->GetRenderTarget(0, &m_pSavedSurface);
    g_hr = pDevice->SetRenderTarget(0, m_pSurface);
    // The clear keeps to the new target's viewport: a smaller target clears only its corner of the depth.
    if (dwClearFlags) g_hr = pDevice->Clear(0, nullptr, dwClearFlags, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    g_hr = pDevice->BeginScene();
    g_hr = pDevice->SetTransform(D3DTS_PROJECTION, &m_matProjection);
    return g_hr;
}

HRESULT CRenderToTexture::BeginRenderFromCurrent() {
    if (!m_pSurface || m_pSavedSurface) return D3DERR_INVALIDCALL;
    IDirect3DDevice9* pDevice = GetDevice();
    IDirect3DSurface9* pCurrent = nullptr;
    g_hr = pDevice->GetRenderTarget(0, &pCurrent);
    D3DSURFACE_DESC desc{};
    if (pCurrent) g_hr = pCurrent->GetDesc(&desc);
    // Equal sizes make the copy below pixel for pixel, and keep the depth values already written
    // in line with the copied picture.
    if (!pCurrent || desc.Width != static_cast<UINT>(m_iWidth) || desc.Height != static_cast<UINT>(m_iHeight)) {
        if (pCurrent) pCurrent->Release();
        return D3DERR_INVALIDCALL;
    }
    g_hr = pDevice->EndScene();
    // Saved although this pass keeps the projection, because EndRender sets the saved one in any
    // case and would otherwise put back an old matrix.
    g_hr = pDevice->GetTransform(D3DTS_PROJECTION, &m_matSavedProjection);
    g_hr = pDevice->StretchRect(pCurrent, nullptr, m_pSurface, nullptr, D3DTEXF_NONE);
    m_pSavedSurface = pCurrent;   // the reference GetRenderTarget added, as BeginRender keeps it
    g_hr = pDevice->SetRenderTarget(0, m_pSurface);
    g_hr = pDevice->BeginScene();
    return g_hr;
}

HRESULT CRenderToTexture::DrawIntoSavedToo() {
    if (!m_pSavedSurface) return D3DERR_INVALIDCALL;
    return g_hr = GetDevice()->SetRenderTarget(1, m_pSavedSurface);
}

HRESULT CRenderToTexture::StopDrawingIntoSaved() {
    if (!m_pSavedSurface) return D3DERR_INVALIDCALL;
    // The target itself stays begun; EndRender is still due.
    return g_hr = GetDevice()->SetRenderTarget(1, nullptr);
}

HRESULT CRenderToTexture::EndRender() {
    if (!m_pSavedSurface) return D3DERR_INVALIDCALL;
    IDirect3DDevice9* pDevice = GetDevice();
    // Slot 1 is emptied first, whether it was used or not, so the saved surface is not bound to
    // both slots when it returns to slot 0.
    g_hr = pDevice->SetRenderTarget(1, nullptr);
    g_hr = pDevice->EndScene();
    g_hr = pDevice->SetRenderTarget(0, m_pSavedSurface);
    // The device holds its own reference to the bound target, so this one can go. The null then
    // allows the next begin.
    m_pSavedSurface->Release();
    m_pSavedSurface = nullptr;
    g_hr = pDevice->BeginScene();
    g_hr = pDevice->SetTransform(D3DTS_PROJECTION, &m_matSavedProjection);
    return g_hr;
}

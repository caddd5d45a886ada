#include "fx/StripeFX.h"

#include <algorithm>
#include <utility>

#include "core/LastResult.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "render/D3DX.h"
#include "render/StageProfile.h"

CStripeFX::CStripeFX() : m_fOffset(0.0f), m_fSpan(0.0f), m_fSpeed(0.5f), m_iType(1) {
    SetAlphaBlend(D3DBLEND_SRCCOLOR, D3DBLEND_ONE);
    AddRenderState(D3DRS_ZENABLE, FALSE);
    AddSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    AddSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    AddSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    UpdateTexCoords();
}

CStripeFX::~CStripeFX() = default;

void CStripeFX::LoadStripeTexture(std::string strDirectory, std::string strName) {
    LoadTexture(std::move(strDirectory), std::move(strName));
    m_Brightness = TexelBrightness::Of(m_pTexture);
    m_fWidth = static_cast<float>(GetWindowWidth());
    m_fHeight = static_cast<float>(GetWindowHeight());
}

void CStripeFX::UpdateTexCoords() {
    const float o = m_fOffset, s = m_fSpan;
    // Corners top-left, top-right, bottom-right, bottom-left.
    auto set = [this](int i, float u, float v) {
        m_TexCoords[i].u = u;
        m_TexCoords[i].v = v;
    };
    if (m_iType == 1) {
        set(0, o, 0.0f), set(1, o + s, 0.0f), set(2, o + s, 1.0f), set(3, o, 1.0f);
    } else if (m_iType == 0) {
        set(0, 0.0f, o), set(1, 1.0f, o), set(2, 1.0f, o + s), set(3, 0.0f, o + s);
    } else {
        throw new CErrorException("Design Error! Unknow stripe type.");
    }
}

void CStripeFX::Update(float fTime) {
    CStageScope stripes(STAGE_STRIPES);
    // Absolute demo time: the stripes depend only on the time, not on when they started to be drawn.
    m_fOffset = m_fSpeed * fTime;
    UpdateTexCoords();
    // Set on the device itself, not through the state holder, so it stays set after the draw.
    g_hr = GetDevice()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    CTextureImage::Update(fTime);
}

bool CStripeFX::AddsSourceSquared() const {
    IDirect3DDevice9* pDevice = GetDevice();
    auto address = [pDevice](D3DSAMPLERSTATETYPE s) {
        DWORD v = 0;
        pDevice->GetSamplerState(0, s, &v);
        return v;
    };
    auto eightBitTarget = [pDevice] {
        IDirect3DSurface9* pTarget = nullptr;
        D3DSURFACE_DESC desc{};
        if (FAILED(pDevice->GetRenderTarget(0, &pTarget)) || !pTarget) return false;
        const HRESULT hr = pTarget->GetDesc(&desc);
        pTarget->Release();
        return SUCCEEDED(hr) && (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8);
    };
    auto secondTarget = [pDevice] {
        IDirect3DSurface9* pTarget = nullptr;
        if (FAILED(pDevice->GetRenderTarget(1, &pTarget)) || !pTarget) return false;
        pTarget->Release();
        return true;
    };
    return m_pTexture && m_vPosition.z == 0.0f && ModulatesTextureByColor() &&
           BlendsAs(D3DBLEND_SRCCOLOR, D3DBLEND_ONE) && address(D3DSAMP_ADDRESSU) == D3DTADDRESS_WRAP &&
           address(D3DSAMP_ADDRESSV) == D3DTADDRESS_WRAP && eightBitTarget() && !secondTarget();
}

bool CStripeFX::BandsThatChange(bool bMagnified, std::vector<RECT>* pBands) const {
    if (!bMagnified || m_iType != 1 || !AddsSourceSquared()) return false;
    // Rows of the same band a few apart are drawn as one: each draw has its own cost.
    constexpr int kJoin = 8;
    D3DVIEWPORT9 viewport{};
    g_hr = GetDevice()->GetViewport(&viewport);
    const D3DCOLOR color = QuadColor();
    const unsigned uColorByte = std::max({(color >> 16) & 0xFFu, (color >> 8) & 0xFFu, color & 0xFFu});
    // Type 1's u runs from the offset at the left edge to offset + span at the right one, v from 0 to 1.
    const float fU0 = m_TexCoords[0].u, fU1 = m_TexCoords[1].u;
    const LONG x0 = static_cast<LONG>(viewport.X), x1 = x0 + static_cast<LONG>(viewport.Width);
    const int iRows = static_cast<int>(viewport.Y + viewport.Height);
    const std::vector<RowRange> rows =
        RowsAddingLight(m_Brightness, m_vPosition.y, m_fHeight, iRows, fU0, fU1, uColorByte, kJoin);
    // Bands drawn one by one cost more than their rows: where most rows are lit the quad is drawn whole.
    int iLit = 0;
    for (const RowRange& r : rows) iLit += r.last - r.first;
    if (4 * iLit > 3 * static_cast<int>(viewport.Height)) return false;
    pBands->clear();
    for (const RowRange& r : rows) pBands->push_back({x0, r.first, x1, r.last});
    return true;
}

#include "fx/StripeFX.h"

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

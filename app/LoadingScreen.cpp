#include "app/LoadingScreen.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "core/Registry.h"
#include "render/D3DX.h"
#include "render/StageProfile.h"
#include "render/TextureImage.h"

namespace {
constexpr float kProgressStep = 1.0f / 34.0f;   // a fixed step, not derived from the number of ticks
}

CLoadingScreen::CLoadingScreen() : m_pImage(nullptr), m_fProgress(0.0f), m_iTicks(0) {
    m_pImage = new CTextureImage;
    m_pImage->LoadTexture("./data", "tovik_load.jpg");
    m_pImage->AddSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_pImage->AddSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

RECT CLoadingScreen::NewColumns(float fFrom, float fTo) {
    const float fWidth = static_cast<float>(GetWindowWidth());
    const LONG lWidth = static_cast<LONG>(GetWindowWidth());
    const LONG lLeft = std::clamp(static_cast<LONG>(std::floor(fFrom * fWidth)) - 1, LONG{0}, lWidth);
    const LONG lRight = std::clamp(static_cast<LONG>(std::ceil(fTo * fWidth)) + 1, lLeft, lWidth);
    return {lLeft, 0, lRight, static_cast<LONG>(GetWindowHeight())};
}

void CLoadingScreen::Tick() {
    ++m_iTicks;
    g_Log.Append("-- Loading tick: ").AppendInt(m_iTicks).EndLine(g_cEndLine);
    const float fShown = m_fProgress;
    m_fProgress += kProgressStep;
    m_pImage->m_fWidth = static_cast<float>(GetWindowWidth()) * m_fProgress;
    m_pImage->m_fHeight = static_cast<float>(GetWindowHeight());
    // The part left of the edge is shown at full window scale, not squeezed.
    const float uv[4][2] = {{0, 0}, {m_fProgress, 0}, {m_fProgress, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        m_pImage->m_TexCoords[i].u = uv[i][0];
        m_pImage->m_TexCoords[i].v = uv[i][1];
    }
    // A frame of its own for the stage profile, unless it is drawn inside one.
    CStageProfile& profile = GetStageProfile();
    const bool bOwnFrame = !profile.InFrame();
    if (bOwnFrame) profile.BeginFrame();
    const EStage ePrevious = profile.Switch(STAGE_LOADING);
    // No frame since the last tick's: the back buffer holds it, and the columns left of its edge stay as
    // they are. Cleared and drawn through a scissor rectangle, the new ones get exactly the pixels a whole
    // redraw would give them; those right of the new edge are still black.
    const bool bShownKept = m_uShownFrame != 0 && FramesPresented() == m_uShownFrame;
    const RECT columns = NewColumns(fShown, m_fProgress);
    IDirect3DDevice9* pDevice = GetDevice();
    if (!bShownKept) {
        BeginFrame(0xFF000000);
        static_cast<CSchedulerObject*>(m_pImage)->Update(0.0f);
    } else if (columns.right > columns.left) {
        DWORD dwScissor = FALSE;
        RECT saved{};
        g_hr = pDevice->GetRenderState(D3DRS_SCISSORTESTENABLE, &dwScissor);
        g_hr = pDevice->GetScissorRect(&saved);
        g_hr = pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        g_hr = pDevice->SetScissorRect(&columns);
        BeginFrame(0xFF000000);   // the clear keeps to the scissor rectangle
        static_cast<CSchedulerObject*>(m_pImage)->Update(0.0f);
        g_hr = pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, dwScissor);
        g_hr = pDevice->SetScissorRect(&saved);
    } else {
        g_hr = pDevice->BeginScene();   // past the right edge nothing changes
    }
    profile.Switch(STAGE_PRESENT);
    EndFrame();
    m_uShownFrame = FramesPresented();
    profile.Switch(ePrevious);
    if (bOwnFrame) profile.EndFrame();
}

#include "app/LoadingScreen.h"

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

void CLoadingScreen::Tick() {
    ++m_iTicks;
    g_Log.Append("-- Loading tick: ").AppendInt(m_iTicks).EndLine(g_cEndLine);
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
    BeginFrame(0xFF000000);
    static_cast<CSchedulerObject*>(m_pImage)->Update(0.0f);
    profile.Switch(STAGE_PRESENT);
    EndFrame();
    profile.Switch(ePrevious);
    if (bOwnFrame) profile.EndFrame();
}

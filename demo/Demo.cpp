#include "demo/Demo.h"

#include "core/Registry.h"
#include "core/Timer.h"
#include "demo/FreeFlight.h"
#include "demo/LumarisScene1.h"
#include "demo/LumarisScene2.h"
#include "demo/LumarisScene4.h"
#include "media/MediaFiles.h"
#include "media/Sound.h"
#include "platform/win/Windows.h"
#include "render/Camera.h"
#include "render/D3DX.h"
#include "render/Light.h"
#include "render/StageProfile.h"
#include "script/ScriptValue.h"

CDemo::CDemo()
    : m_pCamera(nullptr), m_pLight(nullptr), m_pScene1(nullptr), m_pScene2(nullptr), m_pScene4(nullptr) {
    m_pCamera = new CCamera;
    m_pCamera->CreateCamera(1.0f, 5000.0f);
    m_pCamera->SetView(D3DXVECTOR3(752.65f, -10.72f, 31.75f), D3DXVECTOR3(255.53f, 35.57f, 58.85f),
                       D3DXVECTOR3(0.09f, 1.0f, -0.0f));
    SetGlobalCamera(m_pCamera);

    m_pLight = new CLight(0);
    m_pLight->InitStandardDirectionLight(D3DXVECTOR3(0.0f, 0.0f, 1.0f));

    m_pScene1 = new CLumarisScene1;
    m_pScene2 = new CLumarisScene2;
    m_pScene4 = new CLumarisScene4;

    // The baseline goes straight to the device, past every state holder.
    IDirect3DDevice9* pDevice = GetDevice();
    g_hr = pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    g_hr = pDevice->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    g_hr = pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    g_hr = pDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
    g_hr = pDevice->SetRenderState(D3DRS_AMBIENT, 0x00FFFFFF);
    g_hr = pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    g_hr = pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    g_hr = pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);

    // The music starts at the end of loading; the first frame puts it back in step with the clock.
    GetSound()->LoadMP3(FindMediaFile("Lumaris.mp3"));
    GetSound()->Play();
}

CDemo::~CDemo() = default;

void CDemo::ReleaseScenes() {
    delete m_pScene4;
    delete m_pScene2;
    delete m_pScene1;
    m_pScene1 = nullptr, m_pScene2 = nullptr, m_pScene4 = nullptr;
    SetGlobalCamera(nullptr);   // it may be one of the scenes' cameras
    delete m_pCamera;
    delete m_pLight;
    m_pCamera = nullptr, m_pLight = nullptr;
}

CDemo::EScene CDemo::ChooseScene(float t) {
    // Asked every frame (and by the capture for every frame it plans): bound once to the store.
    static CScriptValue<float> s_scene1End("Scene1_EndTime"), s_scene2End("Scene2_EndTime"), s_scene5Start("Scene5_Start");
    if (s_scene1End.Get() > t) return SCENE_1;
    if (s_scene2End.Get() > t) return SCENE_2;
    if (s_scene5Start.Get() > t) return SCENE_4;
    return SCENE_END;
}

void CDemo::Render() {
    // However long the loading took, clock and music start together at the first drawn frame: at 0, or
    // where --start puts them.
    if (m_StartTrigger.Check(true)) {
        const float fStart = GetDemoTimer()->GetRunStart();
        SetDemoTime(fStart);
        GetSound()->Seek(fStart);
    }
    const float t = GetDemoTime();

    FreeFlightStep();
    GetGlobalCamera()->Update(t);
    BeginFrame(0xFF000000);

    switch (ChooseScene(t)) {
        case SCENE_1: m_pScene1->Render(t); break;
        case SCENE_2: m_pScene2->Render(t); break;
        case SCENE_4: m_pScene4->Render(t); break;
        case SCENE_END: ExitProcess(0);   // the normal end of the production: no frame, no shutdown
    }
    const EStage eBefore = GetStageProfile().Switch(STAGE_PRESENT);
    EndFrame();
    GetStageProfile().Switch(eBefore);
}

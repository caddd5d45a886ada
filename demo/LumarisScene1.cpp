#include "demo/LumarisScene1.h"

#include "core/Log.h"
#include "core/Registry.h"
#include "demo/SceneParts.h"
#include "fx/BlurFX.h"
#include "fx/GlowFX.h"
#include "fx/ReflectFX.h"
#include "fx/StripeFX.h"
#include "fx/TvCube.h"
#include "platform/win/Crt.h"
#include "render/Camera.h"
#include "render/Mesh.h"
#include "render/StageProfile.h"
#include "render/TextureImage.h"
#include "script/XmlParser.h"

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
// How long the opening fade and the loading picture take to leave, from clip one's start.
constexpr float kOpeningSeconds = 15.0f;

// The runtime generator's number in [-100, 100).
float RandomSpread() { return static_cast<float>(crt::rand() % 200 - 100); }
}  // namespace

CLumarisScene1::CLumarisScene1()
    : m_pCamera(nullptr),
      m_pPrevCamera(nullptr),
      m_pSkyBox(nullptr),
      m_pTvCube(nullptr),
      m_pGlow(nullptr),
      m_pCubes(nullptr),
      m_pStripe(nullptr),
      m_pBorder(nullptr),
      m_pBlur(nullptr),
      m_pBlurAnimator(nullptr),
      m_pClip1LookAt(nullptr),
      m_pClip2LookAt(nullptr),
      m_pClip1Up(nullptr),
      m_pClip2Up(nullptr),
      m_pClip1Position(nullptr),
      m_vCameraOrbit(0.0f, 0.0f, -180.0f),
      m_pFadeImage(nullptr),
      m_pFadeAnimator(nullptr),
      m_pLoadImage(nullptr),
      m_pLoadAnimator(nullptr),
      m_pTitleImage(nullptr),
      m_pTitleAnimator(nullptr) {
    g_Log.StartScope("CLumarisScene1::CLumarisScene1");
    LoadingTick();
    CXmlParser* pStore = GetScriptStore();
    const float fWidth = scene::WindowWidth(), fHeight = scene::WindowHeight();

    m_pCamera = scene::CreateOrbitCamera();

    m_pClip1LookAt = pStore->GetD3DXVECTOR3Animator("Scene1_Clip1_LookAt");
    m_pClip1LookAt->m_pTarget = &m_pCamera->m_vLookAt;
    m_pClip1Up = pStore->GetD3DXVECTOR3Animator("Scene1_Clip1_Up");
    m_pClip1Up->m_pTarget = &m_pCamera->m_vUp;
    m_pClip1Position = pStore->GetD3DXVECTOR3Animator("Scene1_Clip1_Position");
    m_pClip1Position->m_pTarget = &m_vCameraOrbit;
    m_pClip2LookAt = pStore->GetD3DXVECTOR3Animator("Scene1_Clip2_LookAt");
    m_pClip2LookAt->m_pTarget = &m_pCamera->m_vLookAt;
    m_pClip2Up = pStore->GetD3DXVECTOR3Animator("Scene1_Clip2_Up");
    m_pClip2Up->m_pTarget = &m_pCamera->m_vUp;
    // The orbit animator is run by the scene itself, only while clip one lasts.
    m_pCamera->AddAnimator(m_pClip1LookAt);
    m_pCamera->AddAnimator(m_pClip1Up);
    m_pCamera->AddAnimator(m_pClip2LookAt);
    m_pCamera->AddAnimator(m_pClip2Up);
    LoadingTick();

    const float fClip1Start = pStore->GetFloat("Scene1_Clip1_StartTime");
    m_pFadeImage = scene::CreateFadeImage();
    m_pFadeAnimator = scene::MakeAnimator<D3DXVECTOR4>(
        {D3DXVECTOR4(0, 0, 0, 0), D3DXVECTOR4(180, 180, 180, 180), D3DXVECTOR4(255, 255, 255, 255)},
        &m_pFadeImage->m_vColor, kOpeningSeconds, fClip1Start, CBaseAnimator::COS);
    m_pFadeImage->AddAnimator(m_pFadeAnimator);
    LoadingTick();

    m_pLoadImage = scene::CreateScreenImage("./data", "tovik_load.jpg", fWidth, fHeight, D3DBLEND_ONE, D3DBLEND_ONE);
    m_pLoadAnimator = scene::MakeAnimator<D3DXVECTOR4>({D3DXVECTOR4(255, 255, 255, 255), D3DXVECTOR4(0, 0, 0, 0)},
                                                       &m_pLoadImage->m_vColor, kOpeningSeconds, fClip1Start,
                                                       CBaseAnimator::COS);
    m_pLoadImage->AddAnimator(m_pLoadAnimator);

    m_pTitleImage = scene::CreateTitleImage(1.0f);
    m_pTitleAnimator = scene::MakeAnimator<D3DXVECTOR4>(
        {D3DXVECTOR4(0, 0, 0, 0), D3DXVECTOR4(255, 255, 255, 255), D3DXVECTOR4(255, 255, 255, 255)},
        &m_pTitleImage->m_vColor, 8.0f, pStore->GetFloat("Scene1_LumarisImage_StartTime"), CBaseAnimator::COS);
    m_pTitleImage->AddAnimator(m_pTitleAnimator);
    LoadingTick();

    m_pSkyBox = scene::CreateSkyBox(142);
    LoadingTick();

    m_pBorder = scene::CreateBorder();
    LoadingTick();

    m_pStripe = scene::CreateStripe(D3DXVECTOR4(205, 205, 205, 205));
    LoadingTick();

    m_pTvCube = scene::CreateFightTelevision("./data/FieldstoneBump.png");
    LoadingTick();

    m_pGlow = new CGlowFX;
    LoadingTick();

    m_pBlur = new CBlurFX;
    m_pBlur->m_fBlur = 0.0f;
    m_pBlurAnimator = scene::MakeAnimator<float>({0.0f, 8.0f}, &m_pBlur->m_fBlur, 10.0f,
                                                 pStore->GetFloat("Scene1_Clip3_StartTime"), CBaseAnimator::LINEAR);
    m_pBlur->AddEffectAnimator(m_pBlurAnimator);
    LoadingTick();

    m_pCubes = new CReflectFX;
    m_pCubes->LoadMesh("tvcube.x");
    m_pCubes->LoadBumpTexture("./data/FieldstoneBump.png");
    m_pCubes->LoadCubeTexture("./data/grace_cross.dds");
    // The bump map is clamped at the faces' edges, as the sky box's sampler states, which stay on the device
    // after it, have always left it: the cubes are drawn before the sky.
    for (D3DSAMPLERSTATETYPE eAddress : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
        m_pCubes->AddSamplerState(0, eAddress, D3DTADDRESS_CLAMP);
    LoadingTick();

    crt::srand(1);
    for (int i = 0; i < kCubes; ++i) {
        const float r = static_cast<float>(200 + crt::rand() % 300);
        const float fAngle = static_cast<float>(crt::rand() % 360) * kDegreesToRadians;
        const float a = RandomSpread(), b = RandomSpread(), c = RandomSpread();
        const D3DXVECTOR3 vAxis(a, b, c), vPoint(0.0f, 0.0f, r);
        D3DXMATRIX matRotation;
        D3DXMatrixRotationAxis(&matRotation, &vAxis, fAngle);
        D3DXVECTOR4 vPlace;
        D3DXVec3Transform(&vPlace, &vPoint, &matRotation);
        m_CubePositions[i] = D3DXVECTOR3(vPlace.x, vPlace.y, vPlace.z);

        const float r1 = RandomSpread(), r2 = RandomSpread(), r3 = RandomSpread(), r4 = RandomSpread();
        m_CubeRotations[i] = D3DXVECTOR4(r4, r3, r2, r1);
    }
    g_Log.EndScope();
}

CLumarisScene1::~CLumarisScene1() {
    delete m_pSkyBox;
    delete m_pBorder;
    delete m_pTvCube;
    delete m_pGlow;
    delete m_pStripe;
    delete m_pCubes;
    delete m_pCamera;
    delete m_pBlur;
    delete m_pFadeImage;
    delete m_pLoadImage;
    delete m_pTitleImage;
    // The animators made here belong to nobody else; those from the store stay with the store's objects.
    delete m_pBlurAnimator;
    delete m_pFadeAnimator;
    delete m_pLoadAnimator;
    delete m_pTitleAnimator;
}

void CLumarisScene1::UpdateFromXml() {}

void CLumarisScene1::DrawCubes(float fTime) {
    scene::DrawCubes(m_pCubes, m_CubePositions, m_CubeRotations, kCubes, GetGlobalCamera()->m_vEye, fTime, m_CubeOrder);
}

void CLumarisScene1::DrawTelevision(float fTime, float fBrightness, float fSecondBrightness) {
    scene::TurnTelevision(m_pTvCube, fTime);
    m_pTvCube->m_Brightness = fBrightness;
    m_pTvCube->m_SecondBrightness = fSecondBrightness;
    m_pTvCube->Update(fTime);
}

void CLumarisScene1::Render(float t) {
    m_pPrevCamera = GetGlobalCamera();
    SetGlobalCamera(m_pCamera);

    const bool bClip1 = t < m_Clip1Duration.Get();
    if (bClip1) m_pClip1Position->Update(t);
    scene::OrbitEye(m_vCameraOrbit, t);

    CStageProfile& profile = GetStageProfile();
    // The sky and the cubes look alike in both passes: drawn once into the render pass (the back buffer
    // until clip three blurs it), which the glow pass then starts from. The stripes are the glow pass's
    // own. The television, dimmer in the glow pass, is drawn into both passes at once where the device
    // can; else the render pass's lies exactly on the glow's depths, which the depth test lets through.
    const bool bBlurred = t > m_Clip3StartTime.Get();
    profile.Switch(STAGE_RENDER_CAPTURE);
    if (bBlurred) m_pBlur->BeginCapture();
    // The television's depth first, the cubes nearest first and the sky after them: hidden pixels are not shaded.
    scene::TurnTelevision(m_pTvCube, t);
    m_pTvCube->UpdateDepth();
    DrawCubes(t);
    m_pSkyBox->Scale(1000.0f, 1000.0f, 1000.0f);
    m_pSkyBox->Update(t);

    profile.Switch(STAGE_GLOW_CAPTURE);
    m_pGlow->ContinueCapture();
    m_pStripe->Update(t);
    const bool bBothPasses = m_pGlow->BeginDrawingIntoBoth();
    DrawTelevision(t, 0.3f, 0.5f);
    m_pGlow->EndDrawingIntoBoth();
    m_pStripe->Update(t);
    m_pGlow->EndCapture();

    profile.Switch(STAGE_RENDER_CAPTURE);
    if (!bBothPasses) DrawTelevision(t, 0.5f);
    m_pGlow->Process();
    m_pGlow->Update(t);
    m_pStripe->Update(t);
    profile.Switch(STAGE_OVERLAYS);
    m_pBorder->Update(t);
    if (bBlurred) {
        m_pBlur->EndCapture();
        m_pBlur->Update(t);
        profile.Switch(STAGE_OVERLAYS);
    }

    if (t > m_TitleStartTime.Get()) m_pTitleImage->Update(t);
    // Once the opening is over the fade multiplies the picture by white and the loading picture adds
    // black: drawn, they would cost two full-screen passes and change no pixel.
    if (bClip1 && t < m_Clip1StartTime.Get() + kOpeningSeconds) {
        m_pFadeImage->Update(t);
        m_pLoadImage->Update(t);
    }
    profile.Switch(STAGE_OTHER);
    SetGlobalCamera(m_pPrevCamera);
}

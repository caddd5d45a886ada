#include "demo/LumarisScene4.h"

#include "core/Log.h"
#include "core/Registry.h"
#include "demo/SceneParts.h"
#include "fx/Blur2FX.h"
#include "fx/GlowFX.h"
#include "fx/ReflectFX.h"
#include "fx/StripeFX.h"
#include "fx/TvCube.h"
#include "render/Camera.h"
#include "render/Mesh.h"
#include "render/StageProfile.h"
#include "render/TextureImage.h"
#include "script/XmlParser.h"

CLumarisScene4::CLumarisScene4()
    : m_pCamera(nullptr),
      m_pPrevCamera(nullptr),
      m_vCameraOrbit(0.0f, 0.0f, -180.0f),
      m_pSkyBox(nullptr),
      m_pTvCube(nullptr),
      m_pGlow(nullptr),
      m_pRing(nullptr),
      m_pStripe(nullptr),
      m_pBorder(nullptr),
      m_pBlur(nullptr),
      m_pBlurAmountAnimator(nullptr),
      m_pEndBlurAmountAnimator(nullptr),
      m_pBlurFadeAnimator(nullptr),
      m_pEndBlurFadeAnimator(nullptr),
      m_pTitleImage(nullptr),
      m_pTitleAnimator(nullptr),
      m_pTitlePositionAnimator(nullptr),
      m_pFadeImage(nullptr),
      m_pFadeAnimator(nullptr) {
    g_Log.StartScope("CLumarisScene4::CLumarisScene4");

    m_pCamera = scene::CreateOrbitCamera();
    LoadingTick();

    m_pSkyBox = scene::CreateSkyBox(142);
    LoadingTick();

    m_pBorder = scene::CreateBorder();
    LoadingTick();

    m_pStripe = scene::CreateStripe(D3DXVECTOR4(255, 255, 255, 255));
    LoadingTick();

    m_pTvCube = scene::CreateFightTelevision("./data/bumpmap.png");
    LoadingTick();

    m_pGlow = new CGlowFX;
    LoadingTick();

    m_pRing = new CReflectFX;
    m_pRing->LoadMesh("hexagon_circle2.x");
    m_pRing->LoadBumpTexture("./data/bumpmap.png");
    m_pRing->LoadCubeTexture("./data/grace_cross.dds");
    LoadingTick();

    m_pBlur = new CBlur2FX;
    LoadingTick();

    // Twice the window: it zooms in from behind and overhangs by half its size on every side.
    m_pTitleImage = scene::CreateTitleImage(2.0f);
    LoadingTick();

    m_pFadeImage = scene::CreateFadeImage();
    LoadingTick();

    RegisterControllable(this);
    UpdateFromXml();
    g_Log.EndScope();
}

CLumarisScene4::~CLumarisScene4() {
    UnregisterControllable(this);
    delete m_pSkyBox;
    delete m_pBorder;
    delete m_pTvCube;
    delete m_pGlow;
    delete m_pStripe;
    delete m_pRing;
    delete m_pCamera;
    delete m_pBlur;
    // The two pictures are the scene's too: a rebuilt demo must not leave them behind.
    delete m_pTitleImage;
    delete m_pFadeImage;
}

void CLumarisScene4::UpdateFromXml() {
    CXmlParser* pStore = GetScriptStore();
    m_pRing->m_LerpPercent = pStore->GetFloat("Scene4_ReflectLerp");
    m_pBlur->m_fBlur = pStore->GetFloat("Scene4_BlurAmount");

    m_pBlurAmountAnimator = pStore->GetFloatAnimator("Scene4_BlurAmount");
    m_pBlurAmountAnimator->m_pTarget = &m_pBlur->m_fBlur;
    m_pEndBlurAmountAnimator = pStore->GetFloatAnimator("Scene4_EndBlurAmount");
    m_pEndBlurAmountAnimator->m_pTarget = &m_pBlur->m_fBlur;
    m_pBlurFadeAnimator = pStore->GetFloatAnimator("Scene4_BlurFade");
    m_pBlurFadeAnimator->m_pTarget = &m_pBlur->m_fBrightness;
    m_pEndBlurFadeAnimator = pStore->GetFloatAnimator("Scene4_EndBlurFade");
    m_pEndBlurFadeAnimator->m_pTarget = &m_pBlur->m_fBrightness;
    // Of two running animators of one target, the later in the list wins.
    m_pBlur->ClearEffectAnimators();
    m_pBlur->AddEffectAnimator(m_pBlurAmountAnimator);
    m_pBlur->AddEffectAnimator(m_pEndBlurAmountAnimator);
    m_pBlur->AddEffectAnimator(m_pBlurFadeAnimator);
    m_pBlur->AddEffectAnimator(m_pEndBlurFadeAnimator);

    m_pTitleAnimator = scene::TakeColourAnimator("Scene4_Lumaris", m_pTitleImage);
    // The position animator is run by the scene, only while the title is drawn. No object's list holds it,
    // so the scene lets go of the one a reload replaced.
    CAnimator<D3DXVECTOR3>* pPosition = pStore->GetD3DXVECTOR3Animator("Scene4_LumarisPosition");
    if (m_pTitlePositionAnimator != pPosition) delete m_pTitlePositionAnimator;
    m_pTitlePositionAnimator = pPosition;
    m_pTitlePositionAnimator->m_pTarget = &m_pTitleImage->m_vPosition;

    m_pFadeAnimator = scene::TakeColourAnimator("Scene4_Fade", m_pFadeImage);
}

void CLumarisScene4::DrawSharedScene(float t) {
    m_pSkyBox->Scale(1000.0f, 1000.0f, 1000.0f);
    m_pSkyBox->Update(t);
    m_pStripe->Update(t);
    m_pRing->Update(t);
    m_pStripe->Update(t);
}

void CLumarisScene4::DrawTelevision(float t, float fTvBrightness, float fSecondBrightness) {
    m_pTvCube->m_fVideoStartTime = m_VideoStartTime.Get();
    scene::TurnTelevision(m_pTvCube, t);
    m_pTvCube->m_Brightness = fTvBrightness;
    m_pTvCube->m_SecondBrightness = fSecondBrightness;
    m_pTvCube->Update(t);
}

void CLumarisScene4::Render(float t) {
    m_pPrevCamera = GetGlobalCamera();
    SetGlobalCamera(m_pCamera);
    scene::OrbitEye(m_vCameraOrbit, t);

    CStageProfile& profile = GetStageProfile();
    // Everything but the television looks alike in both passes: drawn once into the render pass, which
    // the glow pass then starts from (keeping the render pass's projection: only depths differ from the
    // glow's own). The television, dimmer in the glow pass, is drawn into both passes at once where the
    // device can; else in each, the second drawing lying exactly on the first one's depths, which the depth
    // test lets through.
    profile.Switch(STAGE_RENDER_CAPTURE);
    m_pBlur->BeginCapture();
    // The television's depth first: what stands behind it is not shaded.
    scene::TurnTelevision(m_pTvCube, t);
    m_pTvCube->UpdateDepth();
    DrawSharedScene(t);
    profile.Switch(STAGE_GLOW_CAPTURE);
    m_pGlow->ContinueCapture();
    const bool bBothPasses = m_pGlow->BeginDrawingIntoBoth();
    DrawTelevision(t, 0.3f, 0.5f);
    m_pGlow->EndDrawingIntoBoth();
    m_pGlow->EndCapture();
    profile.Switch(STAGE_RENDER_CAPTURE);
    if (!bBothPasses) DrawTelevision(t, 0.5f);
    m_pStripe->Update(t);
    m_pGlow->Process();
    m_pGlow->Update(t);
    profile.Switch(STAGE_OVERLAYS);
    m_pBorder->Update(t);
    m_pBlur->EndCapture();
    m_pBlur->Update(t);
    profile.Switch(STAGE_OVERLAYS);

    if (t > m_TitleStart.Get()) {
        m_pTitlePositionAnimator->Update(t);
        m_pTitleImage->m_vPosition.x = -0.5f * scene::WindowWidth();
        m_pTitleImage->m_vPosition.y = -0.5f * scene::WindowHeight();
        m_pTitleImage->Update(t);
    }
    if (t > m_FadeStart.Get()) m_pFadeImage->Update(t);
    profile.Switch(STAGE_OTHER);
    SetGlobalCamera(m_pPrevCamera);
}

/*
 * Draws a drifting field of cubes around a turning television for a given demo time, and blends
 * the glow, blur, title and fade over it. The constructor builds the objects and lays out the
 * cubes, then binds the script's animators to them. Render sets the camera first, derives the cube
 * places from their base arrays, and then draws through the blur's capture with the glow's capture
 * nested inside it. Motion is computed from the time passed in rather than added up frame by
 * frame, so a jump in time gives the same picture as playing up to it.
 */
#include "demo/LumarisScene2.h"

#include <cmath>

#include "core/Registry.h"
#include "demo/SceneParts.h"
#include "fx/BlurFX.h"
#include "fx/GlowFX.h"
#include "fx/ReflectFX.h"
#include "fx/TvCube.h"
#include "platform/win/Crt.h"
#include "render/Camera.h"
#include "render/Mesh.h"
#include "render/StageProfile.h"
#include "render/TextureImage.h"
#include "script/XmlParser.h"

namespace {
constexpr float kDriftSpeed = 50.0f;     // world units per second, towards -x
constexpr float kLeftEdge = -800.0f;     // a cube past this edge comes back on the right
// Cubes start with x between -800 and 799, so one that leaves at -800 returns near 850, to the
// right of every starting place. At 50 units per second a cube repeats its path every 33 seconds.
constexpr float kWrapDistance = 1650.0f;
}  // namespace

CLumarisScene2::CLumarisScene2()
    : m_pCamera(nullptr),
      m_pSkyBox(nullptr),
      m_pGlow(nullptr),
      m_pTvCube(nullptr),
      m_pBorder(nullptr),
      m_pFadeImage(nullptr),
      m_pFadeAnimator(nullptr),
      m_pBlur(nullptr),
      m_pBlurAnimator(nullptr),
      m_pTitleImage(nullptr),
      m_pTitleAnimator(nullptr),
      m_pTvFrame(nullptr),
      m_pCubes(nullptr) {
    LoadingTick();

    m_pCamera = new CCamera;
    m_pCamera->CreateCamera(1.0f, 1000.0f);

    m_pSkyBox = scene::CreateSkyBox(149);
    LoadingTick();

    m_pGlow = new CGlowFX;
    LoadingTick();

    m_pBlur = new CBlurFX;
    m_pBlur->m_fBlur = 0.0f;
    LoadingTick();

    m_pTitleImage = scene::CreateTitleImage(1.0f);
    LoadingTick();

    m_pCubes = new CReflectFX;
    m_pCubes->LoadMesh("tvcube.x");
    m_pCubes->LoadCubeTexture("./data/sunol_cubemap_blur.dds");
    m_pCubes->LoadBumpTexture("./data/FieldstoneBump.png");
    LoadingTick();

    // The fixed seed, together with the order of the draws below, decides the layout. Adding,
    // removing or reordering a call to rand moves every cube that follows.
    crt::srand(13);
    for (int i = 0; i < kCubes; ++i) {
        // Depth runs from 10 to 309, height from -500 to 499 and x from -800 to 799.
        const float z = static_cast<float>(10 + crt::rand() % 300);
        const float y = static_cast<float>(crt::rand() % 1000 - 500);
        const float x = static_cast<float>(crt::rand() % 1600 - 800);
        m_CubeBasePositions[i] = D3DXVECTOR3(x, y, z);
        const float r1 = static_cast<float>(crt::rand() % 200 - 100);
        const float r2 = static_cast<float>(crt::rand() % 200 - 100);
        const float r3 = static_cast<float>(crt::rand() % 200 - 100);
        const float r4 = static_cast<float>(crt::rand() % 200 - 100);
        // The four draws go in backwards: r4, r3 and r2 form the axis and r1, the first drawn, is
        // the starting angle in radians, from -100 to 99.
        m_CubeBaseRotations[i] = D3DXVECTOR4(r4, r3, r2, r1);
        m_CubePositions[i] = m_CubeBasePositions[i];
        m_CubeRotations[i] = m_CubeBaseRotations[i];
    }
    LoadingTick();

    m_pBorder = scene::CreateBorder();
    LoadingTick();

    m_pTvCube = new CTvCube;
    m_pTvCube->LoadMesh("box100.x");
    m_pTvCube->LoadVideo("fight2.avi");
    m_pTvCube->LoadCubeTexture("./data/sunol_cubemap_blur.dds");
    m_pTvCube->LoadBumpTexture("./data/FieldstoneBump.png");
    LoadingTick();

    m_pTvFrame = new CReflectFX;
    m_pTvFrame->LoadMesh("tvframe_7.x");
    m_pTvFrame->LoadCubeTexture("./data/sunol_cubemap_blur.dds");
    m_pTvFrame->LoadBumpTexture("./data/FieldstoneBump.png");
    LoadingTick();

    m_pFadeImage = scene::CreateFadeImage();
    LoadingTick();

    // This has to follow the creation of the blur, the title and the fade picture, because it
    // stores pointers to their members in the animators. Registering comes last, once the scene
    // can take a reload.
    UpdateFromXml();
    RegisterControllable(this);
}

CLumarisScene2::~CLumarisScene2() {
    // The scene leaves the registry before its objects go, since UpdateFromXml reaches into the
    // blur and both pictures.
    UnregisterControllable(this);
    delete m_pFadeImage;
    delete m_pTvFrame;
    delete m_pTvCube;
    delete m_pBorder;
    delete m_pCubes;
    delete m_pTitleImage;
    delete m_pBlur;
    delete m_pGlow;
    delete m_pSkyBox;
    delete m_pCamera;
}

void CLumarisScene2::UpdateFromXml() {
    CXmlParser* pStore = GetScriptStore();
    m_pBlurAnimator = pStore->GetFloatAnimator("Scene2_Blur");
    m_pBlurAnimator->m_pTarget = &m_pBlur->m_fBlur;
    // The list is emptied before the fetched animator goes in, so a reload does not leave two
    // animators writing the same blur amount.
    m_pBlur->ClearEffectAnimators();
    m_pBlur->AddEffectAnimator(m_pBlurAnimator);

    m_pTitleAnimator = scene::TakeColourAnimator("Scene2_Lumaris", m_pTitleImage);
    m_pFadeAnimator = scene::TakeColourAnimator("Scene2_Fade", m_pFadeImage);
}

// Each frame starts again from the base arrays, so rounding errors do not build up and time may
// run backwards. The axis stays as drawn; the angle alone grows, by half a radian per second.
void CLumarisScene2::Drift(float t) {
    for (int i = 0; i < kCubes; ++i) {
        m_CubeRotations[i] = m_CubeBaseRotations[i];
        m_CubeRotations[i].w += 0.5f * t;
        m_CubePositions[i] = m_CubeBasePositions[i];
        // A cube based at x = 0 stands at -1000 after 20 seconds, and one wrap puts it at 650.
        // Late times can need several wraps, hence a loop rather than a single test.
        m_CubePositions[i].x -= kDriftSpeed * t;
        while (m_CubePositions[i].x < kLeftEdge) m_CubePositions[i].x += kWrapDistance;
    }
}

void CLumarisScene2::DrawSky(float t) {
    m_pSkyBox->Scale(1000.0f, 1000.0f, 1000.0f);
    m_pSkyBox->Update(t);
}

void CLumarisScene2::DrawCubes(float t) {
    scene::DrawCubes(m_pCubes, m_CubePositions, m_CubeRotations, kCubes, m_pCamera->m_vEye, t, m_CubeOrder);
}

// The angle grows by a quarter radian per second, a full turn in about 25 seconds, while the axis
// leans from side to side with the sine. At t = 10 the axis is about (0.84, 1, 0) and the angle
// 2.5. Screen and frame stay together only if both are placed with the same t.
void CLumarisScene2::PlaceTelevisionPart(CPositionHolder* pPart, float t) {
    const D3DXVECTOR3 vPlace = m_TvPosition.Get();
    pPart->Rotate(std::sin(0.1f * t), 1.0f, 0.0f, 0.25f * t);
    pPart->Translate(vPlace.x, vPlace.y, vPlace.z);
}

void CLumarisScene2::DrawTelevision(float t, CScriptValue<float>& brightness, CScriptValue<float>* pSecondBrightness) {
    m_pTvCube->m_fVideoStartTime = m_VideoStartTime.Get();
    m_pTvCube->m_DiffusePercent = m_TvDiffusePercent.Get();
    m_pTvCube->m_LerpPercent = m_TvLerpPercent.Get();
    PlaceTelevisionPart(m_pTvCube, t);
    m_pTvCube->m_Brightness = brightness.Get();
    // Without a second brightness the member keeps its last value, which matters only when a
    // second target is being drawn into.
    if (pSecondBrightness) m_pTvCube->m_SecondBrightness = pSecondBrightness->Get();
    m_pTvCube->Update(t);
}

void CLumarisScene2::DrawTelevisionFrame(float t) {
    m_pTvFrame->m_LerpPercent = m_TvFrameLerpPercent.Get();
    PlaceTelevisionPart(m_pTvFrame, t);
    m_pTvFrame->Update(t);
}

void CLumarisScene2::Render(float t) {
    SetGlobalCamera(m_pCamera);   // stays the global camera after the frame
    // The view comes before any drawing: the cubes are sorted by this camera's m_vEye and culled
    // against the device's view transform.
    m_pCamera->SetView(m_CameraPosition.Get(), m_CameraLookAt.Get(), m_CameraUp.Get());
    Drift(t);

    CStageProfile& profile = GetStageProfile();
    // The cubes, the sky and the television's frame look alike in both passes: drawn once into the render
    // pass, which the glow pass then starts from. Only the television's screen is brighter in the render
    // pass: drawn into both passes at once where the device can, else in each, the second drawing lying
    // exactly on the first one's depths, which the depth test lets through.
    profile.Switch(STAGE_RENDER_CAPTURE);
    m_pBlur->BeginCapture();
    // The television's depth first, the cubes nearest first and the sky after them: hidden pixels are not shaded.
    PlaceTelevisionPart(m_pTvCube, t);
    // DrawTelevision places the cube again through the same function and with the same t. Changing
    // the placement in one spot alone would part the shaded screen from the depths laid down here.
    m_pTvCube->UpdateDepth();
    DrawCubes(t);
    DrawSky(t);
    DrawTelevisionFrame(t);
    profile.Switch(STAGE_GLOW_CAPTURE);
    m_pGlow->ContinueCapture();
    const bool bBothPasses = m_pGlow->BeginDrawingIntoBoth();
    // The glow pass's brightness is the main one here and the render pass's goes to target 1. In
    // the separate drawing further down, the render pass's brightness becomes the main one.
    DrawTelevision(t, m_TvBrightnessGlowPass, &m_TvBrightnessRenderPass);
    m_pGlow->EndDrawingIntoBoth();
    m_pGlow->EndCapture();
    profile.Switch(STAGE_RENDER_CAPTURE);
    if (!bBothPasses) DrawTelevision(t, m_TvBrightnessRenderPass);
    m_pGlow->Process();
    m_pGlow->Update(t);
    profile.Switch(STAGE_OVERLAYS);
    m_pBorder->Update(t);
    m_pBlur->EndCapture();
    m_pBlur->Update(t);
    profile.Switch(STAGE_OVERLAYS);

    // Title and fade are drawn after the blur, so they stay sharp, whereas the border above is
    // inside the capture and is blurred with the scene. The fade comes last and so dims the title
    // too.
    if (t < m_StartTime.Get() + m_TitleDuration.Get()) m_pTitleImage->Update(t);
    if (t > m_FadeStart.Get()) m_pFadeImage->Update(t);
    profile.Switch(STAGE_OTHER);
}

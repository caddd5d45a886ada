// The three scenes: their cube layouts, the drift of scene two, the title of scene four, and how scenes
// two and four follow a reload of the script from the control panel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "app/ControlPanel.h"
#include "app/DemoWindow.h"
#include "app/Options.h"
#include "core/Registry.h"
#include "demo/Demo.h"
#include "demo/LumarisScene1.h"
#include "demo/LumarisScene2.h"
#include "demo/LumarisScene4.h"
#include "demo/SceneParts.h"
#include "demo/ScriptNeeds.h"
#include "fx/Blur2FX.h"
#include "fx/BlurFX.h"
#include "fx/ReflectFX.h"
#include "host/gfx/ReadBack.h"
#include "platform/gfx/Mesh.h"
#include "platform/gfx/Texture.h"
#include "platform/res/Resource.h"
#include "platform/win/Com.h"
#include "platform/win/Crt.h"
#include "render/Camera.h"
#include "render/RenderTestSupport.h"
#include "render/TextureImage.h"
#include "script/XmlParser.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;

// The built-in script, written to a file and read as --script reads it, so that it can be edited.
class ScriptFile {
public:
    ScriptFile() {
        m_path = ::testing::TempDir() + "scenes_test_" + std::to_string(::getpid()) + ".xml";
        const auto text = platform::res::Find("SCRIPT", 1);
        m_text.assign(text->begin(), text->end());
        Write(m_text);
        m_store.LoadXmlFile(m_path.c_str());
        SetScriptStore(&m_store);
    }
    ~ScriptFile() {
        SetScriptStore(nullptr);
        std::filesystem::remove(m_path);
    }
    // Writes the built-in text with one piece replaced.
    void Edit(const std::string& from, const std::string& to) {
        std::string text = m_text;
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        Write(text.replace(at, from.size(), to));
    }
    CXmlParser& Store() { return m_store; }
    const std::string& Path() const { return m_path; }

private:
    void Write(const std::string& text) { std::ofstream(m_path, std::ios::trunc) << text; }

    std::string m_path, m_text;
    CXmlParser m_store;
};

class ScenesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_reg.Ok());
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        SetDemoWindow(&m_window);
        m_camera.CreateCamera(1.0f, 5000.0f);
        SetGlobalCamera(&m_camera);
    }
    void TearDown() override {
        SetGlobalCamera(nullptr);
        SetDemoWindow(nullptr);
    }
    // Clears, lets the scene draw at fTime, and returns the mean brightness of the frame (0 to 255).
    template <class Scene>
    double DrawnBrightness(Scene& scene, float fTime) {
        BeginFrame(0xFF000000);
        scene.Render(fTime);
        EndFrame();
        host::gfx::Image image;
        EXPECT_TRUE(host::gfx::ReadBackBuffer(GetDevice(), &image));
        double sum = 0.0;
        for (std::uint32_t c : image.pixels) sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        return image.pixels.empty() ? 0.0 : sum / (3.0 * static_cast<double>(image.pixels.size()));
    }

    rendertest::LogCapture m_log;
    rendertest::RegisteredDevice m_reg{kWidth, kHeight};
    CDemoWindow m_window{nullptr, D3DDISPLAYMODE{kWidth, kHeight, 60, D3DFMT_X8R8G8B8}};
    CCamera m_camera;
    ScriptFile m_script;
};

TEST(RuntimeGenerator, GivesTheClassicSequenceForASeed) {
    // The first numbers of the classic runtime generator after srand(1).
    crt::srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) EXPECT_EQ(crt::rand(), value);
    crt::srand(1);
    EXPECT_EQ(crt::rand(), 41);   // a new seed starts the sequence again
}

TEST_F(ScenesTest, SceneOneLaysItsCubesOutTheSameWayEveryTime) {
    auto first = std::make_unique<CLumarisScene1>();
    crt::srand(99);   // whatever happened to the generator in between
    auto second = std::make_unique<CLumarisScene1>();
    for (int i = 0; i < CLumarisScene1::kCubes; ++i) {
        EXPECT_EQ(first->m_CubePositions[i], second->m_CubePositions[i]) << i;
        EXPECT_EQ(first->m_CubeRotations[i], second->m_CubeRotations[i]) << i;
        const float r = D3DXVec3Length(&first->m_CubePositions[i]);
        EXPECT_GE(r, 199.99f) << i;
        EXPECT_LT(r, 499.01f) << i;
    }
    // Cube 0 from 41, 18467, 6334, 26500, 19169 (distance 200 + 41 % 300, angle, axis) and the next four
    // (15724, 11478, 29358, 26962: rotation angle r1 and axis (r4, r3, r2), each % 200 - 100).
    EXPECT_NEAR(D3DXVec3Length(&first->m_CubePositions[0]), 241.0f, 1e-3f);
    EXPECT_EQ(first->m_CubeRotations[0], D3DXVECTOR4(62, 58, -22, 24));
    // The position turns (0, 0, 241) about the axis (34, 0, 69) by 107 degrees: it stays square to the axis.
    const D3DXVECTOR3 vAxis(34, 0, 69);
    const D3DXVECTOR3 vStart(0, 0, 241);
    EXPECT_NEAR(D3DXVec3Dot(&first->m_CubePositions[0], &vAxis), D3DXVec3Dot(&vStart, &vAxis), 1e-1f);
    EXPECT_NE(first->m_CubePositions[0], vStart);
}

TEST_F(ScenesTest, SceneTwoLaysItsCubesOutTheSameWayEveryTimeInZYXOrder) {
    auto first = std::make_unique<CLumarisScene2>();
    auto second = std::make_unique<CLumarisScene2>();
    crt::srand(13);
    const int z = crt::rand(), y = crt::rand(), x = crt::rand();
    EXPECT_EQ(first->m_CubeBasePositions[0],
              D3DXVECTOR3(static_cast<float>(x % 1600 - 800), static_cast<float>(y % 1000 - 500),
                          static_cast<float>(10 + z % 300)));
    for (int i = 0; i < CLumarisScene2::kCubes; ++i) {
        EXPECT_EQ(first->m_CubeBasePositions[i], second->m_CubeBasePositions[i]) << i;
        EXPECT_EQ(first->m_CubeBaseRotations[i], second->m_CubeBaseRotations[i]) << i;
        EXPECT_GE(first->m_CubeBasePositions[i].z, 10.0f);
        EXPECT_LT(first->m_CubeBasePositions[i].z, 310.0f);
    }
}

TEST_F(ScenesTest, SceneTwoCubesDriftLeftAndWrapPastMinus800) {
    CLumarisScene2 scene;
    const struct {
        float fBaseX, fTime, fDrawnX;
    } cases[] = {
        {0.0f, 0.0f, 0.0f},       // the base layout at 0
        {0.0f, 33.0f, 0.0f},      // -1650 comes back to 0
        {-800.0f, 0.0f, -800.0f}, // exactly on the edge: not wrapped
        {0.0f, 16.0f, -800.0f},
        {0.0f, 16.5f, 825.0f},    // -825 wraps once
        {800.0f, 99.0f, 800.0f},  // three times round
    };
    for (const auto& c : cases) {
        scene.m_CubeBasePositions[0].x = c.fBaseX;
        scene.Drift(c.fTime);
        EXPECT_NEAR(scene.m_CubePositions[0].x, c.fDrawnX, 1e-2f) << c.fBaseX << " at " << c.fTime;
        EXPECT_EQ(scene.m_CubePositions[0].y, scene.m_CubeBasePositions[0].y);
        EXPECT_NEAR(scene.m_CubeRotations[0].w, scene.m_CubeBaseRotations[0].w + 0.5f * c.fTime, 1e-3f);
    }
    for (float t = 0.0f; t < 200.0f; t += 0.37f) {
        scene.Drift(t);
        for (const D3DXVECTOR3& p : scene.m_CubePositions) {
            ASSERT_GE(p.x, -800.0f) << t;
            ASSERT_LT(p.x, 850.0f) << t;
        }
    }
}

TEST_F(ScenesTest, SceneFourMovesAndDrawsTheTitleOnlyAfterItsStart) {
    CLumarisScene4 scene;
    const float fStart = m_script.Store().GetFloat("Scene4_LumarisStart");
    const D3DXVECTOR3 vBefore = scene.m_pTitleImage->m_vPosition;
    DrawnBrightness(scene, fStart);
    EXPECT_EQ(scene.m_pTitleImage->m_vPosition, vBefore);   // at the start time itself: not yet
    DrawnBrightness(scene, fStart + 1.0f);
    EXPECT_EQ(scene.m_pTitleImage->m_vPosition.x, -0.5f * kWidth);
    EXPECT_EQ(scene.m_pTitleImage->m_vPosition.y, -0.5f * kHeight);
    EXPECT_LT(scene.m_pTitleImage->m_vPosition.z, 1.0f);   // pushed back less as it zooms in
    EXPECT_GT(scene.m_pTitleImage->m_vPosition.z, 0.3f);
    EXPECT_EQ(scene.m_pTitleImage->m_fWidth, 2.0f * kWidth);
    EXPECT_EQ(scene.m_pTitleImage->m_fHeight, 2.0f * kHeight);
}

// The opening's fade and loading picture are drawn (and so animated) only while they change the picture:
// afterwards they would multiply it by white and add black to it.
TEST_F(ScenesTest, SceneOneDrawsItsOpeningFadeAndLoadingPictureOnlyWhileTheyChangeThePicture) {
    CLumarisScene1 scene;
    const D3DXVECTOR4 kUntouched(1, 2, 3, 4);
    const struct {
        float fTime;
        bool bDrawn;
    } cases[] = {{5.0f, true}, {14.9f, true}, {15.1f, false}, {30.0f, false}};
    for (const auto& c : cases) {
        scene.m_pFadeImage->m_vColor = kUntouched;
        scene.m_pLoadImage->m_vColor = kUntouched;
        DrawnBrightness(scene, c.fTime);
        EXPECT_EQ(scene.m_pFadeImage->m_vColor != kUntouched, c.bDrawn) << "fade at " << c.fTime << " s";
        EXPECT_EQ(scene.m_pLoadImage->m_vColor != kUntouched, c.bDrawn) << "loading picture at " << c.fTime << " s";
    }
}

TEST_F(ScenesTest, ScenesDrawSomethingAndScenesOneAndFourPutTheGlobalCameraBack) {
    CLumarisScene1 scene1;
    CLumarisScene2 scene2;
    CLumarisScene4 scene4;
    EXPECT_GT(DrawnBrightness(scene1, 30.0f), 5.0);
    EXPECT_EQ(GetGlobalCamera(), &m_camera);
    EXPECT_GT(DrawnBrightness(scene4, 145.0f), 5.0);
    EXPECT_EQ(GetGlobalCamera(), &m_camera);
    EXPECT_GT(DrawnBrightness(scene2, 100.0f), 5.0);
    EXPECT_EQ(GetGlobalCamera(), scene2.m_pCamera);   // scene two leaves its camera in place
}

TEST_F(ScenesTest, AReloadFromTheControlPanelKeepsScenesTwoAndFourDrawingWithTheNewValues) {
    CLumarisScene2 scene2;
    CLumarisScene4 scene4;
    EXPECT_EQ(scene2.m_pCamera->m_vEye, D3DXVECTOR3(0, 0, 0));
    DrawnBrightness(scene2, 100.0f);
    EXPECT_EQ(scene2.m_pCamera->m_vEye, D3DXVECTOR3(865.94f, -21.27f, 15.57f));
    EXPECT_FLOAT_EQ(scene4.m_pRing->m_LerpPercent, 0.97f);

    m_script.Edit("<FLOAT id=\"Scene4_ReflectLerp\" value=\"0.97\"/>", "<FLOAT id=\"Scene4_ReflectLerp\" value=\"0.5\"/>");
    ControlPanelProc(nullptr, WM_COMMAND, 1006, 0);   // Reload
    m_script.Edit("x=\"865.94\" y=\"-21.27\" z=\"15.57\"", "x=\"800\" y=\"0\" z=\"20\"");
    ControlPanelProc(nullptr, WM_COMMAND, 1006, 0);

    CXmlParser& store = m_script.Store();
    EXPECT_EQ(scene2.m_pBlurAnimator, store.GetFloatAnimator("Scene2_Blur"));
    EXPECT_EQ(scene2.m_pBlurAnimator->m_pTarget, &scene2.m_pBlur->m_fBlur);
    EXPECT_EQ(scene2.m_pTitleAnimator, store.GetD3DXVECTOR4Animator("Scene2_Lumaris"));
    EXPECT_EQ(scene2.m_pFadeAnimator, store.GetD3DXVECTOR4Animator("Scene2_Fade"));
    ASSERT_EQ(scene2.m_pFadeImage->m_Animators.size(), 1u);
    EXPECT_GT(DrawnBrightness(scene2, 100.0f), 5.0);
    EXPECT_EQ(scene2.m_pCamera->m_vEye, D3DXVECTOR3(800, 0, 20));

    // The second reload had the original lerp back.
    EXPECT_FLOAT_EQ(scene4.m_pRing->m_LerpPercent, 0.97f);
    EXPECT_EQ(scene4.m_pBlurAmountAnimator, store.GetFloatAnimator("Scene4_BlurAmount"));
    EXPECT_EQ(scene4.m_pEndBlurFadeAnimator, store.GetFloatAnimator("Scene4_EndBlurFade"));
    EXPECT_EQ(scene4.m_pEndBlurFadeAnimator->m_pTarget, &scene4.m_pBlur->m_fBrightness);
    EXPECT_EQ(scene4.m_pTitlePositionAnimator, store.GetD3DXVECTOR3Animator("Scene4_LumarisPosition"));
    ASSERT_EQ(scene4.m_pTitleImage->m_Animators.size(), 1u);
    EXPECT_EQ(scene4.m_pTitleImage->m_Animators[0], scene4.m_pTitleAnimator);
    EXPECT_GT(DrawnBrightness(scene4, 140.0f), 5.0);
}

// Scene one takes its animators from the script once, when it is built, while the times its frames compare
// with follow a reload: clip one cut short ends the opening's fade there, and the camera's animators keep
// the duration they were built with.
TEST_F(ScenesTest, SceneOnesFramesFollowAReloadOfTheirTimesAndItsAnimatorsDoNot) {
    CLumarisScene1 scene;
    const D3DXVECTOR4 kUntouched(1, 2, 3, 4);
    const auto FadeDrawnAt = [&](float t) {
        scene.m_pFadeImage->m_vColor = kUntouched;
        DrawnBrightness(scene, t);
        return scene.m_pFadeImage->m_vColor != kUntouched;
    };
    EXPECT_TRUE(FadeDrawnAt(5.0f));
    m_script.Edit(R"(<FLOAT id="Scene1_Clip1_Duration" value="50.267"/>)", R"(<FLOAT id="Scene1_Clip1_Duration" value="4.0"/>)");
    ControlPanelProc(nullptr, WM_COMMAND, 1006, 0);   // Reload
    EXPECT_FLOAT_EQ(m_script.Store().GetFloat("Scene1_Clip1_Duration"), 4.0f);
    EXPECT_FALSE(FadeDrawnAt(5.0f));
    EXPECT_TRUE(FadeDrawnAt(3.9f));
    EXPECT_FLOAT_EQ(scene.m_pClip1LookAt->m_fDuration, 50.267f);
}

TEST_F(ScenesTest, AReleasedSceneIsNoLongerToldOfReloads) {
    auto scene2 = std::make_unique<CLumarisScene2>();
    CBaseAnimator* old[] = {scene2->m_pBlurAnimator, scene2->m_pTitleAnimator, scene2->m_pFadeAnimator};
    scene2.reset();
    m_script.Edit("<FLOAT id=\"Scene4_ReflectLerp\" value=\"0.97\"/>", "<FLOAT id=\"Scene4_ReflectLerp\" value=\"0.5\"/>");
    CLumarisScene4 scene4;   // registered after the released one
    ControlPanelProc(nullptr, WM_COMMAND, 1006, 0);
    EXPECT_FLOAT_EQ(scene4.m_pRing->m_LerpPercent, 0.5f);
    EXPECT_NE(m_script.Store().GetFloatAnimator("Scene2_Blur"), old[0]);
    for (CBaseAnimator* pAnimator : old) delete pAnimator;   // the released scene's, replaced in the store
}

// The panel's Reload of an edit that would end the run while scene four plays is refused with one line; the
// scene goes on drawing with the last good script, and the next good edit is taken.
TEST_F(ScenesTest, APanelReloadThatWouldEndTheRunIsRefusedWhileSceneFourPlaysAndAGoodOneIsTaken) {
    m_script.Store().SetNeeds(SceneScriptNeeds());
    CLumarisScene4 scene4;
    EXPECT_GT(DrawnBrightness(scene4, 175.0f), 5.0);   // the fade runs from 172.5 s
    const std::string kLerp = R"(<FLOAT id="Scene4_ReflectLerp" value="0.97"/>)";
    struct Case {
        const char* name;
        std::string from, to, line;   // the line after "Script not reloaded: FILE: "
    } cases[] = {
        {"not well-formed", "</DEMO>", "", "Start-end tags mismatch at line 130, column 1"},
        {"an id scene four asks for gone", kLerp, "",
         "Scene4_ReflectLerp: Could not find the Float with id: Scene4_ReflectLerp"},
        {"the playing fade left with one point", "\t\t<D3DXVECTOR4 id=\"\" x=\"0\" y=\"0\" z=\"0\" w=\"0\"/>\n\t</ANIMATOR_D3DXVECTOR4>\n\n\t<!-- Scene 5",
         "\t</ANIMATOR_D3DXVECTOR4>\n\n\t<!-- Scene 5", "Scene4_Fade: ERROR: CAnimator::CalcPosition - To few control points to animate"},
        {"a value that is not a number", kLerp, R"(<FLOAT id="Scene4_ReflectLerp" value="nan"/>)",
         "Scene4_ReflectLerp: Not a finite number in the Float with id: Scene4_ReflectLerp"},
    };
    float t = 175.0f;
    for (const Case& c : cases) {
        m_script.Edit(c.from, c.to);
        ControlPanelProc(nullptr, WM_COMMAND, 1006, 0);   // Reload
        EXPECT_EQ(m_log.Lines().back(), "Script not reloaded: " + m_script.Path() + ": " + c.line) << c.name;
        EXPECT_GT(DrawnBrightness(scene4, t += 0.5f), 5.0) << c.name;
        EXPECT_FLOAT_EQ(scene4.m_pRing->m_LerpPercent, 0.97f) << c.name;
        EXPECT_EQ(scene4.m_pFadeAnimator->m_ControlPoints.size(), 2u) << c.name;
    }
    m_script.Edit(kLerp, R"(<FLOAT id="Scene4_ReflectLerp" value="0.5"/>)");
    ControlPanelProc(nullptr, WM_COMMAND, 1006, 0);
    EXPECT_FLOAT_EQ(scene4.m_pRing->m_LerpPercent, 0.5f);
    EXPECT_EQ(scene4.m_pFadeAnimator, m_script.Store().GetD3DXVECTOR4Animator("Scene4_Fade"));
    EXPECT_GT(DrawnBrightness(scene4, t + 0.5f), 5.0);
}

// The list a script is checked against is what the scenes and the timeline really ask for: every lookup of
// a run through each scene's frames and a reload, no more and no less.
TEST_F(ScenesTest, TheScriptNeedsAreExactlyTheLookupsOfTheScenesAndTheTimeline) {
    CXmlParser& store = m_script.Store();
    std::set<CScriptNeed> asked;
    store.RecordLookups(&asked);
    {
        CLumarisScene1 scene1;
        CLumarisScene2 scene2;
        CLumarisScene4 scene4;
        for (float t : {5.0f, 30.0f, 70.0f}) DrawnBrightness(scene1, t);
        for (float t : {90.0f, 130.0f}) DrawnBrightness(scene2, t);
        for (float t : {140.0f, 160.0f, 180.0f}) DrawnBrightness(scene4, t);
        for (float t : {10.0f, 100.0f, 150.0f, 190.0f}) CDemo::ChooseScene(t);
        ASSERT_TRUE(store.Reload());
        SetGlobalCamera(&m_camera);
    }
    store.RecordLookups(nullptr);
    const std::set<CScriptNeed> listed(SceneScriptNeeds().begin(), SceneScriptNeeds().end());
    EXPECT_EQ(listed.size(), SceneScriptNeeds().size()) << "an id listed twice";
    for (const CScriptNeed& need : asked) EXPECT_TRUE(listed.count(need)) << "asked, not listed: " << need.strId;
    for (const CScriptNeed& need : listed) EXPECT_TRUE(asked.count(need)) << "listed, never asked: " << need.strId;
    EXPECT_FALSE(CheckScript(store, SceneScriptNeeds()).has_value());   // the built-in script passes
}

// F1 as the program does it: the first press puts a new device in place before the old demo goes (its
// objects keep the old device alive until then), later presses rebuild on the same device. Each scene has
// drawn, so its textures have been bound, before it goes. A torn-down demo leaves no texture or mesh behind,
// and the next one holds exactly as many.
TEST_F(ScenesTest, ADemoTornDownByF1LeavesNoTextureOrMeshBehind) {
    using platform::gfx::LiveMeshCount;
    using platform::gfx::TextureStore;
    const std::size_t texturesBefore = TextureStore::LiveCount(), meshesBefore = LiveMeshCount();
    CD3DX second(nullptr, kWidth, kHeight, 60, false);
    std::size_t texturesBuilt = 0, meshesBuilt = 0;
    for (int press = 0; press < 3; ++press) {
        auto scene1 = std::make_unique<CLumarisScene1>();
        auto scene2 = std::make_unique<CLumarisScene2>();
        auto scene4 = std::make_unique<CLumarisScene4>();
        EXPECT_GT(DrawnBrightness(*scene1, 30.0f), 5.0);
        EXPECT_GT(DrawnBrightness(*scene2, 100.0f), 5.0);
        EXPECT_GT(DrawnBrightness(*scene4, 145.0f), 5.0);
        SetGlobalCamera(&m_camera);   // scene two's camera goes with it
        if (press == 0) {
            texturesBuilt = TextureStore::LiveCount(), meshesBuilt = LiveMeshCount();
            GetD3DX()->ReleaseDevice();
            SetD3DX(nullptr);
            ASSERT_TRUE(second.Init());
            SetD3DX(&second);
        } else {
            EXPECT_EQ(TextureStore::LiveCount(), texturesBuilt) << "built after press " << press;
            EXPECT_EQ(LiveMeshCount(), meshesBuilt) << "built after press " << press;
        }
        scene4.reset();
        scene2.reset();
        scene1.reset();
        EXPECT_EQ(TextureStore::LiveCount(), texturesBefore) << "torn down by press " << press + 1;
        EXPECT_EQ(LiveMeshCount(), meshesBefore) << "torn down by press " << press + 1;
    }
    EXPECT_GT(texturesBuilt, texturesBefore);
    EXPECT_GT(meshesBuilt, meshesBefore);
    SetD3DX(nullptr);
    second.ReleaseDevice();
}

}  // namespace

namespace {

struct ViewCase {
    D3DXVECTOR3 centre;
    float radius;
    bool inView;
};

// The fixture's camera at the origin looks along +z (45° vertically, 4:3, planes at 1 and 5000): at z = 100
// the view reaches x = ±55.2 and y = ±41.4.
TEST_F(ScenesTest, ASphereIsOutOfViewOnlyWhenItLiesWhollyBeyondOneOfTheSixPlanes) {
    m_camera.SetView(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
    const ViewCase cases[] = {
        {{0, 0, 100}, 1, true},      {{0, 0, -100}, 1, false},    {{0, 0, -10}, 20, true},   // behind; reaching past the near plane
        {{0, 0, 5100}, 50, false},   {{0, 0, 5040}, 50, true},                              // the far plane
        {{70, 0, 100}, 5, false},    {{70, 0, 100}, 20, true},    {{-70, 0, 100}, 5, false},
        {{0, 50, 100}, 5, false},    {{0, 50, 100}, 10, true},    {{0, -50, 100}, 5, false},
    };
    for (const ViewCase& c : cases)
        EXPECT_EQ(scene::SphereInView(c.centre, c.radius), c.inView)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z << " r " << c.radius;
}

TEST(NearestFirst, OrdersByDistanceFromTheEyeKeepingTiesInTheirOrder) {
    const D3DXVECTOR3 points[] = {{0, 0, 10}, {0, 0, 3}, {5, 0, 0}, {0, 3, 0}};
    scene::CNearestFirst order;   // one order asked again, as every frame asks it
    EXPECT_EQ(order.Order(points, 4, D3DXVECTOR3(0, 0, 0)), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_EQ(order.Order(points, 4, D3DXVECTOR3(0, 0, 12)), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_TRUE(order.Order(points, 0, D3DXVECTOR3(0, 0, 0)).empty());
}

}  // namespace

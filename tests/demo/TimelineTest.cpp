// The demo timeline: which scene a demo time belongs to, what the demo object builds and sets, its first
// frame, and the end of the production.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/DemoWindow.h"
#include "app/Options.h"
#include "app/Shots.h"
#include "app/WinMain.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "demo/Demo.h"
#include "demo/FreeFlight.h"
#include "demo/LumarisScene1.h"
#include "demo/LumarisScene2.h"
#include "demo/LumarisScene4.h"
#include "host/gfx/ReadBack.h"
#include "media/Sound.h"
#include "platform/win/Com.h"
#include "platform/win/Platform.h"
#include "render/Camera.h"
#include "render/RenderTestSupport.h"
#include "script/XmlParser.h"
#include "support/ErrorOf.h"
#include "support/MediaFiles.h"

// Reads the music player's position (the class is a friend of CSound).
class CSoundProbe {
public:
    // The position once the graph has settled after a seek.
    static LONGLONG SettledPosition(const CSound& s) {
        LONGLONG t = -1;
        OAFilterState state = 0;
        if (s.m_pMediaControl) s.m_pMediaControl->GetState(5000, &state);
        if (s.m_pMediaSeeking) s.m_pMediaSeeking->GetCurrentPosition(&t);
        return t;
    }
};

namespace {

// A demo object that hands back its scenes when it goes, as a replaced demo does: tests build many.
struct ReleasedDemo : CDemo {
    ~ReleasedDemo() override { ReleaseScenes(); }
};

// A script store registered for the test: the built-in script, or the given text read as --script FILE.
class RegisteredStore {
public:
    explicit RegisteredStore(const std::string& strText = "") {
        if (!strText.empty()) {
            m_path = ::testing::TempDir() + "timeline_test_" + std::to_string(::getpid()) + ".xml";
            std::ofstream(m_path, std::ios::trunc) << strText;
        }
        m_store.LoadXmlFile(m_path.empty() ? kBuiltInScript : m_path.c_str());
        SetScriptStore(&m_store);
    }
    ~RegisteredStore() {
        SetScriptStore(nullptr);
        if (!m_path.empty()) std::filesystem::remove(m_path);
    }

private:
    std::string m_path;
    CXmlParser m_store;
};

TEST(SceneChoice, TheScriptsEndTimesSplitTheProductionWithStrictComparisons) {
    RegisteredStore store;
    struct Case {
        float t;
        CDemo::EScene scene;
    };
    const Case cases[] = {{0.0f, CDemo::SCENE_1},     {84.99f, CDemo::SCENE_1},  {85.0f, CDemo::SCENE_2},
                          {132.69f, CDemo::SCENE_2},  {132.7f, CDemo::SCENE_4},  {184.99f, CDemo::SCENE_4},
                          {185.0f, CDemo::SCENE_END}, {1000.0f, CDemo::SCENE_END}, {-1.0f, CDemo::SCENE_1}};
    for (const Case& c : cases) EXPECT_EQ(CDemo::ChooseScene(c.t), c.scene) << "t = " << c.t;
}

TEST(SceneChoice, LooksUpAnEndTimeOnlyWhenItIsNeeded) {
    RegisteredStore store("<DEMO><FLOAT id=\"Scene1_EndTime\" value=\"85.0\"/></DEMO>");
    EXPECT_EQ(CDemo::ChooseScene(10.0f), CDemo::SCENE_1);
    EXPECT_EQ(ErrorOf([] { CDemo::ChooseScene(90.0f); }), "Could not find the Float with id: Scene2_EndTime");
}

// A whole demo object on a headless device: window 800 × 600, a clock that only moves when set, the
// built-in script, a music player.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_reg.Ok());
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        SetDemoWindow(&m_window);
        platform::win::SetFixedStep(1'000'000);
        m_timer.InitTimer();
        SetDemoTimer(&m_timer);
        m_pSound = new CSound;
        SetSound(m_pSound);
        m_savedOptions = g_Options;
        g_bKeyHeld[FK_W] = false;
        g_fLastMoveTime = -1.0f;
        m_linesBefore = m_log.Lines().size();
    }
    void TearDown() override {
        g_Options = m_savedOptions;
        SetGlobalCamera(nullptr);
        SetSound(nullptr);
        delete m_pSound;
        SetDemoTimer(nullptr);
        platform::win::SetFixedStep(0);
        SetDemoWindow(nullptr);
    }

    std::vector<std::string> NewLines() const {
        const std::vector<std::string> lines = m_log.Lines();
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(m_linesBefore), lines.end());
    }
    DWORD State(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        GetDevice()->GetRenderState(s, &v);
        return v;
    }
    // The scene whose camera's view is in force after the frame: each scene sets its own camera's view,
    // and every picture and effect drawn after it puts the view back.
    static int SceneDrawn(const CDemo& demo) {
        D3DXMATRIX view;
        GetDevice()->GetTransform(D3DTS_VIEW, &view);
        const int scenes[] = {view == demo.m_pScene1->m_pCamera->m_matView, view == demo.m_pScene2->m_pCamera->m_matView,
                              view == demo.m_pScene4->m_pCamera->m_matView};
        if (scenes[0] + scenes[1] + scenes[2] != 1) return 0;
        return scenes[0] ? 1 : scenes[1] ? 2 : 4;
    }

    rendertest::LogCapture m_log;
    rendertest::RegisteredDevice m_reg{160, 120};
    CDemoWindow m_window{nullptr, D3DDISPLAYMODE{160, 120, 60, D3DFMT_X8R8G8B8}};
    CTimer m_timer;
    RegisteredStore m_store;
    CSound* m_pSound = nullptr;
    COptions m_savedOptions;
    std::size_t m_linesBefore = 0;
};

TEST_F(DemoTest, ConstructionBuildsCameraAndLightSetsTheBaselineAndStartsTheMusic) {
    // Values a loading screen might leave behind.
    GetDevice()->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    GetDevice()->SetRenderState(D3DRS_LIGHTING, TRUE);
    GetDevice()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    GetDevice()->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    GetDevice()->SetRenderState(D3DRS_AMBIENT, 0);
    GetDevice()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);

    ReleasedDemo demo;

    // Camera and light first, the scenes between, the music last.
    const std::vector<std::string> first = {
        "Start: CCamera::CreateCamera", "- Near: 1.00 Far: 5000.00", "End: CCamera::CreateCamera",
        "Start: CLight::CLight", "- Creating light nr: 0", "End: CLight::CLight",
        "Start: CLight::InitStandardDirectionLight", "End: CLight::InitStandardDirectionLight",
        "Start: CLumarisScene1::CLumarisScene1"};
    const std::vector<std::string> last = {"Start: CSound::LoadMP3()",
                                           "- Initialize the interface for DirectShow's GraphBuilder",
                                           "- Loading file: ./Lumaris.mp3", "End: CSound::LoadMP3()"};
    const std::vector<std::string> lines = NewLines();
    ASSERT_GT(lines.size(), first.size() + last.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + first.size()), first);
    EXPECT_EQ(std::vector<std::string>(lines.end() - last.size(), lines.end()), last);

    EXPECT_EQ(GetGlobalCamera(), demo.m_pCamera);
    EXPECT_EQ(demo.m_pCamera->m_vEye, D3DXVECTOR3(752.65f, -10.72f, 31.75f));
    EXPECT_EQ(demo.m_pCamera->m_vLookAt, D3DXVECTOR3(255.53f, 35.57f, 58.85f));
    EXPECT_EQ(demo.m_pCamera->m_vUp, D3DXVECTOR3(0.09f, 1.0f, 0.0f));
    D3DXMATRIX view;   // the scenes built after the camera set their own views on the device
    D3DXMatrixLookAtLH(&view, &demo.m_pCamera->m_vEye, &demo.m_pCamera->m_vLookAt, &demo.m_pCamera->m_vUp);
    EXPECT_EQ(demo.m_pCamera->m_matView, view);
    BOOL bLight = FALSE;
    GetDevice()->GetLightEnable(0, &bLight);
    EXPECT_TRUE(bLight);

    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } baseline[] = {{D3DRS_SHADEMODE, D3DSHADE_FLAT}, {D3DRS_SPECULARENABLE, FALSE}, {D3DRS_LIGHTING, FALSE},
                    {D3DRS_FOGENABLE, FALSE},         {D3DRS_AMBIENT, 0x00FFFFFF},    {D3DRS_CULLMODE, D3DCULL_CCW},
                    {D3DRS_ZENABLE, D3DZB_TRUE}};
    for (const auto& b : baseline) EXPECT_EQ(State(b.state), b.value) << "render state " << b.state;
    DWORD dwAlphaArg = 0;
    GetDevice()->GetTextureStageState(0, D3DTSS_ALPHAARG1, &dwAlphaArg);
    EXPECT_EQ(dwAlphaArg, D3DTA_DIFFUSE);
}

TEST_F(DemoTest, TheFirstFrameStartsTheClockAtZeroAndLaterFramesFollowIt) {
    ReleasedDemo demo;
    m_timer.SetTime(50.0f);   // however long the loading took
    demo.Render();
    EXPECT_EQ(GetDemoTime(), 0.0f);
    EXPECT_EQ(SceneDrawn(demo), 1);

    SetDemoTime(90.0f);
    demo.Render();
    EXPECT_FLOAT_EQ(GetDemoTime(), 90.0f);
    EXPECT_EQ(SceneDrawn(demo), 2);

    SetDemoTime(40.0f);   // set backwards: an earlier scene again, and no new start
    demo.Render();
    EXPECT_FLOAT_EQ(GetDemoTime(), 40.0f);
    EXPECT_EQ(SceneDrawn(demo), 1);
}

TEST_F(DemoTest, EachDemoObjectHasItsOwnFirstFrame) {
    {
        ReleasedDemo first;
        first.Render();
        SetDemoTime(70.0f);
        first.Render();
    }
    ReleasedDemo second;
    SetDemoTime(70.0f);
    second.Render();
    EXPECT_EQ(GetDemoTime(), 0.0f);
    EXPECT_EQ(GetGlobalCamera(), second.m_pCamera);
}

TEST_F(DemoTest, StartOptionPutsTheFirstFrameAtThatTime) {
    const struct {
        float fStart;
        int iScene;
    } cases[] = {{84.99f, 1}, {85.0f, 2}, {132.7f, 4}};
    for (const auto& c : cases) {
        m_timer.SetRunStart(c.fStart);
        ReleasedDemo demo;
        demo.Render();
        EXPECT_FLOAT_EQ(GetDemoTime(), c.fStart);
        EXPECT_EQ(SceneDrawn(demo), c.iScene) << "start " << c.fStart;
    }
}

TEST_F(DemoTest, TheFirstFrameSeeksTheMusicToTheStartTime) {
    testmedia::TempDir dir;
    ASSERT_TRUE(testmedia::MakeMp3(dir / "Lumaris.mp3", 4.0));
    const std::filesystem::path home = std::filesystem::current_path();
    for (const char* szVideo : {"fight1.avi", "fight2.avi"}) std::filesystem::create_symlink(home / szVideo, dir / szVideo);
    std::filesystem::current_path(dir.Path());   // the music is "./Lumaris.mp3"
    m_timer.SetRunStart(2.5f);
    {
        ReleasedDemo demo;   // loads and plays from 0
        demo.Render();
        const LONGLONG llPosition = CSoundProbe::SettledPosition(*m_pSound);
        EXPECT_GE(llPosition, 25'000'000LL);
        EXPECT_LT(llPosition, 35'000'000LL);
    }
    std::filesystem::current_path(home);
}

TEST_F(DemoTest, TheGlobalCameraIsUpdatedAndFreeFlightStepsEveryFrame) {
    ReleasedDemo demo;
    demo.Render();                               // first frame: takes the time only
    EXPECT_EQ(g_fLastMoveTime, 0.0f);
    g_bKeyHeld[FK_W] = true;
    SetDemoTime(1.0f);
    demo.Render();
    g_bKeyHeld[FK_W] = false;
    D3DXVECTOR3 vDir = D3DXVECTOR3(255.53f, 35.57f, 58.85f) - D3DXVECTOR3(752.65f, -10.72f, 31.75f);
    D3DXVec3Normalize(&vDir, &vDir);
    const D3DXVECTOR3 vEye = D3DXVECTOR3(752.65f, -10.72f, 31.75f) + vDir * 100.0f;
    EXPECT_NEAR(demo.m_pCamera->m_vEye.x, vEye.x, 1e-2f);
    EXPECT_NEAR(demo.m_pCamera->m_vEye.z, vEye.z, 1e-2f);
    // The moved camera was updated (the scene then draws with a camera of its own).
    D3DXMATRIX expected;
    D3DXMatrixLookAtLH(&expected, &demo.m_pCamera->m_vEye, &demo.m_pCamera->m_vLookAt, &demo.m_pCamera->m_vUp);
    EXPECT_EQ(demo.m_pCamera->m_matView, expected);
}

TEST_F(DemoTest, AtTheLastSceneEndTheProcessEndsWithZeroAndPresentsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // the child runs the test afresh, with its own device
    // Shots are taken when a frame is presented (the program's presented-frame hook): one of the first frame
    // shows that they work, one at the end time would show a frame presented there. The names are fixed: the
    // child writes them.
    const std::string strFirst = ::testing::TempDir() + "lumaris_timeline_first.png";
    const std::string strEnd = ::testing::TempDir() + "lumaris_timeline_end.png";
    g_Options.shots = {{0.0f, strFirst}, {185.0f, strEnd}};
    g_iFrameCount = 2;   // shots count only frames of the frame loop
    SetFramePresentedHook(SaveDueShots);
    ReleasedDemo demo;
    demo.Render();
    EXPECT_TRUE(std::filesystem::exists(strFirst));
    std::filesystem::remove(strEnd);

    EXPECT_EXIT(
        {
            SetDemoTime(185.0f);
            demo.Render();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(strEnd));
    std::filesystem::remove(strFirst);
    std::filesystem::remove(strEnd);
    SetFramePresentedHook(nullptr);
    g_iFrameCount = 1;
}

}  // namespace

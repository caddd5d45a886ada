// The composers' tools: speed keys, mouse drags, the camera dump, and the control panel's commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ComposingTools.h"
#include "app/ControlPanel.h"
#include "app/WinMain.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "demo/FreeFlight.h"
#include "media/Sound.h"
#include "platform/av/DShow.h"
#include "platform/win/Com.h"
#include "platform/win/Dialog.h"
#include "platform/win/Platform.h"
#include "render/Camera.h"

// Reads the media interfaces held by CSound. It stays outside the unnamed namespace, since a class
// declared in there would be a different type from any CSoundProbe that a header names.
class CSoundProbe {
public:
    static LONGLONG SettledPosition(const CSound& s) {
        OAFilterState state = 0;
        // A state change in DirectShow can still be under way when the call that asked for it
        // returns. GetState waits up to 5000 ms for it, so the position is read after the graph
        // has settled.
        s.m_pMediaControl->GetState(5000, &state);
        // Stays -1 if no position is written, which no test here expects.
        LONGLONG t = -1;
        s.m_pMediaSeeking->GetCurrentPosition(&t);
        return t;
    }
};

namespace {

// Gives each test a log file, a timer and a camera of its own. The tools work on globals, so SetUp
// puts these in place and TearDown takes them out before the members they point to are destroyed.
class ToolsTest : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side from writing to the same file.
    std::string m_strLog = (std::filesystem::temp_directory_path() / ("lumaris-tools-" + std::to_string(::getpid()) + ".log")).string();
    CTimer m_timer;
    CCamera m_camera;

    void SetUp() override {
        std::filesystem::remove(m_strLog);
        g_Log = CLog(nullptr, m_strLog.c_str());
        platform::win::SetFixedStep(1'000'000);
        m_timer.InitTimer();
        SetDemoTimer(&m_timer);
        // The eye stands 500 units from its target and looks along +z. Forward flight therefore
        // raises z, and a yaw swings the target on a radius of 500.
        m_camera.m_vEye = {0, 0, -500};
        m_camera.m_vLookAt = {0, 0, 0};
        m_camera.m_vUp = {0, 1, 0};
        SetGlobalCamera(&m_camera);
        // Stride and last move time are globals that outlive a test, so both are reset here. The
        // negative time stands for no move yet, and the first flight step then only records the
        // time.
        g_fStrideSize = 100.0f;
        g_fLastMoveTime = -1.0f;
        std::filesystem::remove(m_strLog);   // only what the tools write from here on
    }
    void TearDown() override {
        // A drag left open by a test would carry on into the next one, so the button is released
        // here.
        ToolsMouse(nullptr, WM_LBUTTONUP, 0);
        SetGlobalCamera(nullptr);
        SetDemoTimer(nullptr);
        platform::win::SetFixedStep(0);
        g_Log = CLog();
        std::filesystem::remove(m_strLog);
    }
    std::vector<std::string> LogLines() const {
        std::ifstream in(m_strLog);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

TEST_F(ToolsTest, PlusAndMinusChangeTheSpeedByFiveAndLogIt) {
    for (int i = 0; i < 3; ++i) ToolsChar('+');
    ToolsChar('-');
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"- New stride size: 105.00", "- New stride size: 110.00",
                                                    "- New stride size: 115.00", "- New stride size: 110.00"}));
    EXPECT_FLOAT_EQ(g_fStrideSize, 110.0f);
}

TEST_F(ToolsTest, KeysHeldFeedTheFreeFlightAndAReleaseCostsOneFrame) {
    ToolsKeyDown('W');
    // The step at 1.0 only takes the time. The step at 2.0 covers one second at speed 100 and
    // brings z from -500 to -400.
    m_timer.SetTime(1.0f);
    FreeFlightStep();
    m_timer.SetTime(2.0f);
    FreeFlightStep();
    EXPECT_NEAR(m_camera.m_vEye.z, -400.0f, 1e-3f);
    // The release clears the last move time although Q was not held. Without that, the step at 3.0
    // would move a full second to -300; instead it only restarts the measurement, and the half
    // second up to 3.5 adds 50.
    ToolsKeyUp('Q');   // any key release
    ToolsKeyDown('W');
    m_timer.SetTime(3.0f);
    FreeFlightStep();   // only takes the time
    EXPECT_NEAR(m_camera.m_vEye.z, -400.0f, 1e-3f);
    m_timer.SetTime(3.5f);
    FreeFlightStep();
    EXPECT_NEAR(m_camera.m_vEye.z, -350.0f, 1e-3f);
    ToolsKeyUp('W');
    m_timer.SetTime(4.0f);
    // Two steps are needed: the first after a release never moves, so only the second, a full
    // second later, shows that W is no longer held.
    FreeFlightStep();
    m_timer.SetTime(5.0f);
    FreeFlightStep();
    EXPECT_NEAR(m_camera.m_vEye.z, -350.0f, 1e-3f);   // released: no movement
}

TEST_F(ToolsTest, TheFirstDragMoveOnlyRecordsThePosition) {
    ToolsMouse(nullptr, WM_MOUSEMOVE, MAKELPARAM(100, 100));   // button up: nothing
    ToolsMouse(nullptr, WM_LBUTTONDOWN, MAKELPARAM(100, 100));
    // The position of the button press is not used: the pointer is now 100 pixels from it, and the
    // camera still stays put.
    ToolsMouse(nullptr, WM_MOUSEMOVE, MAKELPARAM(200, 100));
    EXPECT_EQ(m_camera.m_vLookAt, D3DXVECTOR3(0, 0, 0));
    ToolsMouse(nullptr, WM_MOUSEMOVE, MAKELPARAM(100, 100));   // 100 pixels: 10 degrees of yaw
    // At 0.1 degree per pixel, 100 pixels give 10 degrees or 0.1745 rad, so the target moves
    // sideways by 500 * sin(0.1745), about 86.8.
    EXPECT_NEAR(m_camera.m_vLookAt.x, 500.0f * std::sin(0.17453292f), 0.05f);
    EXPECT_NEAR(m_camera.m_vLookAt.y, 0.0f, 1e-3f);
    const D3DXVECTOR3 before = m_camera.m_vLookAt;
    // The coordinate is 16 bits wide, so a pointer 36 pixels left of the window arrives as 65500.
    // Taken at face value it would be a drag of 65400 pixels.
    ToolsMouse(nullptr, WM_MOUSEMOVE, MAKELPARAM(65500, 100));   // the jump past the left edge is dropped
    EXPECT_EQ(m_camera.m_vLookAt, before);
}

TEST_F(ToolsTest, SpaceWritesTheCameraToTheLogAndTheClipboard) {
    m_camera.m_vEye = {752.654f, -10.72f, 31.75f};
    m_camera.m_vLookAt = {255.53f, 35.57f, 58.85f};
    m_camera.m_vUp = {0.09f, 1.0f, -0.001f};
    ToolsChar(' ');
    // Eye, target and up vector follow in this order with two decimals each. The sign survives
    // rounding, so -0.001 becomes -0.00.
    const std::string expected =
        "<D3DXVECTOR3 id=\"\" x=\"752.65\" y=\"-10.72\" z=\"31.75\" /> <D3DXVECTOR3 id=\"\" x=\"255.53\" y=\"35.57\" "
        "z=\"58.85\" /> <D3DXVECTOR3 id=\"\" x=\"0.09\" y=\"1.00\" z=\"-0.00\" />";
    EXPECT_EQ(LogLines(), std::vector<std::string>{expected});
    EXPECT_EQ(platform::win::ClipboardText(), expected);
}

TEST_F(ToolsTest, ABusyClipboardEndsWithItsError) {
    // The test holds the clipboard open itself, which makes the tool's own attempt fail.
    ASSERT_TRUE(OpenClipboard(nullptr));
    try {
        ToolsChar(' ');
        ADD_FAILURE() << "no error";
    } catch (CErrorException* e) {
        EXPECT_EQ(e->GetText(), "Could not open the Clipboard!");
        // The error is thrown as a pointer to a heap object, so whoever catches it has to delete
        // it.
        delete e;
    }
    CloseClipboard();
}

TEST_F(ToolsTest, DumpWithoutAGlobalCameraFails) {
    SetGlobalCamera(nullptr);
    try {
        ToolsChar(' ');
        ADD_FAILURE() << "no error";
    } catch (CErrorException* e) {
        EXPECT_EQ(e->GetText(), "Trying to get the global camera when none is set!");
        delete e;
    }
}

class ControlPanelCommands : public ToolsTest {
protected:
    CControlPanel m_panel{nullptr};
    CSound* m_pSound = nullptr;
    void SetUp() override {
        // The base comes first because the panel and the sound use its timer and log. COM must be
        // initialised before CSound creates its DirectShow objects.
        ToolsTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(std::filesystem::exists("./Lumaris.mp3")) << "run from the folder of the binaries";
        m_pSound = new CSound();
        m_pSound->LoadMP3("./Lumaris.mp3");   // made by the build beside the binaries
        SetSound(m_pSound);
        ASSERT_TRUE(m_panel.CreateControlPanel(false));
        g_bPaused = false;
        g_fPauseTime = -1.0f;
        // Loading and panel creation may have written to the log, and the tests compare its whole
        // content.
        std::filesystem::remove(m_strLog);
    }
    void TearDown() override {
        DestroyWindow(m_panel.GetHWnd());
        MSG m;
        // Drops what the destroyed panel left in the queue, so that no quit message reaches a
        // later test.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
        // The global goes first, so it never points to a deleted sound.
        SetSound(nullptr);
        delete m_pSound;
        g_bPaused = false;
        ToolsTest::TearDown();
    }
    // SendMessage returns only after the dialog procedure has run, so the effects can be checked
    // straight after it.
    void Command(WPARAM id) { SendMessageA(m_panel.GetHWnd(), WM_COMMAND, id, 0); }
};

TEST_F(ControlPanelCommands, GoSetsTimeAndMusicPausedOrNot) {
    for (bool paused : {false, true}) {
        g_bPaused = paused;
        SetDlgItemTextA(m_panel.GetHWnd(), 1004, "90");
        Command(IDOK);
        EXPECT_NEAR(GetDemoTime(), 90.0f, 0.01f);
        // Positions count in units of 100 ns: 90 s are 900,000,000, and the tolerance of 200,000
        // is 20 ms.
        EXPECT_NEAR(static_cast<double>(CSoundProbe::SettledPosition(*m_pSound)), 900'000'000.0, 200'000.0);
        EXPECT_EQ(g_bPaused, paused);
    }
    // Text that is not a number counts as 0, and the log shows the number used, not the text.
    SetDlgItemTextA(m_panel.GetHWnd(), 1004, "soon");
    Command(IDOK);
    EXPECT_NEAR(GetDemoTime(), 0.0f, 0.01f);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Setting start time to: 90", "Setting start time to: 90",
                                                    "Setting start time to: 0"}));
}

TEST_F(ControlPanelCommands, PauseThenPlayResumesAtTheSavedTime) {
    m_timer.SetTime(42.0f);
    Command(1007);
    EXPECT_TRUE(g_bPaused);
    EXPECT_FLOAT_EQ(g_fPauseTime, 42.0f);
    // Play must go back to the saved 42, not on from 50, and take the music with it: 42 s are
    // 420,000,000 units.
    m_timer.SetTime(50.0f);   // the clock runs on while paused
    Command(1008);
    EXPECT_FALSE(g_bPaused);
    EXPECT_NEAR(GetDemoTime(), 42.0f, 0.01f);
    EXPECT_NEAR(static_cast<double>(CSoundProbe::SettledPosition(*m_pSound)), 420'000'000.0, 200'000.0);
}

TEST_F(ControlPanelCommands, PlayWithoutPauseGoesToMinusOne) {
    // SetUp left the saved time at -1, and Play jumps to it without asking whether a pause came
    // before.
    Command(1008);
    EXPECT_NEAR(GetDemoTime(), -1.0f, 0.01f);
}

}  // namespace

namespace {

TEST(ToolWindows, F2ShowsAndHidesTheLogWindowAndTheControlPanelTogether) {
    g_Log = CLog();
    ASSERT_TRUE(g_Log.CreateLogWindow(false));
    CControlPanel panel(nullptr);
    ASSERT_TRUE(panel.CreateControlPanel(false));
    ToggleToolWindows();
    EXPECT_TRUE(IsWindowVisible(g_Log.GetWindow()));
    EXPECT_TRUE(IsWindowVisible(panel.GetHWnd()));
    // The log window is still visible and the panel is not. If each window were flipped on its
    // own, they would swap; the key must bring both to the same state.
    ShowWindow(panel.GetHWnd(), SW_HIDE);   // closed on its own: the next F2 hides the other as well
    ToggleToolWindows();
    EXPECT_FALSE(IsWindowVisible(g_Log.GetWindow()));
    EXPECT_FALSE(IsWindowVisible(panel.GetHWnd()));
    DestroyWindow(panel.GetHWnd());
    DestroyWindow(g_Log.GetWindow());
    // The handle belongs to a window that is now destroyed, so it must not stay in the global.
    g_hControlPanel = nullptr;
    g_Log = CLog();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
}

}  // namespace

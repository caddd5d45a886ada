// The free-flight step: held keys move, turn and roll the global camera by the demo time since the last step.
#include <gtest/gtest.h>

#include "core/Registry.h"
#include "core/Timer.h"
#include "demo/FreeFlight.h"
#include "platform/win/Platform.h"
#include "render/Camera.h"

namespace {

// The tests drive FreeFlightStep through shared globals: a timer, a camera, the held-key flags,
// the stride size and the time of the last move. A test sets key flags, calls StepAt with rising
// demo times and reads the result back from the camera. The first step after a reset only records
// its time, so movement needs at least two steps.
class FreeFlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::win::SetFixedStep(1'000'000);   // the clock stands still between explicit SetTime calls
        m_timer.InitTimer();
        SetDemoTimer(&m_timer);
        m_camera.m_vEye = {0, 0, -500};
        m_camera.m_vLookAt = {0, 0, 0};
        m_camera.m_vUp = {0, 1, 0};
        SetGlobalCamera(&m_camera);
        for (bool& held : g_bKeyHeld) held = false;
        g_fStrideSize = 100.0f;
        // A negative time means that no step has been taken yet. Demo time 0 is a valid first
        // step, as the turning and rolling tests use it.
        g_fLastMoveTime = -1.0f;
    }
    void TearDown() override {
        for (bool& held : g_bKeyHeld) held = false;
        g_fLastMoveTime = -1.0f;
        // The globals point at members of this fixture, so they are cleared before those members
        // are destroyed.
        SetGlobalCamera(nullptr);
        SetDemoTimer(nullptr);
        platform::win::SetFixedStep(0);
    }
    // One frame's step at demo time t.
    void StepAt(float t) {
        m_timer.SetTime(t);
        FreeFlightStep();
    }

    CTimer m_timer;
    CCamera m_camera;
};

TEST_F(FreeFlightTest, TheFirstStepOnlyTakesTheTime) {
    g_bKeyHeld[FK_W] = true;
    StepAt(3.0f);
    EXPECT_EQ(m_camera.m_vEye, D3DXVECTOR3(0, 0, -500));
    EXPECT_FLOAT_EQ(g_fLastMoveTime, 3.0f);
}

TEST_F(FreeFlightTest, HoldingWForOneSecondMovesAHundredUnitsForward) {
    g_bKeyHeld[FK_W] = true;
    StepAt(10.0f);
    // Two steps of 0.5 s at 100 units per second add 50 units each, so the eye goes from z -500 to
    // -400. The look-at point moves by the same amount, which keeps the viewing direction.
    StepAt(10.5f);
    StepAt(11.0f);
    EXPECT_NEAR(m_camera.m_vEye.z, -400.0f, 1e-3f);
    EXPECT_NEAR(m_camera.m_vLookAt.z, 100.0f, 1e-3f);
}

TEST_F(FreeFlightTest, OpposingKeysCancelAndEachAxisHasItsKeys) {
    struct Case {
        EFlightKey key;
        D3DXVECTOR3 eye;
    };
    // Each case lasts 0.1 s, so a stride of 100 gives 10 units along one axis.
    const Case cases[] = {{FK_S, {0, 0, -510}}, {FK_D, {10, 0, -500}}, {FK_A, {-10, 0, -500}},
                          {FK_R, {0, 10, -500}}, {FK_F, {0, -10, -500}}};
    for (const Case& c : cases) {
        // Resets the camera, the keys and the last move time by hand; otherwise each case would
        // start where the previous one ended, with its key still held.
        SetUp();
        g_bKeyHeld[c.key] = true;
        StepAt(1.0f);
        StepAt(1.1f);
        EXPECT_NEAR(m_camera.m_vEye.x, c.eye.x, 1e-3f) << c.key;
        EXPECT_NEAR(m_camera.m_vEye.y, c.eye.y, 1e-3f) << c.key;
        EXPECT_NEAR(m_camera.m_vEye.z, c.eye.z, 1e-3f) << c.key;
    }
    SetUp();
    g_bKeyHeld[FK_W] = g_bKeyHeld[FK_S] = true;
    StepAt(1.0f);
    StepAt(2.0f);
    EXPECT_EQ(m_camera.m_vEye, D3DXVECTOR3(0, 0, -500));
}

TEST_F(FreeFlightTest, TheLeftArrowTurnsAboutAHundredDegreesPerSecond) {
    g_bKeyHeld[FK_LEFT] = true;
    StepAt(0.0f);
    for (int i = 1; i <= 10; ++i) StepAt(0.09f * static_cast<float>(i));   // 0.9 s: 90 degrees to the left
    // The target lies 500 units ahead of an eye at z -500, so a quarter turn left puts it at
    // (-500, 0, -500).
    EXPECT_NEAR(m_camera.m_vLookAt.x, -500.0f, 0.5f);
    EXPECT_NEAR(m_camera.m_vLookAt.z, -500.0f, 0.5f);
}

TEST_F(FreeFlightTest, ZRollsTheUpVector) {
    g_bKeyHeld[FK_Z] = true;
    StepAt(0.0f);
    StepAt(0.9f);   // 90 degrees
    EXPECT_NEAR(m_camera.m_vUp.x, -1.0f, 1e-3f);
    EXPECT_NEAR(m_camera.m_vUp.y, 0.0f, 1e-3f);
}

}  // namespace

// Cameras: the projection only from CreateCamera with the window's aspect, the view from SetView and
// Update, the free-flight moves with their numbers; the demo's directional light.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "script/Animator.h"

namespace {

// Drives CCamera and CLight on a headless device and compares their fields with the transforms and
// light slots read back from that device. The fixture makes the device, then sets the window
// facts, and last marks the log position, so a test sees just the lines its own calls write. Moves
// and animators change the camera's stored vectors; the device's view follows at SetView or
// Update. The tolerance is for vectors that went through rotation or normalising, while matrices
// are compared exactly.
constexpr float kEps = 1e-3f;

// Checks each axis without stopping the test, so one wrong vector reports all its bad components;
// the text in what names the table row that failed.
void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kEps) << what;
    EXPECT_NEAR(actual.y, expected.y, kEps) << what;
    EXPECT_NEAR(actual.z, expected.z, kEps) << what;
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so dev is not used when the device could not
        // be made. TearDown still runs.
        ASSERT_TRUE(m_reg.Ok());
        SetWindowFacts(800, 600, nullptr);   // its back buffer is 64 × 48: the aspect must come from the window
        dev = GetDevice();
        m_linesBefore = m_log.Lines().size();
    }
    // The window facts outlive the fixture, so they go back to zero for the next test in this
    // process.
    void TearDown() override { SetWindowFacts(0, 0, nullptr); }

    D3DXMATRIX Transform(D3DTRANSFORMSTATETYPE slot) {
        D3DXMATRIX m;
        dev->GetTransform(slot, &m);
        return m;
    }
    static D3DXMATRIX LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up) {
        D3DXMATRIX m;
        D3DXMatrixLookAtLH(&m, &eye, &at, &up);
        return m;
    }

    // The lines logged since the device was made.
    std::vector<std::string> NewLines() const {
        // Lines() reads the whole log file again at each call; the slice drops the first
        // m_linesBefore entries, which are the device's start-up lines.
        const std::vector<std::string> lines = m_log.Lines();
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(m_linesBefore), lines.end());
    }

    // Declared before m_reg so that the log is already captured when the device is initialised and
    // still is while the device is released, as members are destroyed in reverse order.
    rendertest::LogCapture m_log;
    rendertest::RegisteredDevice m_reg;
    IDirect3DDevice9* dev = nullptr;
    std::size_t m_linesBefore = 0;
};

TEST_F(CameraTest, CreateCameraLogsItsPlanesAndSetsAProjectionForTheWindowsAspect) {
    CCamera camera;
    EXPECT_FLOAT_EQ(camera.m_fFov, 0.7853982f);
    camera.CreateCamera(1.0f, 5000.0f);

    EXPECT_EQ(NewLines(), (std::vector<std::string>{"Start: CCamera::CreateCamera", "- Near: 1.00 Far: 5000.00",
                                                         "End: CCamera::CreateCamera"}));
    const D3DXMATRIX projection = Transform(D3DTS_PROJECTION);
    EXPECT_EQ(projection, camera.m_matProjection);
    D3DXMATRIX expected;
    D3DXMatrixPerspectiveFovLH(&expected, 0.7853982f, 1.3333334f, 1.0f, 5000.0f);
    EXPECT_EQ(projection, expected);
    // At a 45-degree field of view _22 is cot(22.5°), about 2.4142, and _11 is that divided by the
    // aspect, about 1.8107, so the quotient gives back 4/3.
    EXPECT_FLOAT_EQ(projection._22 / projection._11, 1.3333334f);   // the aspect ratio
    EXPECT_EQ(Transform(D3DTS_VIEW), D3DXMATRIX(D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)))
        << "the view is not touched";
}

TEST_F(CameraTest, TheLatestCreatedCameraOwnsTheDeviceProjection) {
    CCamera first, second;
    first.CreateCamera(1.0f, 5000.0f);
    first.SetView({0, 0, -500}, {0, 0, 0}, {0, 1, 0});
    // The planes differ so that the two matrices do: _33 is far / (far - near), 5000/4999 = 1.0002
    // for the first camera and 100/90 = 1.1111 for this one.
    second.CreateCamera(10.0f, 100.0f);
    // Update and SetView may write the view alone. If either also set the projection, the first
    // camera's matrix would be back on the device.
    first.Update(0.0f);
    first.SetView({0, 0, -400}, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(Transform(D3DTS_PROJECTION), second.m_matProjection);
    EXPECT_NE(first.m_matProjection, second.m_matProjection);
}

TEST_F(CameraTest, SetViewStoresTheVectorsAndSetsTheView) {
    CCamera camera;
    // This up vector is neither of unit length nor exactly perpendicular to the view direction.
    // The camera keeps it as given, and the look-at matrix does the straightening.
    const D3DXVECTOR3 eye(752.65f, -10.72f, 31.75f), at(255.53f, 35.57f, 58.85f), up(0.09f, 1.0f, -0.0f);
    EXPECT_EQ(camera.SetView(eye, at, up), S_OK);
    EXPECT_EQ(camera.m_vEye, eye);
    EXPECT_EQ(camera.m_vLookAt, at);
    EXPECT_EQ(camera.m_vUp, up);
    EXPECT_EQ(Transform(D3DTS_VIEW), LookAt(eye, at, up));
    EXPECT_EQ(camera.m_matView, LookAt(eye, at, up));
}

TEST_F(CameraTest, AnAnimatorOnTheLookAtMovesTheViewOnlyOnUpdateAndSetViewOverwritesIt) {
    CCamera camera;
    camera.SetView({0, 0, -500}, {0, 0, 0}, {0, 1, 0});
    auto* pAnimator = new CAnimator<D3DXVECTOR3>;
    pAnimator->m_ControlPoints = {{0, 0, 0}, {100, 0, 0}};
    pAnimator->m_eType = CBaseAnimator::LINEAR;
    pAnimator->SetDuration(10.0f);
    pAnimator->m_fStartTime = 0.0f;
    // With the start fixed at 0, time 5 of a duration of 10 is halfway, so the look-at becomes 0.5
    // × 100 = 50 on x.
    pAnimator->m_bStartTimeUnset = false;
    // The animator writes straight into the camera's field, so it must not run once the camera is
    // gone.
    pAnimator->m_pTarget = &camera.m_vLookAt;
    camera.AddAnimator(pAnimator);

    EXPECT_EQ(Transform(D3DTS_VIEW), LookAt({0, 0, -500}, {0, 0, 0}, {0, 1, 0}));
    camera.Update(5.0f);
    ExpectNear(camera.m_vLookAt, {50, 0, 0}, "animated look-at");
    EXPECT_EQ(Transform(D3DTS_VIEW), LookAt({0, 0, -500}, camera.m_vLookAt, {0, 1, 0}));
    camera.SetView({0, 0, -500}, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(camera.m_vLookAt, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(Transform(D3DTS_VIEW), LookAt({0, 0, -500}, {0, 0, 0}, {0, 1, 0}));
    camera.ClearAnimators();
}

TEST_F(CameraTest, FreeFlightMovesTurnsAndRollsByTheirNumbers) {
    struct Case {
        const char* name;
        void (*act)(CCamera&);
        D3DXVECTOR3 eye, lookAt, up;
    };
    // Move takes forward, up and right distances and shifts eye and look-at alike. Turn takes
    // tenths of a degree: yaw 900 swings the direction (0, 0, 500) by 90 degrees to (500, 0, 0),
    // which puts the look-at at (500, 0, -500). Pitch tips the up vector along with the direction,
    // keeping them perpendicular. Roll takes whole degrees and turns the up vector alone.
    const Case cases[] = {
        {"nothing", [](CCamera& c) { c.Move(0, 0, 0); c.Turn(0, 0); }, {0, 0, -500}, {0, 0, 0}, {0, 1, 0}},
        {"forward 10", [](CCamera& c) { c.Move(10, 0, 0); }, {0, 0, -490}, {0, 0, 10}, {0, 1, 0}},
        {"up 10", [](CCamera& c) { c.Move(0, 10, 0); }, {0, 10, -500}, {0, 10, 0}, {0, 1, 0}},
        {"right 10", [](CCamera& c) { c.Move(0, 0, 10); }, {10, 0, -500}, {10, 0, 0}, {0, 1, 0}},
        {"left 10", [](CCamera& c) { c.Move(0, 0, -10); }, {-10, 0, -500}, {-10, 0, 0}, {0, 1, 0}},
        {"yaw 900", [](CCamera& c) { c.Turn(900, 0); }, {0, 0, -500}, {500, 0, -500}, {0, 1, 0}},
        {"pitch 900 looks down", [](CCamera& c) { c.Turn(0, 900); }, {0, 0, -500}, {0, -500, -500}, {0, 0, 1}},
        {"roll 90", [](CCamera& c) { c.Roll(90); }, {0, 0, -500}, {0, 0, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        CCamera camera;
        camera.SetView({0, 0, -500}, {0, 0, 0}, {0, 1, 0});
        const D3DXMATRIX viewBefore = Transform(D3DTS_VIEW);
        c.act(camera);
        ExpectNear(camera.m_vEye, c.eye, std::string(c.name) + ": eye");
        ExpectNear(camera.m_vLookAt, c.lookAt, std::string(c.name) + ": look-at");
        ExpectNear(camera.m_vUp, c.up, std::string(c.name) + ": up");
        EXPECT_EQ(Transform(D3DTS_VIEW), viewBefore) << c.name << ": takes effect only at the next update";
    }
}

TEST_F(CameraTest, MovingUsesTheDirectionsLengthOnlyForItsWay) {
    CCamera camera;
    camera.SetView({0, 0, 0}, {0, 0, 2}, {0, 5, 0});   // short direction, long up vector
    // Both vectors are normalised before they are scaled: 3 along (0, 0, 1) and 4 along (0, 1, 0).
    // Used raw, with lengths 2 and 5, they would carry the eye to (0, 20, 6).
    camera.Move(3, 4, 0);
    ExpectNear(camera.m_vEye, {0, 4, 3}, "eye");
    ExpectNear(camera.m_vLookAt, {0, 4, 5}, "look-at");
}

TEST_F(CameraTest, TheLightIsEnabledAndDescribedAsAWhiteDirectionalLight) {
    CLight light(0);
    light.InitStandardDirectionLight({0, 0, 1});

    EXPECT_EQ(NewLines(),
              (std::vector<std::string>{"Start: CLight::CLight", "- Creating light nr: 0", "End: CLight::CLight",
                                        "Start: CLight::InitStandardDirectionLight",
                                        "End: CLight::InitStandardDirectionLight"}));
    BOOL enabled = FALSE;
    dev->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);
    D3DLIGHT9 l{};
    dev->GetLight(0, &l);
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    const float colours[3][3] = {{l.Diffuse.r, l.Diffuse.g, l.Diffuse.b},
                                 {l.Specular.r, l.Specular.g, l.Specular.b},
                                 {l.Ambient.r, l.Ambient.g, l.Ambient.b}};
    // One value for each row of colours: diffuse 1.0, specular and ambient 0.3 in red, green and
    // blue. Alpha is not compared.
    const float expected[3] = {1.0f, 0.3f, 0.3f};
    for (int i = 0; i < 3; ++i)
        for (float channel : colours[i]) EXPECT_FLOAT_EQ(channel, expected[i]) << "colour " << i;
    EXPECT_EQ(D3DXVECTOR3(l.Position), D3DXVECTOR3(-1000, 1000, 0));
    EXPECT_EQ(D3DXVECTOR3(l.Direction), D3DXVECTOR3(0, 0, 1));
    EXPECT_FLOAT_EQ(l.Range, D3DLIGHT_RANGE_MAX);
    for (float f : {l.Falloff, l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Theta, l.Phi}) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(light.m_dwIndex, 0u);
}

TEST_F(CameraTest, ALightOfAnotherIndexUsesThatSlot) {
    // The index chooses the device's light slot as well as the number in the log line.
    CLight light(3);
    light.InitStandardDirectionLight({1, 0, 0});
    BOOL enabled = FALSE;
    dev->GetLightEnable(3, &enabled);
    EXPECT_TRUE(enabled);
    D3DLIGHT9 l{};
    dev->GetLight(3, &l);
    EXPECT_EQ(D3DXVECTOR3(l.Direction), D3DXVECTOR3(1, 0, 0));
    const std::vector<std::string> lines = NewLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "- Creating light nr: 3"), lines.end());
}

}  // namespace

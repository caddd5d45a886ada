// The device wrapper: its start-up log, presentation parameters and frame bracket.
#include <gtest/gtest.h>

#include <algorithm>

#include "RenderTestSupport.h"
#include "host/gfx/ReadBack.h"
#include "platform/gfx/Device.h"

namespace {

using rendertest::LogCapture;

TEST(D3DX, InitLogsModesAdapterAndDeviceCreation) {
    LogCapture log;
    platform::win::SetHeadless(true);
    CD3DX d3dx(nullptr, 800, 600, 60, false);
    ASSERT_TRUE(d3dx.Init());
    const auto lines = log.Lines();
    // Guards the fixed indexes below, from the front and from the back. The lines between are not
    // counted, so the adapter's line is searched for by its prefix.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines.front(), "Start: CD3DX::Init");
    EXPECT_EQ(lines[1], "- D3D9Object created");
    EXPECT_EQ(lines[2], "- Display mode supported: Nr: 0 Width: 640 Height: 480 Refresh rate: 60");
    EXPECT_EQ(lines[3], "- Display mode supported: Nr: 1 Width: 800 Height: 600 Refresh rate: 60");
    const auto adapter = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("- Adapter Details: ", 0) == 0; });
    ASSERT_NE(adapter, lines.end());
    // llvmpipe is Mesa's software renderer, so this test passes only where the device runs on it.
    EXPECT_NE(adapter->find("llvmpipe"), std::string::npos) << *adapter;
    EXPECT_NE(adapter->find("4.5"), std::string::npos) << *adapter;
    EXPECT_EQ(lines[lines.size() - 3], "- Creating device with w: 800 h: 600");
    EXPECT_EQ(lines[lines.size() - 2], "- Device created!");
    EXPECT_EQ(lines.back(), "End: CD3DX::Init");
    auto* device = static_cast<platform::gfx::Device*>(d3dx.GetDevice());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->BackBufferWidth(), 800u);
    EXPECT_EQ(device->BackBufferHeight(), 600u);
    // Starts as the value for no depth test, so a failed query cannot pass the check. Direct3D 9
    // turns this state on by default only for a device made with an automatic depth buffer.
    DWORD z = 0;
    device->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, static_cast<DWORD>(D3DZB_TRUE));   // the automatic depth-stencil buffer is there
    d3dx.ReleaseDevice();
    EXPECT_EQ(d3dx.GetDevice(), nullptr);
    d3dx.ReleaseDevice();   // twice is harmless
}

TEST(D3DX, FailedDeviceCreationEndsTheScopeWithoutSuccessLine) {
    LogCapture log;
    platform::win::SetHeadless(true);
    CD3DX d3dx(nullptr, 0, 0, 60, true);   // no size in full screen: the device cannot be made
    EXPECT_FALSE(d3dx.Init());
    // Init returns only a bool; the error code itself is left in the global g_hr.
    EXPECT_TRUE(FAILED(g_hr));
    const auto lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    // The attempt and the end of the scope are neighbours, so nothing is logged between them on
    // failure.
    EXPECT_EQ(lines[lines.size() - 2], "- Creating device with w: 0 h: 0");
    EXPECT_EQ(lines.back(), "End: CD3DX::Init");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "- Device created!"), 0);
    EXPECT_EQ(d3dx.GetDevice(), nullptr);
    d3dx.ReleaseDevice();
}

TEST(D3DX, FrameBracketClearsBeginsEndsAndPresents) {
    // Registers its CD3DX for the free functions GetDevice, BeginFrame and EndFrame, which take no
    // device.
    rendertest::RegisteredDevice reg;
    ASSERT_TRUE(reg.Ok());
    auto* device = static_cast<platform::gfx::Device*>(GetDevice());
    ASSERT_EQ(device, reg.D3DX().GetDevice());
    BeginFrame(0xFF204080);
    EXPECT_EQ(g_hr, D3D_OK);
    // Direct3D refuses a second BeginScene inside an open scene, so this error proves that
    // BeginFrame opened one.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);   // the frame's scene is open
    EndFrame();
    EXPECT_EQ(g_hr, D3D_OK);
    EXPECT_EQ(device->PresentCount(), 1u);
    host::gfx::Image frame;
    ASSERT_TRUE(host::gfx::ReadBackBuffer(device, &frame));
    // Nothing was drawn, so the texel still holds the clear colour, and it can be read after the
    // present.
    EXPECT_EQ(frame.At(0, 0), 0xFF204080u);
    // The same bracket through the object returns its results directly, and its present adds to
    // the same count.
    EXPECT_EQ(reg.D3DX().BeginFrame(0xFF000000), D3D_OK);
    EXPECT_EQ(reg.D3DX().EndFrame(), D3D_OK);
    EXPECT_EQ(device->PresentCount(), 2u);
}

}  // namespace

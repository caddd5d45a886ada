// With GL debugging on, a GL fault is one line naming the device operation in progress and the driver's
// text, and the run ends with exit code 1: at the next Present, or when the process ends. Off, GL faults
// pass unseen as before. Each case runs in a process of its own, which makes its context from scratch.
#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "GfxTestDevice.h"
#include "platform/gfx/GlDebug.h"

namespace {

using gfxtest::TestDevice;
using platform::gfx::GlOperation;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr GLenum kNoSuchCapability = 0xDEAD;   // glEnable raises GL_INVALID_ENUM

// A fault inside a named operation; then a present, which ends the run.
void FaultThenPresent() {
    platform::gfx::EnableGlDebug();
    TestDevice t;
    if (!t.dev) std::exit(3);
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if (!(flags & GL_CONTEXT_FLAG_DEBUG_BIT)) std::exit(4);
    {
        const GlOperation op("SetTexture");
        glEnable(kNoSuchCapability);
    }
    t.dev->Present(nullptr, nullptr, nullptr, nullptr);
    std::exit(0);   // not reached: the present ends the run
}

// A fault after the device's operations, and no present after it; the process ends as it would.
void FaultOutsideAnOperationThenExit() {
    platform::gfx::EnableGlDebug();
    TestDevice t;
    if (!t.dev) std::exit(3);
    glEnable(kNoSuchCapability);
    std::exit(0);
}

// Debugging off: the same fault, and the run ends as it would.
void FaultWithDebuggingOff() {
    unsetenv("LUMARIS_GL_DEBUG");
    TestDevice t;
    if (!t.dev) std::exit(3);
    {
        const GlOperation op("SetTexture");
        glEnable(kNoSuchCapability);
    }
    t.dev->Present(nullptr, nullptr, nullptr, nullptr);
    std::exit(0);
}

TEST(GlDebug, AFaultIsOneLineNamingTheOperationAndThePresentEndsTheRunWithExitCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FaultThenPresent(), ExitedWithCode(1),
                ::testing::ContainsRegex("gfx: GL error during SetTexture: GL_INVALID_ENUM in glEnable\\([^\n]*\\)\n"
                                         "gfx: 1 GL fault\\(s\\): the run ends with exit code 1\n"));
}

TEST(GlDebug, AFaultOutsideTheDeviceOperationsFailsTheRunWhenTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FaultOutsideAnOperationThenExit(), ExitedWithCode(1),
                ::testing::ContainsRegex("gfx: GL error outside the device's operations: GL_INVALID_ENUM in glEnable"
                                         "[^\n]*\ngfx: 1 GL fault\\(s\\): the run ends with exit code 1\n"));
}

TEST(GlDebug, OffAFaultPassesUnseen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FaultWithDebuggingOff(), ExitedWithCode(0), Not(HasSubstr("gfx: GL")));
}

}  // namespace

// The one-shot flag.
#include <gtest/gtest.h>

#include "render/Trigger.h"

namespace {

TEST(Trigger, FiresOnceForATrueConditionUntilReset) {
    CTrigger trigger;
    EXPECT_FALSE(trigger.Check(false));
    EXPECT_TRUE(trigger.Check(true));
    EXPECT_FALSE(trigger.Check(true));
    // A spent trigger stays silent whatever it is given; a false condition does not rearm it. That
    // takes Reset, which does not fire by itself.
    EXPECT_FALSE(trigger.Check(false));
    trigger.Reset();
    EXPECT_FALSE(trigger.Check(false));
    EXPECT_TRUE(trigger.Check(true));
    EXPECT_FALSE(trigger.Check(true));
}

}  // namespace

#include "overlay/DeviceRecovery.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(DeviceRecovery, ALostDeviceIsRebuiltAtOnceThenAboutOnceASecond) {
    DeviceRecovery recovery;
    EXPECT_FALSE(recovery.Due(1.0f)); // nothing lost, nothing to do

    recovery.Lose();
    EXPECT_TRUE(recovery.Lost());
    EXPECT_TRUE(recovery.Due(0.0f)); // the first attempt comes in the same frame
    recovery.Rebuilt(false);

    // Ten seconds of frames at 30 per second while every attempt fails: ten attempts.
    int attempts = 0;
    for (int frame = 0; frame < 300; ++frame) {
        if (recovery.Due(1.0f / 30.0f)) {
            ++attempts;
            recovery.Rebuilt(false);
        }
    }
    EXPECT_GE(attempts, 9);
    EXPECT_LE(attempts, 10);

    // A burst of frames (an early-waking loop) asks no more often.
    int burst = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        burst += recovery.Due(0.001f) ? 1 : 0;
    }
    EXPECT_LE(burst, 1);

    recovery.Rebuilt(true);
    EXPECT_FALSE(recovery.Lost());
    EXPECT_FALSE(recovery.Due(5.0f));
    EXPECT_EQ(recovery.Attempts(), 1u + static_cast<unsigned>(attempts) + static_cast<unsigned>(burst));

    // A later loss starts over with an immediate attempt.
    recovery.Lose();
    EXPECT_TRUE(recovery.Due(0.0f));
}

} // namespace
} // namespace Quve

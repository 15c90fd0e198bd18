#include "app/AutoPause.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(AutoPauseTest, TheInputDesktopReadsAsLockedUnlessItIsTheDefaultOne) {
    const std::tuple<bool, std::wstring_view, bool> cases[] = {
        {true, L"Default", false},
        {true, L"default", false}, // a desktop named in other letter case is the normal one
        {true, L"DEFAULT", false},
        {true, L"Winlogon", true}, // the lock screen
        {true, L"Screen-saver", true},
        {true, L"Defaults", true},
        {true, L"Defaul", true},
        {true, L"", true},         // the name could not be read
        {false, L"Default", true}, // the desktop could not be opened (a secure desktop)
        {false, L"", true},
    };
    for (const auto& [opened, name, locked] : cases) {
        EXPECT_EQ(ReadsAsLocked(opened, name), locked) << opened << " " << std::wstring(name).size();
    }
}

TEST(AutoPauseTest, OnlyExclusiveFullScreenAndPresentationsCount) {
    // QUNS_NOT_PRESENT 1, BUSY 2 (a borderless full-screen window), D3D 3, PRESENTATION 4,
    // ACCEPTS 5 (also the preset a failing query leaves), QUIET_TIME 6, APP 7.
    const std::pair<int32_t, bool> cases[] = {{1, false}, {2, false}, {3, true},  {4, true},
                                              {5, false}, {6, false}, {7, false}, {0, false}};
    for (const auto& [state, fullscreen] : cases) {
        EXPECT_EQ(ReadsAsFullscreen(state), fullscreen) << state;
    }
    EXPECT_FALSE(ReadsAsFullscreen(NotificationState::AcceptsNotifications));
}

TEST(AutoPauseTest, BatterySaverNeedsASuccessfulQuery) {
    EXPECT_TRUE(ReadsAsBatterySaver(true, 1));
    EXPECT_FALSE(ReadsAsBatterySaver(true, 0));
    EXPECT_FALSE(ReadsAsBatterySaver(false, 1)); // a failed query leaves stale bytes: off
    EXPECT_FALSE(ReadsAsBatterySaver(true, 255));
}

TEST(AutoPauseTest, EachConditionPausesOnlyWhenItsSettingAsks) {
    for (int readingBits = 0; readingBits < 8; ++readingBits) {
        for (int settingBits = 0; settingBits < 8; ++settingBits) {
            PauseReadings readings;
            readings.locked = (readingBits & 1) != 0;
            readings.fullscreen = (readingBits & 2) != 0;
            readings.batterySaver = (readingBits & 4) != 0;
            Settings settings;
            settings.pauseOnLock = (settingBits & 1) != 0;
            settings.pauseOnFullscreen = (settingBits & 2) != 0;
            settings.pauseOnBatterySaver = (settingBits & 4) != 0;
            EXPECT_EQ(AutoPauseFor(settings, readings), (readingBits & settingBits) != 0)
                << readingBits << " " << settingBits;
        }
    }
}

} // namespace
} // namespace Quve

#include "settings/Settings.h"

#include "tests/settings/SettingsExpect.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(Settings, AFreshRecordStartsInAmbientWithCalmMotionAndNoProfiles) {
    const Settings fresh;
    EXPECT_EQ(fresh.mode, Mode::Ambient);
    EXPECT_EQ(fresh.motion, Motion::Calm);
    EXPECT_EQ(fresh.intensity, 0.8f);
    EXPECT_EQ(fresh.thickness, 130.0f);
    EXPECT_FALSE(fresh.autostart);
    EXPECT_FALSE(fresh.firstRun);
    EXPECT_TRUE(fresh.profiles.empty());
}

TEST(Settings, ResetToDefaultsKeepsOnlyFirstRun) {
    for (const bool firstRun : {false, true}) {
        Settings settings = DistinctSettings();
        settings.autostart = true;
        settings.firstRun = firstRun;
        settings.ResetToDefaults();
        ExpectSameStoredFields(settings, Settings{});
        EXPECT_FALSE(settings.autostart);
        EXPECT_EQ(settings.firstRun, firstRun);
    }
}

TEST(LightingSettings, FillCopiesTheSettingsAndAppliesProfileOverrides) {
    const Settings settings = DistinctSettings(); // Sync, Breathe
    struct Case {
        int32_t profileMode, profileMotion;
        uint32_t expectedMode;
        int32_t expectedMotion;
    };
    const Case cases[] = {
        {-1, -1, Mode::Sync, Motion::Breathe},
        {Mode::Music, Motion::Calm, Mode::Music, Motion::Calm},
        {Mode::Scene, -1, Mode::Scene, Motion::Breathe},
        {-1, Motion::Still, Mode::Sync, Motion::Still},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "profile " << c.profileMode << "/" << c.profileMotion);
        LightingSettings block;
        // The fixed fields are set once when the block is created; filling must leave them.
        block.blackFloor = 0.5f;
        block.cornerRadius = 9.0f;
        block.lift = 0.125f;
        block.controlPointCount = 7;
        FillLightingSettings(block, settings, c.profileMode, c.profileMotion);
        EXPECT_EQ(block.mode, c.expectedMode);
        EXPECT_EQ(block.motion, c.expectedMotion);
        EXPECT_EQ(block.diffusionProfile, static_cast<uint32_t>(DiffusionProfile::Soft));
        EXPECT_EQ(block.useOKLab, 0);
        EXPECT_EQ(block.thickness, settings.thickness);
        EXPECT_EQ(block.intensity, settings.intensity);
        EXPECT_EQ(block.screenResponse, settings.screenResponse);
        EXPECT_EQ(block.tauAttack, settings.tauAttack);
        EXPECT_EQ(block.tauRelease, settings.tauRelease);
        EXPECT_EQ(block.saturation, settings.saturation);
        EXPECT_EQ(block.stereoSpatial, 0);
        EXPECT_EQ(block.beatSync, 0);
        EXPECT_EQ(block.dropEffects, 0);
        EXPECT_EQ(block.vibrance, settings.vibrance);
        EXPECT_EQ(block.blackFloor, 0.5f);
        EXPECT_EQ(block.cornerRadius, 9.0f);
        EXPECT_EQ(block.lift, 0.125f);
        EXPECT_EQ(block.controlPointCount, 7u);
    }
}

} // namespace
} // namespace Quve

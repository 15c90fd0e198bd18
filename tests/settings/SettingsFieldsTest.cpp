#include "settings/SettingsFields.h"

#include "tests/settings/SettingsExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace Quve {
namespace {

TEST(SettingsFields, KeysAreUniqueAndEveryDefaultLiesInItsRange) {
    std::set<std::string_view> keys;
    for (const SettingsField& field : SettingsFields()) {
        SCOPED_TRACE(std::string(field.Key()));
        EXPECT_TRUE(keys.insert(field.Key()).second) << "key listed twice";
        EXPECT_LT(field.Min(), field.Max());
        EXPECT_TRUE(field.Contains(field.Default()));
        EXPECT_EQ(FindSettingsField(field.Key()), &field);
    }
    EXPECT_EQ(&FieldFor("motion"), FindSettingsField("motion"));
    EXPECT_EQ(FindSettingsField("profiles"), nullptr);
    EXPECT_EQ(FindSettingsField("version"), nullptr);
    EXPECT_EQ(FindSettingsField("Mode"), nullptr);
}

// A row that pointed at another row's member would change two settings at once.
TEST(SettingsFields, EachRowOwnsItsOwnMember) {
    for (const SettingsField& changed : SettingsFields()) {
        SCOPED_TRACE(std::string(changed.Key()));
        Settings settings;
        const double other = changed.Default() == changed.Max() ? changed.Min() : changed.Max();
        changed.Set(settings, other);
        EXPECT_EQ(changed.Get(settings), other);
        for (const SettingsField& field : SettingsFields()) {
            if (&field != &changed) {
                EXPECT_EQ(field.Get(settings), field.Default()) << field.Key() << " changed too";
            }
        }
    }
}

TEST(SettingsFields, SettersPinValuesAtTheEndsOfTheRange) {
    Settings settings;
    const SettingsField& thickness = FieldFor("thickness");
    thickness.SetFloat(settings, 500.0f);
    EXPECT_EQ(settings.thickness, 240.0f);
    thickness.Set(settings, -1.0);
    EXPECT_EQ(settings.thickness, 10.0f);
    thickness.Set(settings, std::nan(""));
    EXPECT_EQ(settings.thickness, 130.0f);

    const SettingsField& mode = FieldFor("mode");
    mode.SetInt(settings, 7);
    EXPECT_EQ(settings.mode, Mode::Sync);
    mode.SetInt(settings, -4294967295);
    EXPECT_EQ(settings.mode, Mode::Scene);
    mode.Set(settings, 1.6); // a slider position between two choices takes the nearer one
    EXPECT_EQ(settings.mode, Mode::Music);

    const SettingsField& beatSync = FieldFor("beatSync");
    beatSync.SetBool(settings, false);
    EXPECT_FALSE(beatSync.GetBool(settings));
    beatSync.Set(settings, 1.0);
    EXPECT_TRUE(settings.beatSync);
}

} // namespace
} // namespace Quve

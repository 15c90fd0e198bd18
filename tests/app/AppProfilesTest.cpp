#include "app/AppProfiles.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

AppProfile Profile(std::wstring exe, int32_t mode, int32_t motion, bool enabled = true) {
    AppProfile profile;
    profile.exe = std::move(exe);
    profile.mode = mode;
    profile.motion = motion;
    profile.enabled = enabled;
    return profile;
}

TEST(AppProfilesTest, TheFirstEnabledExactMatchWins) {
    Settings settings;
    settings.profiles = {
        Profile(L"spotify.exe", Mode::Music, Motion::Calm, false),
        Profile(L"spotify.exe", Mode::Sync, Motion::Orbit),
        Profile(L"spotify.exe", Mode::Scene, Motion::Still),
        Profile(L"VLC.exe", Mode::Ambient, Motion::Still),
        Profile(L"vlc", Mode::Ambient, Motion::Still),
        Profile(L"c:\\apps\\mpv.exe", Mode::Ambient, Motion::Still),
        Profile(L"*.exe", Mode::Ambient, Motion::Still),
    };
    const std::pair<std::wstring_view, ProfileOverride> cases[] = {
        {L"spotify.exe", {Mode::Sync, Motion::Orbit}}, // the disabled first entry is skipped
        {L"vlc.exe", {}},                              // the name is lower case; "VLC.exe" never matches
        {L"vlc.ex", {}},
        {L"spotify.exe ", {}},
        {L"mpv.exe", {}}, // no paths
        {L"any.exe", {}}, // no wildcards
        {L"", {}},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(MatchProfile(settings, name), expected) << std::wstring(name).size();
    }
    settings.profilesEnabled = false;
    EXPECT_EQ(MatchProfile(settings, L"spotify.exe"), ProfileOverride{});
}

class ProfileStepTest : public ::testing::Test {
protected:
    ProfileStepTest() { settings.profiles = {Profile(L"vlc.exe", Mode::Ambient, Motion::Still)}; }

    Settings settings;
    ProfileStep step;
};

TEST_F(ProfileStepTest, FollowsTheApplicationInFrontAndReportsOnlyChanges) {
    EXPECT_FALSE(step.Tick(settings, L"")); // nothing in front at start: no override
    EXPECT_TRUE(step.Tick(settings, L"vlc.exe"));
    EXPECT_EQ(step.Current(), (ProfileOverride{Mode::Ambient, Motion::Still}));
    EXPECT_FALSE(step.Tick(settings, L"vlc.exe"));
    // Quvela's own windows in front (an empty name) keep the profile of the application behind.
    EXPECT_FALSE(step.Tick(settings, L""));
    EXPECT_EQ(step.Current(), (ProfileOverride{Mode::Ambient, Motion::Still}));
    EXPECT_TRUE(step.Tick(settings, L"explorer.exe"));
    EXPECT_EQ(step.Current(), ProfileOverride{});
}

TEST_F(ProfileStepTest, ChangesToTheListApplyWhileNoApplicationCanBeNamed) {
    ASSERT_TRUE(step.Tick(settings, L"vlc.exe"));
    // The user switches profiles off in the settings window, which is now in front.
    settings.profilesEnabled = false;
    step.ListChanged();
    EXPECT_TRUE(step.Tick(settings, L""));
    EXPECT_EQ(step.Current(), ProfileOverride{});
    settings.profilesEnabled = true;
    step.ListChanged();
    EXPECT_TRUE(step.Tick(settings, L""));
    // ... or removes the entry, or edits it.
    settings.profiles[0].motion = Motion::Tide;
    step.ListChanged();
    EXPECT_TRUE(step.Tick(settings, L""));
    EXPECT_EQ(step.Current(), (ProfileOverride{Mode::Ambient, Motion::Tide}));
    settings.profiles.clear();
    step.ListChanged();
    EXPECT_TRUE(step.Tick(settings, L""));
    EXPECT_EQ(step.Current(), ProfileOverride{});
    // The same holds with the application itself still in front.
    settings.profiles = {Profile(L"vlc.exe", Mode::Sync, Motion::Still)};
    step.ListChanged();
    ASSERT_TRUE(step.Tick(settings, L"vlc.exe"));
    settings.profiles[0].mode = Mode::Music;
    step.ListChanged();
    EXPECT_TRUE(step.Tick(settings, L"vlc.exe"));
    EXPECT_EQ(step.Current(), (ProfileOverride{Mode::Music, Motion::Still}));
}

TEST_F(ProfileStepTest, AModeChosenByTheUserIsOverriddenAgainAtTheNextTick) {
    ASSERT_TRUE(step.Tick(settings, L"vlc.exe"));
    step.DropModeOverride();
    EXPECT_EQ(step.Current(), (ProfileOverride{-1, Motion::Still}));
    EXPECT_TRUE(step.Tick(settings, L"vlc.exe"));
    EXPECT_EQ(step.Current(), (ProfileOverride{Mode::Ambient, Motion::Still}));
    step.DropModeOverride();
    EXPECT_TRUE(step.Tick(settings, L"")); // the panel itself in front
    EXPECT_EQ(step.Current(), (ProfileOverride{Mode::Ambient, Motion::Still}));
}

TEST(AppProfilesTest, LargeListsAndLongNamesMatchExactly) {
    Settings settings;
    const std::wstring longName(300, L'a');
    for (int i = 0; i < 10000; ++i) {
        settings.profiles.push_back(
            Profile(longName + std::to_wstring(i), i % Mode::Count, i % Motion::Count));
    }
    settings.profiles.push_back(Profile(longName, Mode::Sync, Motion::Breathe));
    EXPECT_EQ(MatchProfile(settings, longName), (ProfileOverride{Mode::Sync, Motion::Breathe}));
    EXPECT_EQ(MatchProfile(settings, longName + L"9999"), (ProfileOverride{9999 % 4, 9999 % 7}));
    EXPECT_EQ(MatchProfile(settings, longName.substr(1)), ProfileOverride{});
}

TEST(AppProfilesTest, TheStepMatchesLikeTheListDoesWhateverTheNamesShare) {
    // Names of one length that begin and end alike, enabled and not, long and short.
    Settings settings;
    const std::wstring longName = L"p" + std::wstring(298, L'a') + L"e";
    std::wstring longTwin = longName;
    longTwin[150] = L'b';
    settings.profiles = {
        Profile(L"vlc.exe", Mode::Sync, Motion::Orbit, false), Profile(L"vxc.exe", Mode::Scene, Motion::Tide),
        Profile(L"vlc.exe", Mode::Music, Motion::Lively), Profile(longTwin, Mode::Sync, Motion::Still),
        Profile(longName, Mode::Ambient, Motion::Breathe)};
    ProfileStep step;
    for (const std::wstring& name :
         {std::wstring(L"vlc.exe"), std::wstring(L"vxc.exe"), std::wstring(L"vyc.exe"), longName, longTwin,
          std::wstring(L"v.exe"), longName.substr(0, 299) + L"x"}) {
        step.Tick(settings, name);
        EXPECT_EQ(step.Current(), MatchProfile(settings, name)) << name.size();
    }
    // An edit reaches the step through ListChanged.
    settings.profiles[2].enabled = false;
    step.ListChanged();
    step.Tick(settings, L"vlc.exe");
    EXPECT_EQ(step.Current(), ProfileOverride{});
}

TEST(AppProfilesTest, AFirstStartSuggestsSixPlayers) {
    Settings settings;
    settings.profiles = {Profile(L"mine.exe", Mode::Scene, Motion::Orbit)};
    AppendFirstRunProfiles(settings);
    ASSERT_EQ(settings.profiles.size(), 7u);
    const std::tuple<std::wstring, int32_t, int32_t> expected[] = {
        {L"mine.exe", 0, 5},       {L"spotify.exe", 2, 1},
        {L"vlc.exe", 1, 0},        {L"potplayermini64.exe", 1, 0},
        {L"mpc-hc64.exe", 1, 0},   {L"mpc-be64.exe", 1, 0},
        {L"applemusic.exe", 2, 1},
    };
    for (size_t i = 0; i < settings.profiles.size(); ++i) {
        const auto& [exe, mode, motion] = expected[i];
        EXPECT_EQ(settings.profiles[i].exe, exe);
        EXPECT_EQ(settings.profiles[i].mode, mode);
        EXPECT_EQ(settings.profiles[i].motion, motion);
        EXPECT_TRUE(settings.profiles[i].enabled);
    }
}

} // namespace
} // namespace Quve

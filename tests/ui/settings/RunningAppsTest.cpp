/*
 * Checks the two stages that produce the list of running applications: a filter on the facts of
 * one window, then a pass over the names found that drops, merges and sorts them.
 */
#include "ui/settings/RunningApps.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

constexpr uint32_t OwnProcess = 77;

TEST(RunningApps, OnlyVisibleUnownedTitledWindowsOfOtherProcessesCount) {
    const TopLevelWindowFacts app{true, false, 5, false, 12};
    EXPECT_TRUE(ListsAsApplication(app, OwnProcess));

    // Each row differs from the accepted window above in a single field, so a failure names the
    // one rule that broke.
    const struct {
        const char* name;
        TopLevelWindowFacts window;
    } refused[] = {
        {"hidden", {false, false, 5, false, 12}},
        {"owned (a dialog)", {true, true, 5, false, 12}},
        {"untitled", {true, false, 0, false, 12}},
        {"tool window", {true, false, 5, true, 12}},
        {"this process's own window", {true, false, 5, false, OwnProcess}},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(ListsAsApplication(c.window, OwnProcess)) << c.name;
    }
}

TEST(RunningApps, ChoicesAreSortedMergedAndLeaveOutShellHostsAndProfiles) {
    std::vector<AppProfile> profiles = {{L"spotify.exe", 2, 1, true}, {L"vlc.exe", 1, 0, false}};
    const std::vector<std::wstring> found = {L"notepad.exe",
                                             L"explorer.exe",
                                             L"code.exe",
                                             L"notepad.exe",
                                             L"",
                                             L"vlc.exe",
                                             L"spotify.exe",
                                             L"textinputhost.exe",
                                             L"applicationframehost.exe",
                                             L"note.exe",
                                             L"Spotify.exe"};
    // Sorting goes by character code, so the capital S comes before c, and note.exe before
    // notepad.exe because '.' is below 'p'. The second notepad.exe, the empty name and the three
    // shell hosts are gone. Spotify.exe stays because the profile is spelled spotify.exe.
    const std::vector<std::wstring> expected = {L"Spotify.exe", L"code.exe", L"note.exe", L"notepad.exe"};
    EXPECT_EQ(RunningAppChoices(found, profiles), expected)
        << "a disabled profile still excludes its name; profiles compare exactly, case included";
    EXPECT_TRUE(RunningAppChoices({L"explorer.exe"}, {}).empty());
}

} // namespace
} // namespace Quve

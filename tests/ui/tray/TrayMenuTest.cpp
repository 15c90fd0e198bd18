/*
 * Checks the tray menu as plain data, without showing one. BuildTrayMenu turns the settings and
 * the paused flag into a list of entries with ids, labels and check marks, and ApplyTrayCommand
 * takes a chosen id, changes the settings where the command calls for it and returns what the
 * caller has to do next. The ids tie the two halves together, so the tests spell them out as
 * numbers. The helpers flatten a menu into strings, which lets a whole menu or submenu be compared
 * at once.
 */
#include "ui/tray/TrayMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quve {
namespace {

// Searches the top level for an exact label. The result refers into the menu passed in, so that
// menu must outlive its use.
const TrayMenuItem& Submenu(const std::vector<TrayMenuItem>& menu, std::wstring_view title) {
    for (const TrayMenuItem& item : menu) {
        if (item.kind == TrayMenuItem::Kind::Submenu && item.label == title) {
            return item;
        }
    }
    // There is nothing to refer to when the title is missing, so the exception fails the test
    // instead.
    throw std::runtime_error("no such submenu");
}

// The labels of the checked items of a submenu, in order.
std::vector<std::wstring> Checked(const TrayMenuItem& submenu) {
    // The labels are copied into strings of their own, so the result stays valid after a temporary
    // menu is gone.
    std::vector<std::wstring> labels;
    for (const TrayMenuItem& item : submenu.items) {
        if (item.checked) {
            labels.emplace_back(item.label);
        }
    }
    return labels;
}

// The top level as one line per entry: "id label [x]", "-" for separators, "> title" for
// submenus followed by their items indented.
std::vector<std::wstring> Outline(const std::vector<TrayMenuItem>& menu) {
    std::vector<std::wstring> lines;
    // Formats a command at either level, for example "1002 Ambient [x]".
    const auto line = [](const TrayMenuItem& item) {
        return std::to_wstring(item.id) + L" " + std::wstring(item.label) + (item.checked ? L" [x]" : L"");
    };
    for (const TrayMenuItem& item : menu) {
        switch (item.kind) {
        case TrayMenuItem::Kind::Separator:
            lines.emplace_back(L"-");
            break;
        case TrayMenuItem::Kind::Submenu:
            lines.push_back(L"> " + std::wstring(item.label));
            // Goes one level deep: children are printed as commands whatever their kind.
            for (const TrayMenuItem& child : item.items) {
                lines.push_back(L"  " + line(child));
            }
            break;
        case TrayMenuItem::Kind::Command:
            lines.push_back(line(item));
            break;
        }
    }
    return lines;
}

TEST(TrayMenuTest, DefaultSettingsGiveTheWholeMenuInOrder) {
    // Entries are listed in display order, which is not the order of the ids: 1041 stands before
    // 1040 under Displays.
    const std::vector<std::wstring> expected = {L"1049 Open Quvela",
                                                L"1051 Settings\u2026",
                                                L"1052 Turn light off",
                                                L"-",
                                                L"> Mode",
                                                L"  1001 Scene",
                                                L"  1002 Ambient [x]",
                                                L"  1003 Music",
                                                L"  1004 Sync",
                                                L"> Motion",
                                                L"  1060 Still",
                                                L"  1061 Calm [x]",
                                                L"  1062 Lively",
                                                L"  1063 Aurora",
                                                L"  1064 Tide",
                                                L"  1065 Orbit",
                                                L"  1066 Breathe",
                                                L"> Palette",
                                                L"  1010 Amber [x]",
                                                L"  1011 Velvet",
                                                L"  1012 Frost",
                                                L"  1013 Solar",
                                                L"> Brightness",
                                                L"  1020 25%",
                                                L"  1021 50%",
                                                L"  1022 75%",
                                                L"  1023 100% [x]",
                                                L"> Glow size",
                                                L"  1030 Small",
                                                L"  1031 Medium [x]",
                                                L"  1032 Large",
                                                L"> Displays",
                                                L"  1041 Primary display",
                                                L"  1040 All displays [x]",
                                                L"-",
                                                L"1050 Launch at sign-in",
                                                L"-",
                                                L"1099 Quit Quvela"};
    Settings settings;
    // 0.9 lies in the top band, which begins between 0.87 and 0.88, so 100% is marked although the
    // value is not exactly 1.
    settings.intensity = 0.9f;
    EXPECT_EQ(Outline(BuildTrayMenu(settings, false)), expected);
}

TEST(TrayMenuTest, PowerItemAndLaunchMarkFollowTheSwitches) {
    Settings settings;
    settings.autostart = true;
    settings.allMonitors = false;
    const std::vector<TrayMenuItem> menu = BuildTrayMenu(settings, true);
    // The flag passed as true means paused, so the entry offers to turn the light on. Its id stays
    // the same in both states; just the label changes.
    EXPECT_EQ(menu[2].label, L"Turn light on");
    EXPECT_EQ(menu[2].id, TrayCommand::TogglePaused);
    // Counted from the end: the menu closes with the launch entry, a separator and Quit, so the
    // launch entry is at size - 3.
    EXPECT_TRUE(menu[menu.size() - 3].checked); // Launch at sign-in
    EXPECT_EQ(Checked(Submenu(menu, L"Displays")), std::vector<std::wstring>{L"Primary display"});
}

TEST(TrayMenuTest, ValueBandsMarkTheNearestOffer) {
    struct Case {
        float intensity;
        float thickness;
        std::wstring brightness;
        std::wstring glowSize;
    };
    // Brightness changes band midway between offers: 0.37 still marks 25% and 0.38 marks 50%, on
    // either side of 0.375. For glow size, 100 is still Small and 165 still Medium, and anything
    // just above moves up. Values below the lowest offer mark the lowest.
    const Case cases[] = {
        {0.05f, 10.0f, L"25%", L"Small"},   {0.37f, 100.0f, L"25%", L"Small"},
        {0.38f, 100.5f, L"50%", L"Medium"}, {0.62f, 165.0f, L"50%", L"Medium"},
        {0.63f, 166.0f, L"75%", L"Large"},  {0.87f, 240.0f, L"75%", L"Large"},
        {0.88f, 200.0f, L"100%", L"Large"}, {0.0f, 130.0f, L"25%", L"Medium"}, // the panel can set 0
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.intensity = c.intensity;
        settings.thickness = c.thickness;
        const std::vector<TrayMenuItem> menu = BuildTrayMenu(settings, false);
        // Comparing the whole list also proves that exactly one entry is marked.
        EXPECT_EQ(Checked(Submenu(menu, L"Brightness")), std::vector<std::wstring>{c.brightness})
            << c.intensity;
        EXPECT_EQ(Checked(Submenu(menu, L"Glow size")), std::vector<std::wstring>{c.glowSize}) << c.thickness;
    }
}

TEST(TrayMenuTest, PalettesBeyondTheFourOfferedMarkNothing) {
    // Index 3 is Solar, the last palette offered, and must be marked. The higher indices have no
    // entry, and marking a nearest one would show a palette that is not in use.
    for (const int palette : {3, 4, 7, 18}) {
        Settings settings;
        settings.paletteIndex = palette;
        // The temporary menu lives until the end of this statement, long enough for Checked to
        // copy the labels out.
        const std::vector<std::wstring> checked =
            Checked(Submenu(BuildTrayMenu(settings, false), L"Palette"));
        EXPECT_EQ(checked.size(), palette == 3 ? 1u : 0u) << palette;
    }
}

TEST(TrayMenuTest, SettingsCommandsSetTheirFieldAndAskForSaveAndApply) {
    struct Case {
        int command;
        // Looks just at the field that the command is meant to set.
        std::function<bool(const Settings&)> holds;
    };
    // The exact comparisons work because 0.25, 1, 70 and 200 are all represented exactly as
    // floats.
    const Case cases[] = {
        {1001, [](const Settings& s) { return s.mode == Mode::Scene; }},
        {1003, [](const Settings& s) { return s.mode == Mode::Music; }},
        {1004, [](const Settings& s) { return s.mode == Mode::Sync; }},
        {1060, [](const Settings& s) { return s.motion == Motion::Still; }},
        {1066, [](const Settings& s) { return s.motion == Motion::Breathe; }},
        {1013, [](const Settings& s) { return s.paletteIndex == 3; }},
        {1020, [](const Settings& s) { return s.intensity == 0.25f; }},
        {1023, [](const Settings& s) { return s.intensity == 1.0f; }},
        {1030, [](const Settings& s) { return s.thickness == 70.0f; }},
        {1032, [](const Settings& s) { return s.thickness == 200.0f; }},
        {1041, [](const Settings& s) { return !s.allMonitors; }},
        {1040, [](const Settings& s) { return s.allMonitors; }},
    };
    for (const Case& c : cases) {
        Settings settings;
        // The starting values differ from what the commands set, so a command that did nothing
        // would fail. Ambient is therefore not among the cases, and palette 9 is one the menu does
        // not offer.
        settings.mode = Mode::Ambient;
        settings.paletteIndex = 9;
        // Each display command starts from the opposite value: 1040 has to turn the flag on, 1041
        // has to turn it off.
        settings.allMonitors = c.command == 1040 ? false : true;
        EXPECT_EQ(ApplyTrayCommand(settings, c.command), TrayCommandEffect::SaveAndApply) << c.command;
        EXPECT_TRUE(c.holds(settings)) << c.command;
    }
    // Choosing the value already set is still a save.
    Settings settings;
    // 1002 is Ambient, which default settings already have, as the full menu above shows by its
    // mark.
    EXPECT_EQ(ApplyTrayCommand(settings, 1002), TrayCommandEffect::SaveAndApply);
}

TEST(TrayMenuTest, OtherCommandsChangeNoSetting) {
    // The ignored ids sit right beside the valid ranges: 1000 and 1005 enclose the modes 1001 to
    // 1004, and 1014, 1024, 1033, 1042 and 1067 each follow the last id of a group. A range check
    // that is off by one would change a setting here. -1001 makes sure the sign is not dropped.
    const std::pair<int, TrayCommandEffect> cases[] = {
        {1049, TrayCommandEffect::OpenPanel},    {1050, TrayCommandEffect::ToggleAutostart},
        {1051, TrayCommandEffect::OpenSettings}, {1052, TrayCommandEffect::TogglePaused},
        {1099, TrayCommandEffect::Quit},         {1000, TrayCommandEffect::Ignored},
        {1005, TrayCommandEffect::Ignored},      {1014, TrayCommandEffect::Ignored},
        {1024, TrayCommandEffect::Ignored},      {1033, TrayCommandEffect::Ignored},
        {1042, TrayCommandEffect::Ignored},      {1067, TrayCommandEffect::Ignored},
        {0, TrayCommandEffect::Ignored},         {-1001, TrayCommandEffect::Ignored},
    };
    for (const auto& [command, effect] : cases) {
        Settings settings;
        EXPECT_EQ(ApplyTrayCommand(settings, command), effect) << command;
        // A second default object gives the expected values, so the test need not repeat the
        // defaults.
        const Settings untouched;
        EXPECT_EQ(settings.mode, untouched.mode);
        EXPECT_EQ(settings.motion, untouched.motion);
        EXPECT_EQ(settings.paletteIndex, untouched.paletteIndex);
        EXPECT_EQ(settings.intensity, untouched.intensity);
        EXPECT_EQ(settings.thickness, untouched.thickness);
        EXPECT_EQ(settings.allMonitors, untouched.allMonitors);
        // Command 1050 returns ToggleAutostart and leaves the flag as it was, so the caller has to
        // carry out the switch.
        EXPECT_EQ(settings.autostart, untouched.autostart); // the wiring flips it through the registry
    }
}

} // namespace
} // namespace Quve

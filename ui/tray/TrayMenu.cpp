/*
 * Builds the tray menu as a tree of plain items and turns a chosen command id back into a settings
 * change or a request to the caller. Both directions share the id ranges: a submenu item's id is
 * the range's first id plus its position, and applying the command subtracts that first id again.
 * Nothing is kept between calls, so check marks come solely from the settings passed in. Saving,
 * applying and opening windows are left to the caller through the returned effect.
 */
#include "ui/tray/TrayMenu.h"

#include <array>

namespace Quve {
namespace {

// A label's position is the value stored in settings.mode, so reordering the labels would make an
// item select a different mode than it names.
constexpr std::array<std::wstring_view, Mode::Count> ModeLabels = {L"Scene", L"Ambient", L"Music", L"Sync"};
constexpr std::array<std::wstring_view, Motion::Count> MotionLabels = {
    L"Still", L"Calm", L"Lively", L"Aurora", L"Tide", L"Orbit", L"Breathe"};
// Palettes 0-3 of the palette table; the rest are chosen in the panel or the settings window.
constexpr std::array<std::wstring_view, TrayCommand::PaletteCount> PaletteLabels = {L"Amber", L"Velvet",
                                                                                    L"Frost", L"Solar"};
// Same order as TrayBrightnessLevels, which supplies the value stored for each position.
constexpr std::array<std::wstring_view, TrayCommand::BrightnessCount> BrightnessLabels = {L"25%", L"50%",
                                                                                          L"75%", L"100%"};
constexpr std::array<std::wstring_view, TrayCommand::GlowSizeCount> GlowSizeLabels = {L"Small", L"Medium",
                                                                                      L"Large"};

// The brightness and glow-size items mark the band the current value falls in, so a value set
// elsewhere (the panel's slider) still marks the nearest offer. Each upper bound is inclusive.
constexpr std::array<float, TrayCommand::BrightnessCount - 1> BrightnessBandTops = {0.37f, 0.62f, 0.87f};
// Each top lies between two neighbouring TrayGlowSizes, so a size picked from the menu marks its
// own item again: 130 is above 100 but not above 165, giving band 1, Medium.
constexpr std::array<float, TrayCommand::GlowSizeCount - 1> GlowSizeBandTops = {100.0f, 165.0f};

// Counts the tops that lie below the value, so N ascending tops give bands 0 to N. An intensity of
// 0.62f stays in band 1 (50%), and anything above the last top falls in band N.
template <size_t N>
int BandOf(float value, const std::array<float, N>& tops) {
    int band = 0;
    while (band < static_cast<int>(N) && value > tops[band]) {
        ++band;
    }
    return band;
}

// The item keeps only a view of the label, so the text must outlive the menu; the callers here
// pass literals or the static tables above.
TrayMenuItem Command(int id, std::wstring_view label, bool checked = false) {
    TrayMenuItem item;
    item.id = id;
    item.label = label;
    item.checked = checked;
    return item;
}

TrayMenuItem Separator() {
    TrayMenuItem item;
    item.kind = TrayMenuItem::Kind::Separator;
    return item;
}

// A submenu of consecutive ids starting at firstId, the item at `checkedIndex` marked (none
// when it is outside the list).
template <size_t N>
TrayMenuItem Choice(std::wstring_view title, int firstId, const std::array<std::wstring_view, N>& labels,
                    int checkedIndex) {
    TrayMenuItem submenu;
    submenu.kind = TrayMenuItem::Kind::Submenu;
    submenu.label = title;
    for (int i = 0; i < static_cast<int>(N); ++i) {
        submenu.items.push_back(Command(firstId + i, labels[i], i == checkedIndex));
    }
    return submenu;
}

// Half-open range: first 1010 with count 4 accepts 1010 to 1013 and rejects 1014.
bool InRange(int command, int first, int count) {
    return command >= first && command < first + count;
}

} // namespace

std::vector<TrayMenuItem> BuildTrayMenu(const Settings& settings, bool paused) {
    std::vector<TrayMenuItem> menu;
    menu.push_back(Command(TrayCommand::OpenQuvela, L"Open Quvela"));
    menu.push_back(Command(TrayCommand::Settings, L"Settings\u2026"));
    // The label names what a click will do, not the current state, so this item carries no check
    // mark.
    menu.push_back(Command(TrayCommand::TogglePaused, paused ? L"Turn light on" : L"Turn light off"));
    menu.push_back(Separator());
    menu.push_back(Choice(L"Mode", TrayCommand::ModeFirst, ModeLabels, settings.mode));
    menu.push_back(Choice(L"Motion", TrayCommand::MotionFirst, MotionLabels, settings.motion));
    // A paletteIndex of 4 or more matches none of the four items, leaving the submenu without a
    // mark.
    menu.push_back(Choice(L"Palette", TrayCommand::PaletteFirst, PaletteLabels, settings.paletteIndex));
    menu.push_back(Choice(L"Brightness", TrayCommand::BrightnessFirst, BrightnessLabels,
                          BandOf(settings.intensity, BrightnessBandTops)));
    menu.push_back(Choice(L"Glow size", TrayCommand::GlowSizeFirst, GlowSizeLabels,
                          BandOf(settings.thickness, GlowSizeBandTops)));
    // Built by hand because the setting is a bool and the ids run against the menu order: the
    // primary display comes first but has the higher id. Opposite conditions keep exactly one item
    // marked.
    TrayMenuItem displays;
    displays.kind = TrayMenuItem::Kind::Submenu;
    displays.label = L"Displays";
    displays.items.push_back(Command(TrayCommand::PrimaryDisplay, L"Primary display", !settings.allMonitors));
    displays.items.push_back(Command(TrayCommand::AllDisplays, L"All displays", settings.allMonitors));
    menu.push_back(std::move(displays));
    menu.push_back(Separator());
    menu.push_back(Command(TrayCommand::LaunchAtSignIn, L"Launch at sign-in", settings.autostart));
    menu.push_back(Separator());
    menu.push_back(Command(TrayCommand::Quit, L"Quit Quvela"));
    return menu;
}

TrayCommandEffect ApplyTrayCommand(Settings& settings, int command) {
    if (InRange(command, TrayCommand::ModeFirst, Mode::Count)) {
        settings.mode = command - TrayCommand::ModeFirst;
    } else if (InRange(command, TrayCommand::MotionFirst, Motion::Count)) {
        settings.motion = command - TrayCommand::MotionFirst;
    } else if (InRange(command, TrayCommand::PaletteFirst, TrayCommand::PaletteCount)) {
        settings.paletteIndex = command - TrayCommand::PaletteFirst;
    } else if (InRange(command, TrayCommand::BrightnessFirst, TrayCommand::BrightnessCount)) {
        // The range test above keeps the index inside the table; command 1022 gives index 2 and
        // stores 0.75.
        settings.intensity = TrayBrightnessLevels[command - TrayCommand::BrightnessFirst];
    } else if (InRange(command, TrayCommand::GlowSizeFirst, TrayCommand::GlowSizeCount)) {
        settings.thickness = TrayGlowSizes[command - TrayCommand::GlowSizeFirst];
    } else if (command == TrayCommand::AllDisplays || command == TrayCommand::PrimaryDisplay) {
        settings.allMonitors = command == TrayCommand::AllDisplays;
    } else {
        // These commands leave the settings untouched, autostart included; the caller acts on the
        // returned effect.
        switch (command) {
        case TrayCommand::LaunchAtSignIn:
            return TrayCommandEffect::ToggleAutostart;
        case TrayCommand::TogglePaused:
            return TrayCommandEffect::TogglePaused;
        case TrayCommand::Settings:
            return TrayCommandEffect::OpenSettings;
        case TrayCommand::OpenQuvela:
            return TrayCommandEffect::OpenPanel;
        case TrayCommand::Quit:
            return TrayCommandEffect::Quit;
        default:
            // Ids in the gaps between ranges, such as 1033, end here without changing anything.
            return TrayCommandEffect::Ignored;
        }
    }
    // Reached only from the branches that stored a setting, since each case of the switch returns.
    return TrayCommandEffect::SaveAndApply;
}

} // namespace Quve

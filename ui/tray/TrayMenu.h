#pragma once

#include "settings/Settings.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Quve {

// Command identifiers of the tray menu. They travel as WM_COMMAND ids, so their values are
// fixed; the ranges map straight onto the setting they choose (id - first = value).
namespace TrayCommand {
inline constexpr int OpenQuvela = 1049;
inline constexpr int Settings = 1051;
inline constexpr int TogglePaused = 1052;
inline constexpr int ModeFirst = 1001;    // Scene, Ambient, Music, Sync
inline constexpr int MotionFirst = 1060;  // Still .. Breathe
inline constexpr int PaletteFirst = 1010; // the first four palettes
inline constexpr int PaletteCount = 4;
inline constexpr int BrightnessFirst = 1020; // 25 %, 50 %, 75 %, 100 %
inline constexpr int BrightnessCount = 4;
inline constexpr int GlowSizeFirst = 1030; // Small, Medium, Large
inline constexpr int GlowSizeCount = 3;
inline constexpr int AllDisplays = 1040;
inline constexpr int PrimaryDisplay = 1041;
inline constexpr int LaunchAtSignIn = 1050;
inline constexpr int Quit = 1099;
} // namespace TrayCommand

// What the menu offers for brightness and glow size, in menu order.
inline constexpr float TrayBrightnessLevels[TrayCommand::BrightnessCount] = {0.25f, 0.5f, 0.75f, 1.0f};
inline constexpr float TrayGlowSizes[TrayCommand::GlowSizeCount] = {70.0f, 130.0f, 200.0f};

// One line of the menu: a command, a separator, or a submenu title whose items follow in
// `items`. Labels point at static text.
struct TrayMenuItem {
    enum class Kind { Command, Separator, Submenu };
    Kind kind = Kind::Command;
    int id = 0; // commands only
    std::wstring_view label;
    bool checked = false;
    std::vector<TrayMenuItem> items; // submenus only
};

// The whole context menu for the current settings and the user's light switch, rebuilt on
// every opening so that its check marks always match the settings.
std::vector<TrayMenuItem> BuildTrayMenu(const Settings& settings, bool paused);

// What a menu command asks of the application once the tray has handed it on.
enum class TrayCommandEffect {
    Ignored,         // not a command of the menu
    SaveAndApply,    // a setting was set (perhaps to its current value): save, then apply
    ToggleAutostart, // flip the Run value, then save and apply
    TogglePaused,    // the user's light switch; nothing is saved
    OpenSettings,    // hide the panel, open the settings window at its first page
    OpenPanel,       // handled by the tray itself: the panel at the icon
    Quit,
};

// Sets the field a settings command chooses and says what the application does next. Only
// values inside the reader's ranges are ever stored.
TrayCommandEffect ApplyTrayCommand(Settings& settings, int command);

} // namespace Quve

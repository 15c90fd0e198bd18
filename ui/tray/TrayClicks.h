#pragma once

#include <cstdint>

namespace Quve {

// The notification events the tray reacts to, as the shell sends them in the low word of the
// callback's lParam (values of the Windows headers; the Win32 twin checks them).
namespace TrayEvent {
inline constexpr uint32_t ContextMenu = 0x007B;   // WM_CONTEXTMENU
inline constexpr uint32_t LeftButtonUp = 0x0202;  // WM_LBUTTONUP
inline constexpr uint32_t RightButtonUp = 0x0205; // WM_RBUTTONUP
inline constexpr uint32_t Select = 0x0400;        // NIN_SELECT
inline constexpr uint32_t KeySelect = 0x0401;     // NIN_KEYSELECT
} // namespace TrayEvent

// The shell reports one left click as both WM_LBUTTONUP and NIN_SELECT, and a double click as
// two clicks: everything within this long after an accepted click is the same click.
inline constexpr uint64_t TrayClickGuardMilliseconds = 650;

enum class TrayAction { None, TogglePanel, ShowMenu };

// Turns the icon's notification events into at most one panel toggle per click and one menu
// per right click.
//
// With version-4 callbacks a right click arrives as WM_RBUTTONUP and then WM_CONTEXTMENU (the
// one the documentation of NOTIFYICONDATA's uVersion promises for mouse and keyboard alike);
// opening the menu on both shows it a second time as soon as the first one closes. The menu
// therefore opens only on WM_CONTEXTMENU while version 4 is in force, and on WM_RBUTTONUP with
// an older shell, which sends no WM_CONTEXTMENU for the mouse. A menu that is already open
// (its modal loop dispatches the tray's messages) is never opened again from inside.
class TrayClickFilter {
public:
    void SetVersion4(bool inForce) { version4 = inForce; }
    void SetMenuOpen(bool open) { menuOpen = open; }

    // event: the low word of lParam; nowMs: a millisecond tick count (GetTickCount64).
    TrayAction OnEvent(uint32_t event, uint64_t nowMs);

private:
    bool version4 = true;
    bool menuOpen = false;
    bool clicked = false;
    uint64_t lastClickMs = 0;
};

} // namespace Quve

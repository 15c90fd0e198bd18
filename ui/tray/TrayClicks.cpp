#include "ui/tray/TrayClicks.h"

namespace Quve {

TrayAction TrayClickFilter::OnEvent(uint32_t event, uint64_t nowMs) {
    switch (event) {
    case TrayEvent::LeftButtonUp:
    case TrayEvent::Select:
    case TrayEvent::KeySelect:
        if (menuOpen || (clicked && nowMs - lastClickMs < TrayClickGuardMilliseconds)) {
            return TrayAction::None;
        }
        clicked = true;
        lastClickMs = nowMs;
        return TrayAction::TogglePanel;
    case TrayEvent::ContextMenu:
        return menuOpen ? TrayAction::None : TrayAction::ShowMenu;
    case TrayEvent::RightButtonUp:
        return menuOpen || version4 ? TrayAction::None : TrayAction::ShowMenu;
    default:
        return TrayAction::None;
    }
}

} // namespace Quve

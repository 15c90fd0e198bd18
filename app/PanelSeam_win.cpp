// The quick-controls panel is not part of this build yet: the tray's left click opens the
// menu instead, and requests to show the panel are noted in the log.
//
// The panel plugs in here: make the window, hand it callbacks.onState and callbacks.onAction,
// and return it as a PanelPort (RECT and ScreenRect have the same edges). A panel that failed
// to initialise is logged ("Failed to initialize popover window.") and not returned, so that
// the tray's left click opens the menu rather than nothing.
#include "app/WindowSeams_win.h"

namespace Quve {

std::unique_ptr<PanelPort> CreatePanelWindow(HINSTANCE, PanelCallbacks) {
    return nullptr;
}

} // namespace Quve

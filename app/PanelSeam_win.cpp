// The quick-controls panel is not part of this build yet: the tray's left click opens the
// menu instead, and requests to show the panel are noted in the log.
#include "app/WindowSeams_win.h"

namespace Quve {

std::unique_ptr<PanelPort> CreatePanelWindow(HINSTANCE, PanelCallbacks) {
    return nullptr;
}

} // namespace Quve

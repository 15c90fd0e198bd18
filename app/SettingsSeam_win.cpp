// The settings window is not part of this build yet: requests to open it are noted in the log.
#include "app/WindowSeams_win.h"

namespace Quve {

std::unique_ptr<SettingsPort> CreateSettingsWindow(HINSTANCE, Settings*, SettingsWindowCallbacks) {
    return nullptr;
}

} // namespace Quve

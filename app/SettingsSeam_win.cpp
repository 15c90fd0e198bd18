// The settings window is not part of this build yet: requests to open it are noted in the log.
//
// The settings window plugs in here: initialise it with the record and callbacks.onChanged,
// give it the other three callbacks, and return it as a SettingsPort.
#include "app/WindowSeams_win.h"

namespace Quve {

std::unique_ptr<SettingsPort> CreateSettingsWindow(HINSTANCE, Settings*, SettingsWindowCallbacks) {
    return nullptr;
}

} // namespace Quve

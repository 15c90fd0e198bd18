#pragma once

#include "app/AutoPause.h"

#include <string>

// The measurements of the once-a-second tick. They only read the system; what the readings
// mean is decided in AutoPause and AppProfiles.
namespace Quve {

// The input desktop, the user notification state and the power status, each call's failure
// read the fixed way (locked, not full screen, no Battery Saver).
PauseReadings ReadPauseProbes();

// The lower-case image name of the process that owns the foreground window; empty when there
// is no such window, it belongs to this process, or the process may not be queried.
std::wstring ForegroundExeName();

} // namespace Quve

/*
 * Turns raw probe results into pause conditions and weighs them against the settings. The
 * functions keep no state, so each answer depends on its arguments alone.
 */
#include "app/AutoPause.h"

namespace Quve {
namespace {

constexpr std::wstring_view DefaultDesktopName = L"Default";

wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

} // namespace

bool ReadsAsLocked(bool desktopOpened, std::wstring_view name) {
    // An empty name fails the length test and so counts as locked. Equal lengths also keep the
    // index below inside both strings.
    if (!desktopOpened || name.size() != DefaultDesktopName.size()) {
        return true;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(name[i]) != AsciiLower(DefaultDesktopName[i])) {
            return true;
        }
    }
    return false;
}

bool ReadsAsFullscreen(int32_t notificationState) {
    return notificationState == NotificationState::RunningD3DFullScreen ||
           notificationState == NotificationState::PresentationMode;
}

bool ReadsAsBatterySaver(bool querySucceeded, uint8_t systemStatusFlag) {
    // Exactly 1 counts as on; any other flag value reads as off.
    return querySucceeded && systemStatusFlag == 1;
}

bool AutoPauseFor(const Settings& settings, const PauseReadings& readings) {
    return (settings.pauseOnLock && readings.locked) || (settings.pauseOnFullscreen && readings.fullscreen) ||
           (settings.pauseOnBatterySaver && readings.batterySaver);
}

} // namespace Quve

#pragma once

#include "settings/Settings.h"

#include <cstdint>
#include <string_view>

namespace Quve {

// What the three once-a-second probes read, each already turned into its condition. The Win32
// probes (AppProbes_win) only measure; every interpretation, failures included, is here.
struct PauseReadings {
    bool locked = false;
    bool fullscreen = false;
    bool batterySaver = false;

    bool operator==(const PauseReadings&) const = default;
};

// The input desktop. It cannot be opened on the lock screen and on secure desktops (an
// elevation prompt), and while it is another desktop than "Default": both count as locked.
// name: the desktop's name as read (empty when the read failed); the comparison ignores case.
bool ReadsAsLocked(bool desktopOpened, std::wstring_view name);

// The user notification state (QUERY_USER_NOTIFICATION_STATE values). A failing query leaves
// the preset "accepts notifications", which is not full screen.
namespace NotificationState {
inline constexpr int32_t AcceptsNotifications = 5; // QUNS_ACCEPTS_NOTIFICATIONS
inline constexpr int32_t RunningD3DFullScreen = 3; // QUNS_RUNNING_D3D_FULL_SCREEN
inline constexpr int32_t PresentationMode = 4;     // QUNS_PRESENTATION_MODE
} // namespace NotificationState
bool ReadsAsFullscreen(int32_t notificationState);

// SYSTEM_POWER_STATUS.SystemStatusFlag is 1 while Battery Saver is on; a failed query counts
// as off.
bool ReadsAsBatterySaver(bool querySucceeded, uint8_t systemStatusFlag);

// The light steps aside while a condition holds whose setting asks for it.
bool AutoPauseFor(const Settings& settings, const PauseReadings& readings);

} // namespace Quve

#include "app/AppProbes_win.h"

#include "app/AppProfiles.h"
#include "common/ProcessImage_win.h"

#include <windows.h>

#include <shellapi.h>

#include <cstddef>
#include <cwchar>

namespace Quve {
namespace {

// The input desktop's name: 64 UTF-16 units, zero-filled so that a failed read leaves it empty.
constexpr size_t DesktopNameUnits = 64;

// The byte after BatteryLifePercent is SystemStatusFlag in the Windows SDK; the mingw-w64
// headers still name it Reserved1.
constexpr size_t SystemStatusFlagOffset = offsetof(SYSTEM_POWER_STATUS, BatteryLifePercent) + 1;
static_assert(SystemStatusFlagOffset < offsetof(SYSTEM_POWER_STATUS, BatteryLifeTime));

static_assert(NotificationState::AcceptsNotifications == QUNS_ACCEPTS_NOTIFICATIONS);
static_assert(NotificationState::RunningD3DFullScreen == QUNS_RUNNING_D3D_FULL_SCREEN);
static_assert(NotificationState::PresentationMode == QUNS_PRESENTATION_MODE);

bool ReadLocked() {
    const HDESK desktop = OpenInputDesktop(0, FALSE, GENERIC_READ);
    if (desktop == nullptr) {
        return ReadsAsLocked(false, {});
    }
    wchar_t name[DesktopNameUnits] = {};
    GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof(name), nullptr);
    CloseDesktop(desktop);
    return ReadsAsLocked(true, std::wstring_view(name, wcsnlen(name, DesktopNameUnits)));
}

bool ReadFullscreen() {
    // The result code is not looked at: a failing query leaves the preset.
    QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
    SHQueryUserNotificationState(&state);
    return ReadsAsFullscreen(static_cast<int32_t>(state));
}

bool ReadBatterySaver() {
    SYSTEM_POWER_STATUS status = {};
    const bool succeeded = GetSystemPowerStatus(&status) != FALSE;
    return ReadsAsBatterySaver(succeeded, reinterpret_cast<const BYTE*>(&status)[SystemStatusFlagOffset]);
}

} // namespace

PauseReadings ReadPauseProbes() {
    PauseReadings readings;
    readings.locked = ReadLocked();
    readings.fullscreen = ReadFullscreen();
    readings.batterySaver = ReadBatterySaver();
    return readings;
}

std::wstring ForegroundExeName() {
    const HWND window = GetForegroundWindow();
    if (window == nullptr) {
        return {};
    }
    DWORD processId = 0;
    if (GetWindowThreadProcessId(window, &processId) == 0 || processId == GetCurrentProcessId()) {
        return {}; // Quvela's own panel and settings window never count as an application
    }
    return ProcessImageName(processId); // empty for a protected process
}

} // namespace Quve

#pragma once

#include "app/AppProfiles.h"
#include "app/AutoPause.h"
#include "app/FramePacing.h"
#include "app/WindowPorts.h"
#include "settings/Settings.h"
#include "ui/popover/UIState.h"

#include <string_view>

namespace Quve {

// What the wiring asks of the running application: the platform work it cannot do itself.
class AppHost {
public:
    virtual ~AppHost() = default;
    // Writes config.json now.
    virtual bool Save() = 0;
    // Writes or deletes the Run value; the settings record follows and the file is saved.
    virtual bool SetAutostart(bool enable) = 0;
    // The running system catches up with the settings: the pipelines when the display choice
    // changed, the hot key, the lighting block.
    virtual void Reconcile() = 0;
    // Refills the lighting block (the profile override included) and sets the palette.
    virtual void PushLightingSettings() = 0;
    // Ends the main loop after its current pass.
    virtual void Quit() = 0;
    // The primary display's work area (the screen without the taskbar).
    virtual PixelRect PrimaryWorkArea() = 0;
};

// The tooltip of the tray icon for the user's light switch.
std::wstring_view TrayTooltipFor(bool paused);

// What the panel is told: the effective mode (a profile's included), the palette clamped to
// the table, brightness, glow size, the light switch and the display choice.
UIState BuildUiState(const Settings& settings, int32_t effectiveMode, bool paused);

// The panel's anchor when it opens without a click on the icon: a 24 x 24 box just below the
// bottom edge of the primary work area, near its right end, where the notification area sits
// on a bottom taskbar.
PixelRect PanelAnchorBelowWorkArea(const PixelRect& workArea);

// The notice of a first start.
inline constexpr std::wstring_view FirstRunNoticeTitle = L"Quvela is on";
inline constexpr std::wstring_view FirstRunNoticeText =
    L"Quvela lives in the notification area. Pin its icon to the taskbar so it's always one click away.";

// How the tray icon, the panel and the settings window act on the application, and how the
// application's state reaches them. Everything runs on the main thread; with `headless` set no
// window is told anything. The windows are optional: a request for one that does not exist is
// written to the log.
class AppWiring {
public:
    AppWiring(Settings& settingsRecord, FramePacing& framePacing, AppHost& application)
        : settings(settingsRecord), pacing(framePacing), host(application) {}

    void SetHeadless(bool value) { headless = value; }
    // Not owned; any may be null.
    void AttachWindows(PanelPort* panelWindow, SettingsPort* settingsWindow, TrayPort* trayIcon);

    // The app profile's override of mode and motion, for the lighting block.
    const ProfileOverride& Profile() const { return profiles.Current(); }
    int32_t EffectiveMode() const;

    // Reconciles the running system with the settings, then refreshes the windows. Saves
    // nothing: callers that changed a stored setting save first.
    void ApplySettings();
    // Pushes the current state to the panel, the tray icon and the settings window.
    void RefreshUi();

    // The once-a-second checks: the automatic pause from the probes' readings, then the app
    // profile of the application in front (empty when none can be named).
    void OnSecondTick(const PauseReadings& readings, std::wstring_view foregroundExe);
    // Ctrl+Alt+O: the user's light switch. Not a setting, so nothing is saved.
    void OnHotkey();

    void OnPopoverState(const UIState& state);
    void OnPopoverAction(std::string_view action);
    void OnTrayCommand(int command);

    void ShowPanelAtTray();
    // page is clamped to the settings window's pages.
    void OpenSettingsPage(int page);
    // Once, after a start that found no configuration file: the suggested app profiles,
    // launch at sign-in, the panel and a notice.
    void FirstRunSetup();

private:
    void TogglePaused();

    Settings& settings;
    FramePacing& pacing;
    AppHost& host;
    PanelPort* panel = nullptr;             // not owned
    SettingsPort* settingsWindow = nullptr; // not owned
    TrayPort* tray = nullptr;               // not owned
    bool headless = false;
    ProfileStep profiles;
};

} // namespace Quve

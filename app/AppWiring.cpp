#include "app/AppWiring.h"

#include "app/StartRequest.h"
#include "common/Log.h"
#include "settings/SettingsFields.h"
#include "ui/tray/TrayMenu.h"

#include <algorithm>
#include <string>

namespace Quve {
namespace {

// The panel's anchor below the work area: 24 px square, its right edge 96 px from the work
// area's right end, 4 px below its bottom.
constexpr int32_t PanelAnchorSide = 24;
constexpr int32_t PanelAnchorRightInset = 96;
constexpr int32_t PanelAnchorDrop = 4;

} // namespace

std::wstring_view TrayTooltipFor(bool paused) {
    return paused ? L"Quvela \u00B7 Off" : L"Quvela";
}

UIState BuildUiState(const Settings& settings, int32_t effectiveMode, bool paused) {
    UIState state;
    state.mode = static_cast<uint32_t>(effectiveMode);
    state.paletteIndex = FieldFor("paletteIndex").ClampInt(settings.paletteIndex);
    state.intensity = settings.intensity;
    state.thickness = settings.thickness;
    state.paused = paused;
    state.displayLabel = settings.allMonitors ? L"All displays" : L"Primary display";
    return state;
}

PixelRect PanelAnchorBelowWorkArea(const PixelRect& workArea) {
    PixelRect anchor;
    anchor.right = workArea.right - PanelAnchorRightInset;
    anchor.left = anchor.right - PanelAnchorSide;
    anchor.top = workArea.bottom + PanelAnchorDrop;
    anchor.bottom = anchor.top + PanelAnchorSide;
    return anchor;
}

void AppWiring::AttachWindows(PanelPort* panelWindow, SettingsPort* settingsWindowPort, TrayPort* trayIcon) {
    panel = panelWindow;
    settingsWindow = settingsWindowPort;
    tray = trayIcon;
}

int32_t AppWiring::EffectiveMode() const {
    return profiles.Current().mode >= 0 ? profiles.Current().mode : settings.mode;
}

void AppWiring::ApplySettings() {
    // Every caller may have changed the profiles (the settings window edits them in place).
    profiles.ListChanged();
    host.Reconcile();
    RefreshUi();
}

void AppWiring::RefreshUi() {
    if (headless) {
        return;
    }
    if (panel != nullptr) {
        panel->SetState(BuildUiState(settings, EffectiveMode(), pacing.Paused()));
    }
    if (tray != nullptr) {
        tray->SetPausedMirror(pacing.Paused());
        tray->SetTooltip(TrayTooltipFor(pacing.Paused()));
    }
    if (settingsWindow != nullptr) {
        settingsWindow->Refresh();
    }
}

void AppWiring::OnSecondTick(const PauseReadings& readings, std::wstring_view foregroundExe) {
    // The pause is the fade's business alone: the windows show only the user's own switch.
    pacing.SetAutoPaused(AutoPauseFor(settings, readings));
    if (profiles.Tick(settings, foregroundExe)) {
        host.PushLightingSettings();
        RefreshUi(); // the panel shows the profile's mode
    }
}

void AppWiring::TogglePaused() {
    pacing.TogglePaused();
    RefreshUi();
}

void AppWiring::OnHotkey() {
    TogglePaused();
}

void AppWiring::OnPopoverState(const UIState& state) {
    if (static_cast<int32_t>(state.mode) != EffectiveMode()) {
        settings.mode = FieldFor("mode").ClampInt(state.mode);
        profiles.DropModeOverride();
    }
    settings.paletteIndex = state.paletteIndex;
    settings.intensity = state.intensity;
    settings.thickness = state.thickness;
    // A slider dragged across many values is saved once, after it rests.
    pacing.ScheduleSave();
    pacing.SetPaused(state.paused);
    host.PushLightingSettings();
    // The panel already shows this state; the others follow, the tooltip as RefreshUi has it.
    if (headless) {
        return;
    }
    if (tray != nullptr) {
        tray->SetPausedMirror(pacing.Paused());
        tray->SetTooltip(TrayTooltipFor(pacing.Paused()));
    }
    if (settingsWindow != nullptr) {
        settingsWindow->Refresh();
    }
}

void AppWiring::OnPopoverAction(std::string_view action) {
    if (action == "cycle_display") {
        settings.allMonitors = !settings.allMonitors;
        host.Save();
        ApplySettings();
    } else if (action == "close") {
        if (panel != nullptr) {
            panel->Hide();
        }
    } else if (action == "open_settings" || action == "open_palettes") {
        if (panel != nullptr) {
            panel->Hide();
        }
        // The palette grid is on the Lighting page.
        OpenSettingsPage(action == "open_settings" ? 0 : 1);
    } else if (action == "exit") {
        host.Quit();
    }
}

void AppWiring::OnTrayCommand(int command) {
    switch (ApplyTrayCommand(settings, command)) {
    case TrayCommandEffect::SaveAndApply:
        host.Save();
        ApplySettings();
        break;
    case TrayCommandEffect::ToggleAutostart:
        host.SetAutostart(!settings.autostart);
        host.Save();
        ApplySettings();
        break;
    case TrayCommandEffect::TogglePaused:
        TogglePaused();
        break;
    case TrayCommandEffect::OpenSettings:
        if (panel != nullptr) {
            panel->Hide();
        }
        OpenSettingsPage(0);
        break;
    case TrayCommandEffect::Quit:
        host.Quit();
        break;
    case TrayCommandEffect::OpenPanel:
        // The tray opens the panel at its icon itself and hands the command on only when it
        // has no panel: the request is then noted.
        ShowPanelAtTray();
        break;
    case TrayCommandEffect::Ignored:
        break;
    }
}

void AppWiring::ShowPanelAtTray() {
    if (headless) {
        return;
    }
    if (panel == nullptr) {
        LogInfo("No panel in this build: the request to show it at the notification area is noted only.");
        return;
    }
    panel->ShowAt(PanelAnchorBelowWorkArea(host.PrimaryWorkArea()));
}

void AppWiring::OpenSettingsPage(int page) {
    if (headless) {
        return;
    }
    const int clamped = ClampSettingsPage(page);
    if (settingsWindow == nullptr) {
        LogInfo("No settings window in this build: the request to open page " + std::to_string(clamped) +
                " is noted only.");
        return;
    }
    settingsWindow->Show(clamped);
}

void AppWiring::FirstRunSetup() {
    AppendFirstRunProfiles(settings);
    profiles.ListChanged();
    host.SetAutostart(true); // saves, profiles included
    RefreshUi();
    ShowPanelAtTray();
    if (!headless && tray != nullptr) {
        tray->ShowBalloon(FirstRunNoticeTitle, FirstRunNoticeText);
    }
}

} // namespace Quve

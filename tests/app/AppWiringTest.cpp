#include "app/AppWiring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quve {
namespace {

// Every call the wiring makes, in order, as one line each.
using Journal = std::vector<std::string>;

std::string Narrow(std::wstring_view text) {
    std::string out;
    for (const wchar_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

class FakeHost : public AppHost {
public:
    FakeHost(Journal& log, Settings& record) : journal(log), settings(record) {}
    bool Save() override {
        journal.push_back("save");
        return true;
    }
    bool SetAutostart(bool enable) override {
        journal.push_back(enable ? "autostart on" : "autostart off");
        settings.autostart = enable;
        journal.push_back("save");
        return true;
    }
    void Reconcile() override { journal.push_back("reconcile"); }
    void PushLightingSettings() override { journal.push_back("push"); }
    void Quit() override { journal.push_back("quit"); }
    PixelRect PrimaryWorkArea() override { return {0, 0, 1920, 1040}; }

private:
    Journal& journal;
    Settings& settings;
};

class FakePanel : public PanelPort {
public:
    explicit FakePanel(Journal& log) : journal(log) {}
    void ShowAt(const PixelRect& a) override {
        journal.push_back("panel show " + std::to_string(a.left) + "," + std::to_string(a.top) + "," +
                          std::to_string(a.right) + "," + std::to_string(a.bottom));
    }
    void ToggleAt(const PixelRect&) override { journal.push_back("panel toggle"); }
    void Hide() override { journal.push_back("panel hide"); }
    bool IsVisible() const override { return false; }
    void SetState(const UIState& state) override {
        last = state;
        journal.push_back("panel state");
    }
    void RaiseIfVisible() override { journal.push_back("panel raise"); }
    UIState last;

private:
    Journal& journal;
};

class FakeSettingsWindow : public SettingsPort {
public:
    explicit FakeSettingsWindow(Journal& log) : journal(log) {}
    void Show(int page) override { journal.push_back("settings show " + std::to_string(page)); }
    void Refresh() override { journal.push_back("settings refresh"); }

private:
    Journal& journal;
};

class FakeTray : public TrayPort {
public:
    explicit FakeTray(Journal& log) : journal(log) {}
    void SetPausedMirror(bool paused) override { journal.push_back(paused ? "tray paused" : "tray lit"); }
    void SetTooltip(std::wstring_view text) override { journal.push_back("tooltip " + Narrow(text)); }
    void ShowBalloon(std::wstring_view title, std::wstring_view text) override {
        journal.push_back("balloon " + Narrow(title));
        balloonText = text;
    }
    std::wstring balloonText;

private:
    Journal& journal;
};

const Journal Refreshed = {"panel state", "tray lit", "tooltip Quvela", "settings refresh"};
const Journal RefreshedOff = {"panel state", "tray paused", "tooltip Quvela ? Off", "settings refresh"};

Journal Concat(Journal a, const Journal& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AppWiringTest : public ::testing::Test {
protected:
    AppWiringTest() { wiring.AttachWindows(&panel, &settingsWindow, &tray); }

    // What the calls in `action` journal, the journal emptied first.
    template <typename F>
    Journal During(F action) {
        journal.clear();
        action();
        return journal;
    }

    Journal journal;
    Settings settings;
    FramePacing pacing;
    FakeHost host{journal, settings};
    FakePanel panel{journal};
    FakeSettingsWindow settingsWindow{journal};
    FakeTray tray{journal};
    AppWiring wiring{settings, pacing, host};
};

TEST_F(AppWiringTest, RefreshPushesTheEffectiveStateToEveryWindow) {
    settings.mode = Mode::Scene;
    settings.paletteIndex = 25; // out of the table: the panel is given the last row
    settings.intensity = 0.4f;
    settings.thickness = 77.0f;
    settings.allMonitors = false;
    EXPECT_EQ(During([&] { wiring.RefreshUi(); }), Refreshed);
    UIState expected;
    expected.mode = 0;
    expected.paletteIndex = 18;
    expected.intensity = 0.4f;
    expected.thickness = 77.0f;
    expected.paused = false;
    expected.displayLabel = L"Primary display";
    EXPECT_EQ(panel.last, expected);

    settings.allMonitors = true;
    wiring.OnHotkey();
    EXPECT_TRUE(panel.last.paused);
    EXPECT_EQ(panel.last.displayLabel, L"All displays");
    EXPECT_EQ(BuildUiState(settings, 3, true).mode, 3u);
    EXPECT_EQ(TrayTooltipFor(true), L"Quvela \u00B7 Off");
    EXPECT_EQ(TrayTooltipFor(false), L"Quvela");
}

TEST_F(AppWiringTest, HeadlessTellsNoWindowAnything) {
    wiring.SetHeadless(true);
    settings.profiles = {AppProfile{L"vlc.exe", Mode::Sync, Motion::Still, true}};
    EXPECT_EQ(During([&] {
                  wiring.RefreshUi();
                  wiring.OnHotkey();
                  wiring.ShowPanelAtTray();
                  wiring.OpenSettingsPage(3);
                  wiring.OnSecondTick({}, L"vlc.exe");
              }),
              Journal{"push"});
    EXPECT_TRUE(pacing.Paused()); // the light still switches
}

TEST_F(AppWiringTest, TrayCommandsSaveThenApplyOrActWithoutSaving) {
    struct Case {
        int command;
        Journal expected;
    };
    const Journal saveApply = Concat({"save", "reconcile"}, Refreshed);
    const Case cases[] = {
        {1003, saveApply},
        {1062, saveApply},
        {1011, saveApply},
        {1021, saveApply},
        {1031, saveApply},
        {1041, saveApply},
        {1040, saveApply},
        // Launch at sign-in writes the file twice: inside the autostart change and after it.
        {1050, Concat({"autostart on", "save", "save", "reconcile"}, Refreshed)},
        {1052, RefreshedOff},
        {1051, {"panel hide", "settings show 0"}},
        {1099, {"quit"}},
        {1049, {"panel show 1800,1044,1824,1068"}}, // reaches the wiring only without a panel
        {1234, {}},
    };
    for (const Case& c : cases) {
        pacing.SetPaused(false);
        settings.autostart = false;
        EXPECT_EQ(During([&] { wiring.OnTrayCommand(c.command); }), c.expected) << c.command;
    }
    wiring.OnTrayCommand(1003);
    EXPECT_EQ(settings.mode, Mode::Music);
    EXPECT_EQ(During([&] { wiring.OnTrayCommand(1050); }),
              Concat({"autostart on", "save", "save", "reconcile"}, Refreshed));
    EXPECT_EQ(During([&] { wiring.OnTrayCommand(1050); }),
              Concat({"autostart off", "save", "save", "reconcile"}, Refreshed));
}

TEST_F(AppWiringTest, PopoverChangesAreSavedOnceTheyRestAndUpdateTheTooltip) {
    UIState state = BuildUiState(settings, wiring.EffectiveMode(), false);
    state.paletteIndex = 12;
    state.intensity = 0.0f; // the panel's slider goes below the reader's minimum
    state.thickness = 55.0f;
    state.paused = true;
    // The panel is not told its own state back; the tooltip follows the light switch.
    EXPECT_EQ(During([&] { wiring.OnPopoverState(state); }),
              (Journal{"push", "tray paused", "tooltip Quvela ? Off", "settings refresh"}));
    EXPECT_TRUE(pacing.Paused());
    EXPECT_EQ(settings.paletteIndex, 12);
    EXPECT_EQ(settings.intensity, 0.0f);
    EXPECT_EQ(settings.thickness, 55.0f);
    EXPECT_EQ(settings.mode, Mode::Ambient);

    // The save comes from the frame loop half a second later.
    pacing.Start(1000, 0);
    LightingSettings block;
    bool saved = false;
    for (int64_t now = 0; now < 2000 && !saved; now += 50) {
        if (pacing.Plan(now, block).frameDue) {
            saved = pacing.BeginFrame().saveDue;
            pacing.EndFrame(now);
        }
    }
    EXPECT_TRUE(saved);

    state.paused = false;
    EXPECT_EQ(During([&] { wiring.OnPopoverState(state); }),
              (Journal{"push", "tray lit", "tooltip Quvela", "settings refresh"}));
}

TEST_F(AppWiringTest, AModeChosenInThePanelDropsTheProfilesModeUntilTheNextTick) {
    settings.mode = Mode::Scene;
    settings.profiles = {AppProfile{L"vlc.exe", Mode::Ambient, Motion::Still, true}};
    EXPECT_EQ(During([&] { wiring.OnSecondTick({}, L"vlc.exe"); }), Concat({"push"}, Refreshed));
    EXPECT_EQ(wiring.EffectiveMode(), Mode::Ambient);
    EXPECT_EQ(panel.last.mode, 1u);

    UIState state = panel.last;
    state.mode = Mode::Music;
    wiring.OnPopoverState(state);
    EXPECT_EQ(settings.mode, Mode::Music);
    EXPECT_EQ(wiring.Profile(), (ProfileOverride{-1, Motion::Still}));
    EXPECT_EQ(wiring.EffectiveMode(), Mode::Music);
    // The same application still in front takes its mode back.
    EXPECT_EQ(During([&] { wiring.OnSecondTick({}, L"vlc.exe"); }), Concat({"push"}, Refreshed));
    EXPECT_EQ(wiring.EffectiveMode(), Mode::Ambient);

    // A state whose mode equals the effective one leaves the user's mode alone.
    state = panel.last;
    wiring.OnPopoverState(state);
    EXPECT_EQ(settings.mode, Mode::Music);
    EXPECT_EQ(wiring.Profile(), (ProfileOverride{Mode::Ambient, Motion::Still}));

    // A mode from the tray changes only the user's mode; the profile still decides.
    wiring.OnTrayCommand(1001);
    EXPECT_EQ(settings.mode, Mode::Scene);
    EXPECT_EQ(wiring.EffectiveMode(), Mode::Ambient);
    EXPECT_EQ(During([&] { wiring.OnSecondTick({}, L"notepad.exe"); }), Concat({"push"}, Refreshed));
    EXPECT_EQ(wiring.EffectiveMode(), Mode::Scene);
}

TEST_F(AppWiringTest, ProfilesSwitchedOffInTheSettingsWindowLetGoWhileItIsInFront) {
    settings.profiles = {AppProfile{L"vlc.exe", Mode::Sync, Motion::Orbit, true}};
    wiring.OnSecondTick({}, L"vlc.exe");
    ASSERT_EQ(wiring.Profile(), (ProfileOverride{Mode::Sync, Motion::Orbit}));
    wiring.OnSecondTick({}, L""); // the settings window comes to the front
    settings.profilesEnabled = false;
    wiring.ApplySettings(); // its change callback
    EXPECT_EQ(During([&] { wiring.OnSecondTick({}, L""); }), Concat({"push"}, Refreshed));
    EXPECT_EQ(wiring.Profile(), ProfileOverride{});
    EXPECT_EQ(wiring.EffectiveMode(), settings.mode);
}

TEST_F(AppWiringTest, TheSecondTickSetsTheAutomaticPauseWithoutTellingTheWindows) {
    PauseReadings locked;
    locked.locked = true;
    EXPECT_EQ(During([&] { wiring.OnSecondTick(locked, L""); }), Journal{});
    EXPECT_TRUE(pacing.AutoPaused());
    EXPECT_FALSE(pacing.Paused());
    settings.pauseOnLock = false;
    wiring.OnSecondTick(locked, L"");
    EXPECT_FALSE(pacing.AutoPaused());
    PauseReadings saver;
    saver.batterySaver = true;
    wiring.OnSecondTick(saver, L"");
    EXPECT_TRUE(pacing.AutoPaused());
    wiring.OnSecondTick({}, L"");
    EXPECT_FALSE(pacing.AutoPaused());
}

TEST_F(AppWiringTest, PopoverActions) {
    const std::pair<std::string, Journal> cases[] = {
        {"cycle_display", Concat({"save", "reconcile"}, Refreshed)},
        {"close", {"panel hide"}},
        {"open_settings", {"panel hide", "settings show 0"}},
        {"open_palettes", {"panel hide", "settings show 1"}},
        {"exit", {"quit"}},
        {"Exit", {}},
        {"exit ", {}},
        {"", {}},
    };
    for (const auto& [action, expected] : cases) {
        EXPECT_EQ(During([&] { wiring.OnPopoverAction(action); }), expected) << action;
    }
    EXPECT_FALSE(settings.allMonitors);
    wiring.OnPopoverAction("cycle_display");
    EXPECT_TRUE(settings.allMonitors);
}

TEST_F(AppWiringTest, SettingsPagesAreClampedAndThePanelOpensBelowTheWorkArea) {
    const std::pair<int, std::string> cases[] = {
        {0, "settings show 0"}, {5, "settings show 5"}, {42, "settings show 7"}, {-3, "settings show 0"}};
    for (const auto& [page, expected] : cases) {
        EXPECT_EQ(During([&] { wiring.OpenSettingsPage(page); }), Journal{expected}) << page;
    }
    EXPECT_EQ(During([&] { wiring.ShowPanelAtTray(); }), Journal{"panel show 1800,1044,1824,1068"});
    EXPECT_EQ(PanelAnchorBelowWorkArea({-1280, 0, 0, 1024}), (PixelRect{-120, 1028, -96, 1052}));
}

TEST_F(AppWiringTest, WithoutTheWindowsRequestsAreOnlyNoted) {
    wiring.AttachWindows(nullptr, nullptr, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(During([&] {
                  wiring.OpenSettingsPage(42);
                  wiring.ShowPanelAtTray();
                  wiring.OnTrayCommand(1051);
                  wiring.OnPopoverAction("close");
                  wiring.RefreshUi();
              }),
              Journal{});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        out, "[Quve] No settings window in this build: the request to open page 7 is noted only.\n"
             "[Quve] No panel in this build: the request to show it at the notification area is noted only.\n"
             "[Quve] No settings window in this build: the request to open page 0 is noted only.\n");
}

TEST_F(AppWiringTest, AFirstStartAddsTheProfilesTurnsOnAutostartOpensThePanelAndSaysHello) {
    EXPECT_EQ(During([&] { wiring.FirstRunSetup(); }),
              Concat(Concat({"autostart on", "save"}, Refreshed),
                     {"panel show 1800,1044,1824,1068", "balloon Quvela is on"}));
    EXPECT_EQ(settings.profiles.size(), 6u);
    EXPECT_TRUE(settings.autostart);
    EXPECT_EQ(
        tray.balloonText,
        L"Quvela lives in the notification area. Pin its icon to the taskbar so it's always one click away.");
}

} // namespace
} // namespace Quve

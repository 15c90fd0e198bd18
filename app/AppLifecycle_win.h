#pragma once

#include "app/DisplayPipelines_win.h"
#include "app/FramePacing.h"
#include "audio/AudioAnalyzer.h"
#include "audio/AudioRing.h"
#include "audio/WasapiLoopback_win.h"
#include "display/DisplayManager_win.h"
#include "settings/ConfigStore.h"
#include "settings/Settings.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace Quve {

// The application object: created by the entry point on the main thread, it owns every
// subsystem for the life of the process. Initialize starts them in order, Run is the paced
// frame loop, and the destructor shuts them down in the order that keeps every borrower alive
// longer than what it borrows.
class AppLifecycle {
public:
    AppLifecycle() = default;
    ~AppLifecycle();
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;

    // False when the process must exit with code 1: another instance runs, or no display
    // could be found.
    bool Initialize(HINSTANCE instance, bool headless);
    // The main loop; returns 0 once a quit request has cleared running.
    int Run();

    // Reconciles the running system with the current Settings. Does not save.
    void ApplySettings();
    // Refills the lighting block from Settings, with the app profile's mode and motion.
    void PushLightingSettings();
    // Registers or drops Ctrl+Alt+O according to hotkeyEnabled.
    void UpdateHotkeyRegistration();

private:
    // The 4096 samples drained from the audio ring each frame, aligned for vector loads.
    struct alignas(32) AudioScratch {
        static constexpr size_t Capacity = 4096;
        float samples[Capacity];
    };

    bool AcquireSingleInstance();
    // Rebuilds the display pipelines for the current displays and the allMonitors choice.
    void ConfigureOverlays();
    void PumpMessages();
    void RenderFrame(AudioScratch& scratch);
    // Checks that need not run every frame, once a second from the first frame on.
    void OnSecondTick();
    void WaitForNextFrame(float seconds);

    HINSTANCE instance = nullptr; // not owned
    HANDLE singleInstanceMutex = nullptr;
    std::atomic<bool> running{false};
    bool headless = false;
    ConfigStore configStore;
    DisplayManager displayManager;
    LightingSettings lightingSettings;
    AudioRing audioRing;
    WasapiLoopback loopbackCapture; // fills audioRing from its own thread
    AudioAnalyzer audioAnalyzer{2048, 48000.0f};
    DisplayPipelineList pipelines;  // one per lit display, in enumeration order
    int32_t profileMode = -1;       // mode imposed by the matching app profile, -1 when none
    int32_t profileMotion = -1;     // likewise for the motion
    bool appliedAllMonitors = true; // the allMonitors choice the pipelines were built for
    bool hotkeyRegistered = false;
    FramePacing pacing; // paused, fade level, save countdown and the once-per-second tick
    HANDLE frameTimer = nullptr;
    bool frameTimerUnavailable = false; // neither kind of waitable timer could be created
};

} // namespace Quve

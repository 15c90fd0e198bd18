// The real once-a-second probes, run under Wine (or Windows) on an unlocked desktop.
#include "app/AppProbes_win.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace Quve {
namespace {

TEST(AppProbesWin, AnUnlockedDesktopReadsAsNotPaused) {
    // An unlocked interactive session with nothing in exclusive full screen and mains power.
    EXPECT_EQ(ReadPauseProbes(), PauseReadings{});
}

TEST(AppProbesWin, ThisProcessNeverCountsAsTheApplicationInFront) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuveProbeTestFront";
    RegisterClassW(&windowClass);
    const HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                        100, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    if (GetForegroundWindow() == window) {
        EXPECT_EQ(ForegroundExeName(), L"");
    }
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}

} // namespace
} // namespace Quve

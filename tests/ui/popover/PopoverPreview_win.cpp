// Opens the quick-controls panel where a tray click on a bottom taskbar would, for screenshots:
//   popover_preview.exe [--mode M] [--palette P] [--paused] [--all-displays] [--seconds N]
// Prints "window L T R B" (the panel's screen rectangle) once its entrance has settled, then
// runs until the time is up. The panel stays open when it loses the focus.
#include "ui/popover/PopoverWindow_win.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    Quve::UIState state;
    state.intensity = 0.8f;
    state.thickness = 120.0f;
    double seconds = 20.0;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--mode") == 0 && i + 1 < argc) {
            state.mode = static_cast<uint32_t>(_wtoi(argv[++i]));
        } else if (std::wcscmp(argv[i], L"--palette") == 0 && i + 1 < argc) {
            state.paletteIndex = _wtoi(argv[++i]);
        } else if (std::wcscmp(argv[i], L"--paused") == 0) {
            state.paused = true;
        } else if (std::wcscmp(argv[i], L"--all-displays") == 0) {
            state.displayLabel = L"All displays";
        } else if (std::wcscmp(argv[i], L"--seconds") == 0 && i + 1 < argc) {
            seconds = _wtof(argv[++i]);
        }
    }
    Quve::PopoverWindow popover;
    if (!popover.Initialize(GetModuleHandleW(nullptr))) {
        return 1;
    }
    popover.SetCallbacks([&](const Quve::UIState& edited) { popover.SetState(edited); },
                         [](std::string_view) {});
    popover.SetState(state);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    popover.ShowAt({work.right - 120, work.bottom + 4, work.right - 96, work.bottom + 28});

    bool announced = false;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000.0);
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!announced && !popover.AnimationTimerRunning()) {
            announced = true;
            RECT rect = {};
            GetWindowRect(popover.Window(), &rect);
            std::printf("window %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
            std::printf("glass %d system-backdrop %d\n", popover.HasGlass(), popover.SystemBackdrop());
            std::fflush(stdout);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return 0;
}

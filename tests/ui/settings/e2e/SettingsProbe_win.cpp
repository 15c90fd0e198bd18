// What the settings window's end-to-end tests ask of the session from inside it:
//   settings_probe.exe client   "client L T R B DPI" of the visible settings window, or "none"
//   settings_probe.exe close    posts WM_CLOSE to it, as its close box does: "closed" or "none"
//   settings_probe.exe state    "visible", "hidden" or "none"
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr wchar_t SettingsWindowClass[] = L"Quvela_SettingsWindow";

int Client(HWND window) {
    if (window == nullptr || !IsWindowVisible(window)) {
        std::puts("none");
        return 1;
    }
    RECT client = {};
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    std::printf("client %ld %ld %ld %ld %u\n", origin.x, origin.y, origin.x + client.right, origin.y + client.bottom,
                GetDpiForWindow(window));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (argc != 2) {
        std::fputs("usage: settings_probe client|close|state\n", stderr);
        return 2;
    }
    const HWND window = FindWindowW(SettingsWindowClass, nullptr);
    if (std::wcscmp(argv[1], L"client") == 0) {
        return Client(window);
    }
    if (std::wcscmp(argv[1], L"close") == 0) {
        std::puts(window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0) ? "closed" : "none");
        return 0;
    }
    if (std::wcscmp(argv[1], L"state") == 0) {
        std::puts(window == nullptr ? "none" : (IsWindowVisible(window) ? "visible" : "hidden"));
        return 0;
    }
    return 2;
}

#include "common/Win32Compat.h"
#include "overlay/OverlaySurface_win.h"

namespace Quve {
namespace {

constexpr wchar_t OverlayClassName[] = L"Quve_AmbientOverlayClass";
constexpr wchar_t OverlayTitle[] = L"Quve Ambient Overlay";

LRESULT CALLBACK OverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the light is the only content; nothing is erased
    case WM_NCHITTEST:
        return HTTRANSPARENT; // every click falls through to the window below
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

HWND CreateOverlayWindow(HINSTANCE instance, DWORD extraExStyle, int32_t x, int32_t y, int32_t width,
                         int32_t height) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &OverlayProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = OverlayClassName;
    RegisterClassExW(&windowClass);

    const HWND window = CreateWindowExW(OverlayWindowExStyle | extraExStyle, OverlayClassName, OverlayTitle,
                                        WS_POPUP, x, y, width, height, nullptr, nullptr, instance, nullptr);
    if (window != nullptr) {
        SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE);
    }
    return window;
}

} // namespace Quve

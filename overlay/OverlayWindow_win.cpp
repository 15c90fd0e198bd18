#include "common/Win32Compat.h"
#include "overlay/OverlaySurface_win.h"

namespace Quve {
namespace {

constexpr wchar_t OverlayClassName[] = L"Quve_AmbientOverlayClass";
constexpr wchar_t OverlayTitle[] = L"Quve Ambient Overlay";

LRESULT CALLBACK OverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_PAINT:
        // DirectComposition sends WM_PAINT to the windows it composes for when it detects a
        // lost device, and asks for a CheckDeviceState on each (remarks of
        // IDCompositionDevice::CheckDeviceState). The frame loop makes the check.
        if (auto* notice = reinterpret_cast<bool*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            *notice = true;
        }
        ValidateRect(window, nullptr);
        return 0;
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
                         int32_t height, bool* paintNotice) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &OverlayProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = OverlayClassName;
    RegisterClassExW(&windowClass);

    const HWND window =
        CreateWindowExW(OverlayWindowExStyle | extraExStyle, OverlayClassName, OverlayTitle, WS_POPUP, x, y,
                        width, height, nullptr, nullptr, instance, paintNotice);
    if (window != nullptr) {
        SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE);
    }
    return window;
}

} // namespace Quve

// A plain window of one colour for the end-to-end tests of the light:
//   color_window LEFT TOP RIGHT BOTTOM RRGGBB
// Shows the window without taking the focus, prints "shown" and stays until its standard
// input is closed.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// The argument is a thread id packed into a pointer, so it must not be dereferenced.
DWORD WINAPI WaitForInputToClose(void* mainThread) {
    char buffer[64];
    DWORD read = 0;
    // Bytes that arrive are thrown away; the loop ends on a failed read, such as a broken pipe, or
    // on a successful read of zero bytes.
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    }
    PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(mainThread)), WM_QUIT, 0, 0);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6) {
        std::fputs("usage: color_window LEFT TOP RIGHT BOTTOM RRGGBB\n", stderr);
        return 2;
    }
    const int left = _wtoi(argv[1]);
    const int top = _wtoi(argv[2]);
    const int right = _wtoi(argv[3]);
    const int bottom = _wtoi(argv[4]);
    const auto rgb = static_cast<unsigned long>(std::wcstoul(argv[5], nullptr, 16));
    // FF8000 gives red 0xFF, green 0x80 and blue 0; RGB puts red in the low byte, so the parsed
    // number cannot serve as a COLORREF directly.
    const COLORREF colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = CreateSolidBrush(colour);
    windowClass.lpszClassName = L"Quve_TestColorWindow";
    RegisterClassExW(&windowClass);
    const HWND window =
        CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"colour", WS_POPUP, left, top,
                        right - left, bottom - top, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    std::puts("shown");
    // Output to a pipe is buffered, so without the flush a waiting parent would not see the word
    // until exit.
    std::fflush(stdout);

    // Creating the window has already given this thread a message queue, which PostThreadMessageW
    // needs to deliver WM_QUIT.
    CreateThread(nullptr, 0, WaitForInputToClose,
                 reinterpret_cast<void*>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}

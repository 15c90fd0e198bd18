// The Windows half of the end-to-end tests: the things a test can only do from inside the Wine
// session (press keys, post thread messages, create windows, read and dismiss message boxes).
// quvela_e2e.py drives it; every command prints its findings as lines on standard output.
//
//   press-hotkey                 Ctrl+Alt+O through SendInput, as a user would press it;
//                                prints "pressed T", T the tick count in milliseconds
//   quit IMAGE                   post WM_QUIT to every thread of every process named IMAGE;
//                                prints "posted N"
//   hold [--window CLASS]... [--hotkey] [--locked-mutex NAME]
//                                creates visible windows of the given classes and/or registers
//                                Ctrl+Alt+O and/or holds a mutex that no other process may
//                                open (as one of another user or an elevated process would be);
//                                prints "ready" (or "hotkey-taken" when the key could not be
//                                registered, "mutex-failed" when the mutex could not be
//                                created), then "activated CLASS" whenever one
//                                of the windows becomes the foreground window and "hotkey" for
//                                every press it receives; ends when standard input closes
//   dismiss-message-box CAPTION SECONDS
//                                waits for a message box with that caption, prints
//                                "text <its message>" and "icon" when it shows an icon, then
//                                presses its OK button; prints "none" when none appeared
//   clear-autostart              deletes the HKCU Run value "Quvela" if present
//   icon-group EXE ID            lists the entries of icon group ID in EXE's resources, one
//                                line "SIZE BITS decoded|broken" each, decoding every entry
//                                the way the shell does
#include <windows.h>

#include <sddl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int HoldHotkeyId = 1;
bool reportActivations = false; // only once the held windows are set up

void PrintLine(const std::wstring& line) {
    std::string utf8(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                        nullptr);
    std::fputs(utf8.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int PressHotkey() {
    const WORD keys[] = {VK_CONTROL, VK_MENU, 'O'};
    std::vector<INPUT> inputs;
    for (const WORD key : keys) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *it;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // The session's tick count, the clock of Wine's +timestamp debug traces.
    PrintLine(L"pressed " + std::to_wstring(GetTickCount64()));
    return sent == inputs.size() ? 0 : 1;
}

int QuitProcesses(const wchar_t* image) {
    std::vector<DWORD> processes;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 1;
    }
    PROCESSENTRY32W process = {};
    process.dwSize = sizeof(process);
    for (BOOL more = Process32FirstW(snapshot, &process); more; more = Process32NextW(snapshot, &process)) {
        if (_wcsicmp(process.szExeFile, image) == 0) {
            processes.push_back(process.th32ProcessID);
        }
    }
    int posted = 0;
    THREADENTRY32 thread = {};
    thread.dwSize = sizeof(thread);
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread)) {
        for (const DWORD id : processes) {
            // Only the thread with a message queue (the main thread) accepts the message.
            if (thread.th32OwnerProcessID == id && PostThreadMessageW(thread.th32ThreadID, WM_QUIT, 0, 0)) {
                ++posted;
            }
        }
    }
    CloseHandle(snapshot);
    PrintLine(L"posted " + std::to_wstring(posted));
    return 0;
}

LRESULT CALLBACK HoldWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && reportActivations) {
        wchar_t className[128] = {};
        GetClassNameW(window, className, 128);
        PrintLine(std::wstring(L"activated ") + className);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI QuitWhenInputCloses(void* mainThread) {
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    }
    PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<uintptr_t>(mainThread)), WM_QUIT, 0, 0);
    return 0;
}

int Hold(int argc, wchar_t** argv) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    bool holdHotkey = false;
    const wchar_t* lockedMutexName = nullptr;
    std::vector<HWND> windows;
    for (int i = 0; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--hotkey") == 0) {
            holdHotkey = true;
        } else if (std::wcscmp(argv[i], L"--locked-mutex") == 0 && i + 1 < argc) {
            lockedMutexName = argv[++i];
        } else if (std::wcscmp(argv[i], L"--window") == 0 && i + 1 < argc) {
            const wchar_t* className = argv[++i];
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = HoldWindowProc;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = className;
            RegisterClassW(&windowClass);
            windows.push_back(CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                              40, 200, 120, nullptr, nullptr, instance, nullptr));
        }
    }
    // A window of the test's own, so that none of the held windows starts out in front.
    WNDCLASSW plain = {};
    plain.lpfnWndProc = DefWindowProcW;
    plain.hInstance = instance;
    plain.lpszClassName = L"QuvelaProbe_Front";
    RegisterClassW(&plain);
    const HWND front = CreateWindowExW(0, plain.lpszClassName, L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                       300, 300, 200, 120, nullptr, nullptr, instance, nullptr);
    SetForegroundWindow(front);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }

    HANDLE lockedMutex = nullptr;
    if (lockedMutexName != nullptr) {
        // Everyone, this process's other handles included, is denied every access.
        PSECURITY_DESCRIPTOR denyAll = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;GA;;;WD)", SDDL_REVISION_1, &denyAll,
                                                                 nullptr)) {
            SECURITY_ATTRIBUTES attributes = {sizeof(attributes), denyAll, FALSE};
            lockedMutex = CreateMutexW(&attributes, TRUE, lockedMutexName);
            LocalFree(denyAll);
        }
    }
    if (holdHotkey && !RegisterHotKey(nullptr, HoldHotkeyId, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'O')) {
        PrintLine(L"hotkey-taken");
    } else if (lockedMutexName != nullptr && lockedMutex == nullptr) {
        PrintLine(L"mutex-failed");
    } else {
        PrintLine(L"ready");
    }
    reportActivations = true;
    const auto mainThread = reinterpret_cast<void*>(static_cast<uintptr_t>(GetCurrentThreadId()));
    CloseHandle(CreateThread(nullptr, 0, QuitWhenInputCloses, mainThread, 0, nullptr));
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_HOTKEY && message.hwnd == nullptr) {
            PrintLine(L"hotkey");
            continue;
        }
        DispatchMessageW(&message);
    }
    reportActivations = false; // closing the windows moves the activation around
    for (const HWND window : windows) {
        DestroyWindow(window);
    }
    DestroyWindow(front);
    if (lockedMutex != nullptr) {
        ReleaseMutex(lockedMutex);
        CloseHandle(lockedMutex);
    }
    return 0;
}

struct MessageBoxSearch {
    const wchar_t* caption;
    DWORD ownProcess;
    HWND found;
};

BOOL CALLBACK FindMessageBox(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<MessageBoxSearch*>(lParam);
    wchar_t className[64] = {};
    wchar_t title[256] = {};
    GetClassNameW(window, className, 64);
    GetWindowTextW(window, title, 256);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->ownProcess && std::wcscmp(className, L"#32770") == 0 &&
        std::wcscmp(title, search->caption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK DescribeMessageBoxChild(HWND child, LPARAM) {
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    if (_wcsicmp(className, L"Static") != 0) {
        return TRUE;
    }
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        if (SendMessageW(child, STM_GETICON, 0, 0) != 0) {
            PrintLine(L"icon");
        }
        return TRUE;
    }
    wchar_t text[512] = {};
    GetWindowTextW(child, text, 512);
    if (text[0] != L'\0') {
        PrintLine(std::wstring(L"text ") + text);
    }
    return TRUE;
}

int DismissMessageBox(const wchar_t* caption, double seconds) {
    MessageBoxSearch search{caption, GetCurrentProcessId(), nullptr};
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000.0);
    while (search.found == nullptr && GetTickCount64() < deadline) {
        EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) {
            Sleep(50);
        }
    }
    if (search.found == nullptr) {
        PrintLine(L"none");
        return 0;
    }
    EnumChildWindows(search.found, DescribeMessageBoxChild, 0);
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    PrintLine(L"dismissed");
    return 0;
}

int ClearAutostart() {
    const LSTATUS status = RegDeleteKeyValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Quvela");
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : 1;
}

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

const void* LoadResourceBytes(HMODULE module, const wchar_t* name, const wchar_t* type, DWORD* size) {
    const HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) {
        return nullptr;
    }
    *size = SizeofResource(module, found);
    const HGLOBAL loaded = LoadResource(module, found);
    return loaded != nullptr ? LockResource(loaded) : nullptr;
}

int ListIconGroup(const wchar_t* path, int groupId) {
    const HMODULE module =
        LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return 1;
    }
    DWORD groupSize = 0;
    const auto* group = static_cast<const IconGroupHeader*>(
        LoadResourceBytes(module, MAKEINTRESOURCEW(groupId), RT_GROUP_ICON, &groupSize));
    if (group == nullptr || groupSize < sizeof(IconGroupHeader)) {
        PrintLine(L"no group");
        FreeLibrary(module);
        return 0;
    }
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(group + 1);
    for (WORD i = 0; i < group->count; ++i) {
        const IconGroupEntry& entry = entries[i];
        const int size = entry.width == 0 ? 256 : entry.width;
        DWORD bytes = 0;
        const void* image = LoadResourceBytes(module, MAKEINTRESOURCEW(entry.id), RT_ICON, &bytes);
        bool decoded = false;
        if (image != nullptr) {
            const HICON icon = CreateIconFromResourceEx(static_cast<BYTE*>(const_cast<void*>(image)), bytes,
                                                        TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
            ICONINFO info = {};
            if (icon != nullptr && GetIconInfo(icon, &info)) {
                BITMAP bitmap = {};
                GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
                decoded = bitmap.bmWidth == size && bitmap.bmHeight == size;
                DeleteObject(info.hbmColor);
                DeleteObject(info.hbmMask);
            }
            if (icon != nullptr) {
                DestroyIcon(icon);
            }
        }
        PrintLine(std::to_wstring(size) + L" " + std::to_wstring(entry.bitCount) +
                  (decoded ? L" decoded" : L" broken"));
    }
    FreeLibrary(module);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2) {
        const std::wstring command = argv[1];
        if (command == L"press-hotkey") {
            return PressHotkey();
        }
        if (command == L"quit" && argc == 3) {
            return QuitProcesses(argv[2]);
        }
        if (command == L"hold") {
            return Hold(argc - 2, argv + 2);
        }
        if (command == L"dismiss-message-box" && argc == 4) {
            return DismissMessageBox(argv[2], _wtof(argv[3]));
        }
        if (command == L"icon-group" && argc == 4) {
            return ListIconGroup(argv[2], _wtoi(argv[3]));
        }
        if (command == L"clear-autostart") {
            return ClearAutostart();
        }
    }
    std::fputs("usage: see the comment at the top of QuvelaProbe_win.cpp\n", stderr);
    return 2;
}

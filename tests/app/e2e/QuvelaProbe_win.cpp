// The Windows half of the end-to-end tests: the things a test can only do from inside the Wine
// session (press keys, post thread messages, create windows, read and dismiss message boxes).
// quvela_e2e.py drives it; every command prints its findings as lines on standard output.
//
//   press-hotkey                 Ctrl+Alt+O through SendInput, as a user would press it;
//                                prints "pressed T", T the tick count in milliseconds
//   quit IMAGE                   post WM_QUIT to every thread of every process named IMAGE;
//                                prints "posted N"
//   hold [--window CLASS]... [--hidden-window CLASS]... [--hotkey] [--locked-mutex NAME]
//        [--locked-file PATH]    creates visible (or hidden) windows of the given classes and/or
//                                registers
//                                Ctrl+Alt+O and/or holds a mutex that no other process may
//                                open (as one of another user or an elevated process would be)
//                                and/or holds a file open that no one else may open or replace;
//                                prints "ready" (or "hotkey-taken" when the key could not be
//                                registered, "mutex-failed" when the mutex could not be
//                                created, "file-failed" when the file could not be opened),
//                                then "activated CLASS" whenever one
//                                of the windows becomes the foreground window and "hotkey" for
//                                every press it receives; ends when standard input closes
//   dismiss-message-box CAPTION SECONDS [ok|cancel]
//                                waits for a message box with that caption, prints
//                                "text <its message>" and "icon" when it shows an icon, then
//                                presses its OK button (or Cancel); prints "none" when none
//                                appeared
//   processes IMAGE              one line "PID PATH" for every process named IMAGE, PATH the
//                                full path of its executable
//   shortcut LNK                 reads a shell link: "target PATH", "description TEXT",
//                                "icon PATH INDEX" and "arguments TEXT" (when it has any)
//   clear-autostart              deletes the HKCU Run value "Quvela" if present
//   icon-group EXE ID            lists the entries of icon group ID in EXE's resources, one
//                                line "SIZE BITS decoded|broken" each, decoding every entry
//                                the way the shell does
//   keys KEY...                  presses and releases each key through SendInput, as a user
//                                would: down, up, left, right, return, escape
//   menus                        lists every open popup menu: "menu LEFT TOP RIGHT BOTTOM" (its
//                                screen rectangle) and, where the system lets another process
//                                read them (not Wine), one line per item, "ID LABEL" with " [x]"
//                                when checked; "none" when no menu is open
//   autostart                    "registered" when the HKCU Run value "Quvela" exists, else
//                                "absent"
//   balloons                     every visible balloon or tooltip window, one line
//                                "balloon LEFT TOP RIGHT BOTTOM" each
//   tray-icon CLASS              the notification-area icon (uID 1) of the window of that class:
//                                "delete" removes it from the shell, prints "deleted" or "failed"
//   broadcast-taskbar-created    sends the shell's "TaskbarCreated" broadcast to every top-level
//                                window, as a restarting shell does; prints "broadcast"
#include <windows.h>

#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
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
    const wchar_t* lockedFileName = nullptr;
    std::vector<HWND> windows;
    for (int i = 0; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--hotkey") == 0) {
            holdHotkey = true;
        } else if (std::wcscmp(argv[i], L"--locked-mutex") == 0 && i + 1 < argc) {
            lockedMutexName = argv[++i];
        } else if (std::wcscmp(argv[i], L"--locked-file") == 0 && i + 1 < argc) {
            lockedFileName = argv[++i];
        } else if ((std::wcscmp(argv[i], L"--window") == 0 ||
                    std::wcscmp(argv[i], L"--hidden-window") == 0) &&
                   i + 1 < argc) {
            const DWORD visibility = std::wcscmp(argv[i], L"--window") == 0 ? WS_VISIBLE : 0;
            const wchar_t* className = argv[++i];
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = HoldWindowProc;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = className;
            RegisterClassW(&windowClass);
            windows.push_back(CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW | visibility, 40,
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
    // No sharing at all: no one else may read, write, rename or replace the file meanwhile.
    const HANDLE lockedFile = lockedFileName == nullptr
                                  ? INVALID_HANDLE_VALUE
                                  : CreateFileW(lockedFileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (holdHotkey && !RegisterHotKey(nullptr, HoldHotkeyId, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'O')) {
        PrintLine(L"hotkey-taken");
    } else if (lockedMutexName != nullptr && lockedMutex == nullptr) {
        PrintLine(L"mutex-failed");
    } else if (lockedFileName != nullptr && lockedFile == INVALID_HANDLE_VALUE) {
        PrintLine(L"file-failed");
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
    if (lockedFile != INVALID_HANDLE_VALUE) {
        CloseHandle(lockedFile);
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

int DismissMessageBox(const wchar_t* caption, double seconds, int button) {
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
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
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

int ListProcesses(const wchar_t* image) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 1;
    }
    PROCESSENTRY32W process = {};
    process.dwSize = sizeof(process);
    for (BOOL more = Process32FirstW(snapshot, &process); more; more = Process32NextW(snapshot, &process)) {
        if (_wcsicmp(process.szExeFile, image) != 0) {
            continue;
        }
        const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.th32ProcessID);
        wchar_t path[MAX_PATH * 4] = {};
        DWORD length = MAX_PATH * 4;
        if (handle != nullptr && QueryFullProcessImageNameW(handle, 0, path, &length)) {
            PrintLine(std::to_wstring(process.th32ProcessID) + L" " + path);
        }
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    CloseHandle(snapshot);
    return 0;
}

int ReadShortcut(const wchar_t* path) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return 1;
    }
    IPersistFile* file = nullptr;
    int result = 1;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(path, STGM_READ))) {
        wchar_t text[MAX_PATH * 4] = {};
        if (SUCCEEDED(link->GetPath(text, MAX_PATH * 4, nullptr, SLGP_RAWPATH))) {
            PrintLine(std::wstring(L"target ") + text);
        }
        text[0] = L'\0';
        if (SUCCEEDED(link->GetDescription(text, MAX_PATH * 4)) && text[0] != L'\0') {
            PrintLine(std::wstring(L"description ") + text);
        }
        int index = 0;
        text[0] = L'\0';
        if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 4, &index)) && text[0] != L'\0') {
            PrintLine(std::wstring(L"icon ") + text + L" " + std::to_wstring(index));
        }
        text[0] = L'\0';
        if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 4)) && text[0] != L'\0') {
            PrintLine(std::wstring(L"arguments ") + text);
        }
        result = 0;
    }
    if (file != nullptr) {
        file->Release();
    }
    link->Release();
    return result;
}

int PressKeys(int count, wchar_t** names) {
    const std::pair<const wchar_t*, WORD> known[] = {{L"down", VK_DOWN},     {L"up", VK_UP},
                                                     {L"left", VK_LEFT},     {L"right", VK_RIGHT},
                                                     {L"return", VK_RETURN}, {L"escape", VK_ESCAPE}};
    for (int i = 0; i < count; ++i) {
        WORD key = 0;
        for (const auto& [name, code] : known) {
            if (std::wcscmp(names[i], name) == 0) {
                key = code;
            }
        }
        if (key == 0) {
            return 2;
        }
        INPUT inputs[2] = {};
        inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
        inputs[0].ki.wVk = inputs[1].ki.wVk = key;
        inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, inputs, sizeof(INPUT));
        Sleep(60); // one key at a time, as a hand types
    }
    return 0;
}

#ifndef MN_GETHMENU
#define MN_GETHMENU 0x01E1
#endif

void ListMenu(HMENU menu, const std::wstring& indent) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        wchar_t label[128] = {};
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = label;
        info.cch = 128;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
            PrintLine(indent + L"?");
            continue;
        }
        if ((info.fType & MFT_SEPARATOR) != 0) {
            PrintLine(indent + L"-");
        } else if (info.hSubMenu != nullptr) {
            PrintLine(indent + L"> " + label);
            ListMenu(info.hSubMenu, indent + L"  ");
        } else {
            PrintLine(indent + std::to_wstring(info.wID) + L" " + label +
                      ((info.fState & MFS_CHECKED) != 0 ? L" [x]" : L""));
        }
    }
}

BOOL CALLBACK ListOpenMenu(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wcscmp(className, L"#32768") != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
    if (menu == nullptr) {
        return TRUE;
    }
    RECT rect = {};
    GetWindowRect(window, &rect);
    PrintLine(L"menu " + std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
              std::to_wstring(rect.right) + L" " + std::to_wstring(rect.bottom));
    // Wine keeps a menu's items in the process that made it; elsewhere they can be listed.
    ListMenu(menu, L"  ");
    ++*reinterpret_cast<int*>(found);
    return TRUE;
}

int ListMenus() {
    int found = 0;
    EnumWindows(ListOpenMenu, reinterpret_cast<LPARAM>(&found));
    if (found == 0) {
        PrintLine(L"none");
    }
    return 0;
}

int ReportAutostart() {
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Quvela",
                     RRF_RT_ANY, nullptr, nullptr, nullptr);
    PrintLine(status == ERROR_SUCCESS ? L"registered" : L"absent");
    return 0;
}

BOOL CALLBACK ListBalloon(HWND window, LPARAM) {
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (_wcsicmp(className, L"tooltips_class32") == 0 && IsWindowVisible(window)) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        PrintLine(L"balloon " + std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
                  std::to_wstring(rect.right) + L" " + std::to_wstring(rect.bottom));
    }
    return TRUE;
}

int ListBalloons() {
    EnumWindows(ListBalloon, 0);
    return 0;
}

int DeleteTrayIcon(const wchar_t* className) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = FindWindowW(className, nullptr);
    data.uID = 1;
    PrintLine(data.hWnd != nullptr && Shell_NotifyIconW(NIM_DELETE, &data) ? L"deleted" : L"failed");
    return 0;
}

int BroadcastTaskbarCreated() {
    const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    PrintLine(L"broadcast");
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
        if (command == L"dismiss-message-box" && (argc == 4 || argc == 5)) {
            const bool cancel = argc == 5 && std::wcscmp(argv[4], L"cancel") == 0;
            return DismissMessageBox(argv[2], _wtof(argv[3]), cancel ? IDCANCEL : IDOK);
        }
        if (command == L"processes" && argc == 3) {
            return ListProcesses(argv[2]);
        }
        if (command == L"shortcut" && argc == 3) {
            return ReadShortcut(argv[2]);
        }
        if (command == L"icon-group" && argc == 4) {
            return ListIconGroup(argv[2], _wtoi(argv[3]));
        }
        if (command == L"clear-autostart") {
            return ClearAutostart();
        }
        if (command == L"keys") {
            return PressKeys(argc - 2, argv + 2);
        }
        if (command == L"menus") {
            return ListMenus();
        }
        if (command == L"tray-icon" && argc == 4 && std::wcscmp(argv[3], L"delete") == 0) {
            return DeleteTrayIcon(argv[2]);
        }
        if (command == L"autostart") {
            return ReportAutostart();
        }
        if (command == L"balloons") {
            return ListBalloons();
        }
        if (command == L"broadcast-taskbar-created") {
            return BroadcastTaskbarCreated();
        }
    }
    std::fputs("usage: see the comment at the top of QuvelaProbe_win.cpp\n", stderr);
    return 2;
}

#include "ui/settings/SettingsSystem_win.h"

#include "common/ProcessImage_win.h"
#include "ui/settings/RunningApps.h"

#include <windows.h>

#include <psapi.h>

namespace Quve {
namespace {

constexpr uint64_t HundredNanosecondsPerMs = 10000;

uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

BOOL CALLBACK CollectApplication(HWND window, LPARAM context) {
    auto* names = reinterpret_cast<std::vector<std::wstring>*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    const TopLevelWindowFacts facts{IsWindowVisible(window) != FALSE, GetWindow(window, GW_OWNER) != nullptr,
                                    GetWindowTextLengthW(window),
                                    (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0,
                                    static_cast<uint32_t>(processId)};
    if (ListsAsApplication(facts, GetCurrentProcessId())) {
        std::wstring name = ProcessImageName(processId);
        if (!name.empty()) {
            names->push_back(std::move(name));
        }
    }
    return TRUE;
}

} // namespace

std::vector<std::wstring> ListRunningAppImages() {
    std::vector<std::wstring> names;
    EnumWindows(CollectApplication, reinterpret_cast<LPARAM>(&names));
    return names;
}

ProcessSample SampleOwnProcess() {
    ProcessSample sample;
    FILETIME creation = {}, exit = {}, kernel = {}, user = {};
    if (GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        sample.cpuTime = FileTimeValue(kernel) + FileTimeValue(user);
    }
    sample.now = GetTickCount64() * HundredNanosecondsPerMs;
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    sample.processorCount = system.dwNumberOfProcessors;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory))) {
        sample.hasWorkingSet = true;
        sample.workingSetBytes = memory.WorkingSetSize;
    }
    return sample;
}

} // namespace Quve

#include "install/InstallPaths_win.h"
#include "install/InstallPaths.h"

#include <knownfolders.h>

namespace Quve {
namespace {

std::wstring EnvironmentVariable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size) {
        return {};
    }
    value.resize(length);
    return value;
}

} // namespace

std::wstring KnownFolderPath(REFKNOWNFOLDERID folder) {
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &raw);
    std::wstring path;
    if (SUCCEEDED(result) && raw != nullptr) {
        path = raw;
    }
    CoTaskMemFree(raw); // owed even when the call failed
    return path;
}

std::wstring InstallDir() {
    // Windows 7 and later have the per-user program folder; some environments (Wine among
    // them) do not, so the local application-data folder is the fallback.
    return ChooseInstallDir(KnownFolderPath(FOLDERID_UserProgramFiles),
                            KnownFolderPath(FOLDERID_LocalAppData), EnvironmentVariable(L"LOCALAPPDATA"));
}

std::wstring InstalledExePath() {
    return ExePathIn(InstallDir());
}

} // namespace Quve

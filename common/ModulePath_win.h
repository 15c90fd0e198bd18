#pragma once

#include <windows.h>

#include <string>

namespace Quve {

// The running executable's full path, however long it is; empty when Windows cannot say.
inline std::wstring RunningModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace Quve

#pragma once

#include <windows.h>

namespace Quve {

// A DLL of the system, loaded at run time from the system folder only, so a file of the same
// name beside the program or in the current folder is never picked up. Freed with the object;
// objects created by the library must be released first.
class SystemLibrary {
public:
    SystemLibrary() = default;
    explicit SystemLibrary(const wchar_t* name) { Load(name); }
    ~SystemLibrary() { Free(); }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    bool Load(const wchar_t* name) {
        Free();
        module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return module != nullptr;
    }

    // The exported function, or null when the library or the export is missing.
    template <typename Function>
    Function Find(const char* exportName) const {
        if (module == nullptr) {
            return nullptr;
        }
        // Through a generic function pointer: the direct cast between unrelated function
        // types is what compilers warn about.
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, exportName)));
    }

private:
    void Free() {
        if (module != nullptr) {
            FreeLibrary(module);
            module = nullptr;
        }
    }

    HMODULE module = nullptr;
};

} // namespace Quve

#pragma once

#include <windows.h>

// Scoped owners of kernel handles and registry keys: each closes what it holds when it goes.
namespace Quve {

// A kernel handle (file, process, thread, snapshot). Windows marks "no handle" with null for
// most kinds and with INVALID_HANDLE_VALUE for files and snapshots; both count as none here.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Close(); }

    bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    // False when closing failed (for a file written through this handle: the data may be lost).
    bool Close() {
        const HANDLE handle = handle_;
        handle_ = nullptr;
        return handle == nullptr || handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != FALSE;
    }

private:
    HANDLE handle_ = nullptr;
};

// An open registry key; Status() tells why it is not open.
class RegistryKey {
public:
    enum class Disposition { OpenExisting, CreateIfMissing };

    RegistryKey(HKEY parent, const wchar_t* subkey, REGSAM access,
                Disposition how = Disposition::OpenExisting) {
        status_ = how == Disposition::OpenExisting
                      ? RegOpenKeyExW(parent, subkey, 0, access, &key_)
                      : RegCreateKeyExW(parent, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                        &key_, nullptr);
        if (status_ != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }

    bool IsOpen() const { return key_ != nullptr; }
    HKEY Get() const { return key_; }
    LSTATUS Status() const { return status_; }

private:
    HKEY key_ = nullptr;
    LSTATUS status_ = ERROR_SUCCESS;
};

} // namespace Quve

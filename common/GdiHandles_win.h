#pragma once

#include <windows.h>

#include <utility>

// Scoped owners of user-interface objects: icons, GDI objects and menus, each destroyed with
// the function the documentation of its creator names.
namespace Quve {

template <typename Handle, BOOL(WINAPI* Destroy)(Handle)>
class UniqueUserObject {
public:
    UniqueUserObject() = default;
    explicit UniqueUserObject(Handle handle) : handle_(handle) {}
    UniqueUserObject(UniqueUserObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueUserObject& operator=(UniqueUserObject&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.handle_, nullptr));
        }
        return *this;
    }
    UniqueUserObject(const UniqueUserObject&) = delete;
    UniqueUserObject& operator=(const UniqueUserObject&) = delete;
    ~UniqueUserObject() { Reset(); }

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset(Handle handle = nullptr) {
        if (handle_ != nullptr) {
            Destroy(handle_);
        }
        handle_ = handle;
    }
    // Hands the object to an owner that destroys it itself (a menu appended as a submenu).
    Handle Release() { return std::exchange(handle_, nullptr); }

private:
    Handle handle_ = nullptr;
};

// Icons made by CreateIconIndirect or loaded without LR_SHARED. Shared icons (LoadIconW of a
// stock icon) must never be destroyed, so they are not held in one.
using UniqueIcon = UniqueUserObject<HICON, DestroyIcon>;
using UniqueMenu = UniqueUserObject<HMENU, DestroyMenu>;

inline BOOL WINAPI DeleteBitmap(HBITMAP bitmap) {
    return DeleteObject(bitmap);
}
using UniqueBitmap = UniqueUserObject<HBITMAP, DeleteBitmap>;

} // namespace Quve

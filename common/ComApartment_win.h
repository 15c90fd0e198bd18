#pragma once

#include <objbase.h>
#include <windows.h>

namespace Quve {

// COM on the calling thread for the life of the object. Every COM object the thread creates
// must be released before this ends: CoUninitialize under live objects leaves them pointing
// into a torn-down apartment.
class ComApartment {
public:
    explicit ComApartment(DWORD model) : result(CoInitializeEx(nullptr, model)) {}
    ~ComApartment() {
        if (SUCCEEDED(result)) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    HRESULT Result() const { return result; }

private:
    HRESULT result;
};

} // namespace Quve

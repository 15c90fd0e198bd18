#pragma once

#include "common/SystemLibrary_win.h"

#include <dxgi.h>

namespace Quve {

// dcomp.dll, loaded on first use and kept for the life of the process. Every surface built on
// DirectComposition is torn down and built again after each device loss; its objects must
// never outlive their library, and loading it again for every rebuild buys nothing.
// DCompositionCreateDevice, the one entry point used (DCompositionCreateDevice3 aborts under
// Wine although GetProcAddress finds it).
using DCompositionCreateDeviceFn = HRESULT(WINAPI*)(IDXGIDevice*, REFIID, void**);

inline const SystemLibrary& CompositionLibrary() {
    static const SystemLibrary library(L"dcomp.dll");
    return library;
}

} // namespace Quve

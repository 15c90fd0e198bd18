#pragma once

#include "common/PixelRect.h"

#include <windows.h>

// The portable rectangle and Win32's RECT share their edges; these are the only conversions.
namespace Quve {

inline PixelRect ToPixelRect(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}
inline RECT ToRect(const PixelRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace Quve

#pragma once

#include <cstdint>

// Integer pixel geometry in virtual-screen coordinates, edges as in a Win32 RECT, for the
// portable decisions about windows (where the panel opens, what the tray hands it).
namespace Quve {

struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PixelPoint&) const = default;
};

} // namespace Quve

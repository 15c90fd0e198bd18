#pragma once

#include <cstdint>
#include <string>

namespace Quve {

// One monitor as the system enumerates it. The process is per-monitor DPI aware, so the
// rectangle and the size are physical pixels of the virtual screen.
struct DisplayInfo {
    void* monitor = nullptr; // the system's HMONITOR; an identity only, nothing to release
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dpi = 96;
    float refreshHz = 60.0f;
    bool isPrimary = false;
    std::wstring deviceName;
};

} // namespace Quve

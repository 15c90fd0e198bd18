#pragma once

#include <cstdint>
#include <string>

namespace Quve {

// What the quick-controls panel shows and reports back: the application fills it from the
// settings after every outside change, and the panel sends its edited copy on every user
// change. The defaults are what the panel shows before the first push.
struct UIState {
    uint32_t mode = 1;        // the effective mode, an app profile's override included
    int32_t paletteIndex = 0; // 0..18
    float intensity = 0.65f;  // brightness 0..1
    float thickness = 28.0f;  // glow size in pixels
    bool paused = false;      // the user turned the light off
    std::wstring displayLabel = L"Primary display";

    bool operator==(const UIState&) const = default;
};

} // namespace Quve

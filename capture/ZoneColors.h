#pragma once

#include <cstdint>

#include "common/VectorTypes.h"

namespace Quve {

inline constexpr int ZoneCount = 52; // 16 top, 10 right, 16 bottom, 10 left

// One display's zone colours in OKLab (x = L, y = a, z = b), clockwise from the top-left
// corner. A value-initialised record is the "nothing sampled this frame" record the main loop
// hands the engine outside the screen modes.
struct ZoneColors {
    Float3 zones[ZoneCount] = {};
    float meanLightness = 0.0f;
    bool letterboxActive = false;
    float letterboxTop = 0.0f;    // rows of the sampled frame
    float letterboxBottom = 0.0f; // rows of the sampled frame
    bool valid = false;
    // The sampled frame's size in pixels, which places the zones along the perimeter; 0 when
    // nothing was sampled.
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
};

} // namespace Quve

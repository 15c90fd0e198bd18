#include "overlay/BandGeometry.h"

#include <algorithm>
#include <limits>

namespace Quve {

BandLayout ComputeBands(uint32_t width, uint32_t height, uint32_t bandSize) {
    // Rectangles are i32; a display cannot be larger than the virtual screen, which is too.
    constexpr uint32_t Limit = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    const auto w = static_cast<int32_t>(std::min(width, Limit));
    const auto h = static_cast<int32_t>(std::min(height, Limit));
    const auto b = static_cast<int32_t>(std::min({std::min(bandSize, Limit), width / 2, height / 2}));

    BandLayout bands;
    bands[static_cast<std::size_t>(BandSide::Top)] = {0, 0, w, b};
    bands[static_cast<std::size_t>(BandSide::Bottom)] = {0, h - b, w, h};
    bands[static_cast<std::size_t>(BandSide::Left)] = {0, b, b, h - b};
    bands[static_cast<std::size_t>(BandSide::Right)] = {w - b, b, w, h - b};
    return bands;
}

} // namespace Quve

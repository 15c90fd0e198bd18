#include "capture/FastOklab.h"

#include <cmath>

namespace Quve {
namespace {

std::array<float, 256> BuildSrgbDecodeTable() {
    std::array<float, 256> table{};
    for (int code = 0; code < 256; ++code) {
        // Double precision so that the single rounding to f32 gives the nearest value.
        const double v = code / 255.0;
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        table[static_cast<size_t>(code)] = static_cast<float>(linear);
    }
    return table;
}

} // namespace

const std::array<float, 256>& SrgbDecodeTable() {
    static const std::array<float, 256> table = BuildSrgbDecodeTable();
    return table;
}

} // namespace Quve

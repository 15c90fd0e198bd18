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

SrgbLmsTable BuildSrgbLmsTable() {
    const std::array<float, 256>& decode = SrgbDecodeTable();
    SrgbLmsTable table{};
    float(*const channels[3])[4] = {table.red, table.green, table.blue};
    for (size_t channel = 0; channel < 3; ++channel) {
        for (size_t code = 0; code < 256; ++code) {
            for (size_t row = 0; row < 3; ++row) {
                channels[channel][code][row] = decode[code] * LinearSrgbToLms[row][channel];
            }
        }
    }
    return table;
}

} // namespace

const std::array<float, 256>& SrgbDecodeTable() {
    static const std::array<float, 256> table = BuildSrgbDecodeTable();
    return table;
}

const SrgbLmsTable& SrgbToLmsTable() {
    static const SrgbLmsTable table = BuildSrgbLmsTable();
    return table;
}

} // namespace Quve

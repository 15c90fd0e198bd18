/*
 * Samples the built-in palettes as closed colour loops in OKLab. PaletteColorAt reduces the
 * position to one period, then either walks a hue circle of fixed lightness and chroma for the
 * spectrum row or blends two neighbouring stops from a table built on first use.
 */
#include "engine/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/ColorSpace.h"

namespace Quve {

namespace {

using PaletteOklab = std::array<std::array<Float3, 3>, PaletteCount>;

// The palette stops in OKLab, converted once: the per-frame sampling only interpolates.
const PaletteOklab& PaletteStops() {
    static const PaletteOklab stops = [] {
        PaletteOklab table{};
        for (int row = 0; row < PaletteCount; ++row) {
            for (int slot = 0; slot < 3; ++slot) {
                table[row][slot] = SrgbToOklab(Palettes[row].colors[slot]);
            }
        }
        return table;
    }();
    return stops;
}

} // namespace

Float3 PaletteColorAt(int paletteIndex, float t) {
    const int row = std::clamp(paletteIndex, 0, PaletteCount - 1);
    if (!std::isfinite(t)) {
        t = 0.0f; // keeps the integer conversion below defined
    }
    const float f = t - std::floor(t);
    const Palette& palette = Palettes[row];
    if (palette.isSpectrum != 0) {
        const float angle = TwoPi * f;
        return {0.72f, 0.26f * std::cos(angle), 0.26f * std::sin(angle)};
    }
    const int n = static_cast<int>(palette.count);
    const float x = static_cast<float>(n) * f;
    // If rounding makes f exactly 1, the cap keeps the last segment with u = 1, which yields
    // colour 0 as at t = 0. With two colours, t = 0.75 gives x = 1.5: halfway from colour 1 back
    // to colour 0.
    const int i = std::min(n - 1, static_cast<int>(x));
    const float u = x - static_cast<float>(i);
    const float w = u * u * (3.0f - 2.0f * u);
    const Float3 c0 = PaletteStops()[row][i % n];
    const Float3 c1 = PaletteStops()[row][(i + 1) % n];
    return {c0.x + (c1.x - c0.x) * w, c0.y + (c1.y - c0.y) * w, c0.z + (c1.z - c0.z) * w};
}

} // namespace Quve

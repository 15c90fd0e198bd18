#pragma once

#include "engine/Palette.h"
#include "ui/canvas/Canvas.h"

#include <cstddef>

namespace Quve {

// The gradient that draws one round swatch per palette row: the row's colours evenly spread
// from the swatch's top-left to its bottom-right. The spectrum row has no colour list, so it
// shows seven fixed hues around the colour wheel instead.
inline constexpr size_t SpectrumSwatchStopCount = 7;
inline constexpr uint32_t SpectrumSwatchColors[SpectrumSwatchStopCount] = {
    0xFF3B3B, 0xFFB13B, 0xE8FF3B, 0x3BFF8A, 0x3BC6FF, 0x8A3BFF, 0xFF3BC6,
};

struct PaletteSwatchStops {
    GradientStop stops[SpectrumSwatchStopCount];
    size_t count = 0;
};

// The stop list of one palette row; an index outside the table is clamped into it.
const PaletteSwatchStops& PaletteSwatchStopsFor(int paletteIndex);

// The cache key under which a canvas keeps the stop collection of a palette row (never 0).
constexpr uint32_t PaletteSwatchCacheKey(int paletteIndex) {
    return 0x50A10000u + static_cast<uint32_t>(paletteIndex);
}

// The swatch gradient of a row running diagonally across `square`, at an opacity.
LinearGradient PaletteSwatchGradient(int paletteIndex, const RectF& square, float opacity);

} // namespace Quve

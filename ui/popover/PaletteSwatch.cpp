#include "ui/popover/PaletteSwatch.h"

#include <algorithm>
#include <array>

namespace Quve {
namespace {

PaletteSwatchStops BuildStops(const Palette& palette) {
    PaletteSwatchStops result;
    if (palette.isSpectrum != 0) {
        result.count = SpectrumSwatchStopCount;
        for (size_t i = 0; i < result.count; ++i) {
            result.stops[i] = {static_cast<float>(i) / static_cast<float>(result.count - 1),
                               ColorFromRgb(SpectrumSwatchColors[i])};
        }
        return result;
    }
    result.count = std::min<size_t>(palette.count, std::size(palette.colors));
    for (size_t i = 0; i < result.count; ++i) {
        const float position =
            result.count > 1 ? static_cast<float>(i) / static_cast<float>(result.count - 1) : 0.0f;
        result.stops[i] = {position, ColorFromRgb(palette.colors[i])};
    }
    return result;
}

const std::array<PaletteSwatchStops, PaletteCount>& AllStops() {
    static const std::array<PaletteSwatchStops, PaletteCount> table = [] {
        std::array<PaletteSwatchStops, PaletteCount> rows;
        for (int i = 0; i < PaletteCount; ++i) {
            rows[i] = BuildStops(Palettes[i]);
        }
        return rows;
    }();
    return table;
}

} // namespace

const PaletteSwatchStops& PaletteSwatchStopsFor(int paletteIndex) {
    return AllStops()[std::clamp(paletteIndex, 0, PaletteCount - 1)];
}

LinearGradient PaletteSwatchGradient(int paletteIndex, const RectF& square, float opacity) {
    const int row = std::clamp(paletteIndex, 0, PaletteCount - 1);
    const PaletteSwatchStops& stops = PaletteSwatchStopsFor(row);
    LinearGradient gradient;
    gradient.stops = stops.stops;
    gradient.stopCount = stops.count;
    gradient.start = {square.left, square.top};
    gradient.end = {square.right, square.bottom};
    gradient.opacity = opacity;
    gradient.cacheKey = PaletteSwatchCacheKey(row);
    return gradient;
}

} // namespace Quve

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/LightingEngine.h"
#include "engine/PerimeterShading.h"
#include "overlay/SoftwareBandPainter.h"

// Pieces shared by the software overlay's benchmark and its instruction-count driver.
namespace QuveBench {

using namespace Quve;

inline LightingSettings SceneSettings(int32_t motion) {
    LightingSettings settings;
    settings.mode = Mode::Scene;
    settings.motion = motion;
    return settings;
}

struct BandBuffers {
    explicit BandBuffers(const BandLayout& layout) {
        for (std::size_t b = 0; b < BandCount; ++b) {
            pixels[b].assign(static_cast<std::size_t>(std::max(layout[b].Width(), 0)) *
                                 std::max(layout[b].Height(), 0) * 4,
                             0);
            targets[b] = {pixels[b].empty() ? nullptr : pixels[b].data(),
                          static_cast<std::size_t>(layout[b].Width()) * 4};
        }
    }
    std::array<std::vector<uint8_t>, BandCount> pixels;
    std::array<BandPixels, BandCount> targets;
};

// The samples of each band, shaded on first use and replayed after that, so that the painter's
// own work (interpolation, dither, clearing) is timed apart from the shading. One thread only.
struct ReplayedBand {
    Float2 origin;
    std::vector<uint8_t> samples; // rows `pitch` bytes apart, as the painter lays them out
    int shadedRows = 0;
};
inline std::array<ReplayedBand, BandCount> replayedBands;

inline void ReplaySamples(const LightingParams& params, std::span<const Float4, ControlPointCount> points,
                          int step, int columns, int rowBegin, int rowEnd, uint8_t* destination,
                          std::size_t pitch) {
    std::size_t b = 0;
    while (replayedBands[b].origin.x != params.u_Origin.x || replayedBands[b].origin.y != params.u_Origin.y) {
        ++b;
    }
    ReplayedBand& band = replayedBands[b];
    if (rowEnd > band.shadedRows) {
        band.samples.resize(static_cast<std::size_t>(rowEnd) * pitch);
        RenderPerimeterSamples(params, points, step, columns, rowBegin, rowEnd, band.samples.data(), pitch);
        band.shadedRows = rowEnd;
    }
    const std::size_t offset = static_cast<std::size_t>(rowBegin) * pitch;
    std::memcpy(destination + offset, band.samples.data() + offset,
                static_cast<std::size_t>(rowEnd - rowBegin) * pitch);
}

// Starts the replay of a layout's bands afresh.
inline void ResetReplay(const BandLayout& layout) {
    for (std::size_t b = 0; b < BandCount; ++b) {
        replayedBands[b] = {{static_cast<float>(layout[b].left), static_cast<float>(layout[b].top)}, {}, 0};
    }
}

} // namespace QuveBench

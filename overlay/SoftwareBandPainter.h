#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/VectorTypes.h"
#include "engine/LightingParams.h"
#include "overlay/BandGeometry.h"
#include "overlay/RowWorkerPool.h"

namespace Quve {

// Shades the samples of one band: sample (c, r), for c in [0, columns) and r in
// [rowBegin, rowEnd), is the band pixel whose centre lies at (c * step + 0.5, r * step + 0.5);
// params.u_Origin places the band on the screen. Writes premultiplied B, G, R, A bytes, rows
// `pitch` bytes apart from `destination` (row 0). Must be safe to call from several threads
// on disjoint rows.
using BandSampler = void (*)(const LightingParams& params, std::span<const Float4, ControlPointCount> points,
                             int step, int columns, int rowBegin, int rowEnd, uint8_t* destination,
                             std::size_t pitch);

// A band's full-size pixels: premultiplied B, G, R, A, top row first (not owned).
struct BandPixels {
    uint8_t* pixels = nullptr;
    std::size_t pitch = 0;
};

// Draws the edge bands on the CPU for the software overlay. The light is a soft glow whose
// finest detail spans several pixels, so it is shaded on a coarser grid (one sample every
// `step` pixels in both directions, exactly on pixel centres) and spread to every pixel by
// bilinear interpolation, with a fine dither that keeps the 8-bit gradient free of bands.
// Rows are shared between the calling thread and a few persistent helpers.
class SoftwareBandPainter {
public:
    // Finest and coarsest sample spacing in pixels.
    static constexpr int MinStep = 2;
    static constexpr int MaxStep = 4;

    // The sample spacing for a light of this reach: the thinner the light, the finer the grid,
    // so the narrow core of a thin light keeps its shape.
    static int StepForThickness(float thickness);

    // Sizes the sample images for the bands and starts the helpers. False when a helper
    // thread could not be started (the painter still works with the threads it has).
    bool Initialize(const BandLayout& bands, BandSampler sampler, unsigned helperThreads);

    // Draws every non-empty band into its target; params carries the screen's parameters with
    // u_Origin (0, 0), each band gets its own origin. Allocates nothing. A target handed over
    // again at the same address and pitch must still hold what the last Paint drew into it
    // (nothing else writes there): stretches that stayed transparent are not cleared again.
    // Initialize forgets every target.
    void Paint(const LightingParams& params, std::span<const Float4, ControlPointCount> points,
               const std::array<BandPixels, BandCount>& targets);

    std::size_t ThreadCount() const { return workers.ThreadCount(); }

private:
    struct SampleImage {
        BandRect rect;
        std::vector<uint32_t> samples; // room for the finest grid; rows are `stride` samples apart
        std::size_t stride = 0;
        // Per row of cells, which stretches of it the last Paint left transparent, and where
        // that was drawn, on which grid.
        std::vector<uint8_t> transparent;
        const uint8_t* paintedPixels = nullptr;
        std::size_t paintedPitch = 0;
        int paintedStep = 0;
    };
    struct FrameJob;

    static void ShadeTask(void* job, std::size_t index);
    static void SpreadTask(void* job, std::size_t index);

    BandLayout layout{};
    BandSampler sampler = nullptr;
    std::array<SampleImage, BandCount> images;
    RowWorkerPool workers;
};

} // namespace Quve

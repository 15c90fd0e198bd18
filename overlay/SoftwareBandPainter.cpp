#include "overlay/SoftwareBandPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Simd4.h"

namespace Quve {
namespace {

constexpr int ShadeChunkRows = 4;   // sample rows per task
constexpr int SpreadChunkRows = 16; // pixel rows per task
constexpr int DitherTileSize = 64;  // a power of two
// Light fainter than 3/255 of opacity is left out (in 16-bit fixed point, before the dither).
// It cannot be seen, and without it the transparent part of a layered window is exactly
// transparent instead of sprinkled with dithered single steps of alpha, which window managers
// that cut layered windows into shapes (Wine's) turn into regions of enormous complexity.
constexpr uint32_t FaintestAlpha = 3u << 16;

int SampleColumns(const BandRect& band, int step) {
    return (band.Width() - 1) / step + 2;
}
int SampleRows(const BandRect& band, int step) {
    return (band.Height() - 1) / step + 2;
}

int ChunkCount(int rows, int chunkRows) {
    return (rows + chunkRows - 1) / chunkRows;
}

// A 64 x 64 tile of interleaved gradient noise as 16-bit offsets below one 8-bit step: added
// before the interpolated value is cut to 8 bits it rounds up exactly as often as the value's
// fraction says, so the mean level is kept and no contour lines appear.
struct DitherTile {
    float level[DitherTileSize][DitherTileSize]; // whole numbers 0 .. 65535

    DitherTile() {
        for (int y = 0; y < DitherTileSize; ++y) {
            for (int x = 0; x < DitherTileSize; ++x) {
                const double inner = 0.06711056 * (x + 0.5) + 0.00583715 * (y + 0.5);
                double noise = 52.9829189 * (inner - std::floor(inner));
                noise -= std::floor(noise);
                level[y][x] = static_cast<float>(std::floor(std::min(noise * 65536.0, 65535.0)));
            }
        }
    }
};

const DitherTile& Dither() {
    static const DitherTile tile;
    return tile;
}

// The spread works on the four channels of a pixel as four float lanes holding whole numbers:
// a channel (at most 255) times a vertical weight times a horizontal one (each 0..256, the two
// of a direction summing to 256) is at most 255 * 2^16, and with the dither's offset below 2^16
// added it is still below 2^24, where every whole number is a float. So each step is exact, and
// the result is the same integer fixed-point arithmetic, four channels at a time; the top 8 of
// its 24 bits are the 8-bit channel.
constexpr float FixedToByte = 1.0f / 65536.0f;

void Clear(uint8_t* row, int begin, int end) {
    if (end > begin) {
        std::memset(row + static_cast<std::size_t>(begin) * 4, 0, static_cast<std::size_t>(end - begin) * 4);
    }
}

} // namespace

struct SoftwareBandPainter::FrameJob {
    SoftwareBandPainter* painter;
    std::array<LightingParams, BandCount> bandParams;
    std::span<const Float4, ControlPointCount> points;
    std::array<BandPixels, BandCount> targets;
    int step;
    std::array<uint32_t, MaxStep> weights;              // weight of the next sample, 0..256, per offset
    std::array<std::size_t, BandCount + 1> shadeStart;  // first task of each band
    std::array<std::size_t, BandCount + 1> spreadStart; // first task of each band
};

int SoftwareBandPainter::StepForThickness(float thickness) {
    if (thickness < 48.0f) {
        return 2;
    }
    if (thickness < 96.0f) {
        return 3;
    }
    return MaxStep;
}

bool SoftwareBandPainter::Initialize(const BandLayout& bands, BandSampler bandSampler,
                                     unsigned helperThreads) {
    layout = bands;
    sampler = bandSampler;
    for (std::size_t b = 0; b < BandCount; ++b) {
        SampleImage& image = images[b];
        image.rect = bands[b];
        image.samples.clear();
        image.stride = 0;
        if (!bands[b].IsEmpty()) {
            image.stride = static_cast<std::size_t>(SampleColumns(bands[b], MinStep));
            image.samples.assign(image.stride * static_cast<std::size_t>(SampleRows(bands[b], MinStep)), 0);
        }
    }
    Dither();
    return workers.Start(helperThreads);
}

void SoftwareBandPainter::Paint(const LightingParams& params,
                                std::span<const Float4, ControlPointCount> points,
                                const std::array<BandPixels, BandCount>& targets) {
    FrameJob job{this, {}, points, targets, StepForThickness(params.u_Thickness), {}, {}, {}};
    for (int offset = 0; offset < job.step; ++offset) {
        job.weights[offset] = static_cast<uint32_t>((offset * 256 + job.step / 2) / job.step);
    }
    job.shadeStart[0] = 0;
    job.spreadStart[0] = 0;
    for (std::size_t b = 0; b < BandCount; ++b) {
        const BandRect& band = layout[b];
        job.bandParams[b] = params;
        job.bandParams[b].u_Origin = {static_cast<float>(band.left), static_cast<float>(band.top)};
        const bool drawn = !band.IsEmpty() && targets[b].pixels != nullptr;
        job.shadeStart[b + 1] =
            job.shadeStart[b] +
            (drawn ? static_cast<std::size_t>(ChunkCount(SampleRows(band, job.step), ShadeChunkRows)) : 0);
        job.spreadStart[b + 1] =
            job.spreadStart[b] +
            (drawn ? static_cast<std::size_t>(ChunkCount(band.Height(), SpreadChunkRows)) : 0);
    }
    workers.Run(job.shadeStart[BandCount], &SoftwareBandPainter::ShadeTask, &job);
    workers.Run(job.spreadStart[BandCount], &SoftwareBandPainter::SpreadTask, &job);
}

void SoftwareBandPainter::ShadeTask(void* context, std::size_t index) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    std::size_t b = 0;
    while (index >= job.shadeStart[b + 1]) {
        ++b;
    }
    SampleImage& image = job.painter->images[b];
    const int rows = SampleRows(image.rect, job.step);
    const int begin = static_cast<int>(index - job.shadeStart[b]) * ShadeChunkRows;
    const int end = std::min(begin + ShadeChunkRows, rows);
    job.painter->sampler(job.bandParams[b], job.points, job.step, SampleColumns(image.rect, job.step), begin,
                         end, reinterpret_cast<uint8_t*>(image.samples.data()),
                         image.stride * sizeof(uint32_t));
}

void SoftwareBandPainter::SpreadTask(void* context, std::size_t index) {
    const FrameJob& job = *static_cast<const FrameJob*>(context);
    std::size_t band = 0;
    while (index >= job.spreadStart[band + 1]) {
        ++band;
    }
    const SampleImage& image = job.painter->images[band];
    const BandPixels& target = job.targets[band];
    const int width = image.rect.Width();
    const int step = job.step;
    const int begin = static_cast<int>(index - job.spreadStart[band]) * SpreadChunkRows;
    const int end = std::min(begin + SpreadChunkRows, image.rect.Height());
    const DitherTile& dither = Dither();
    Simd4 leftWeights[MaxStep];
    Simd4 rightWeights[MaxStep];
    for (int offset = 0; offset < step; ++offset) {
        const auto right = static_cast<float>(job.weights[static_cast<std::size_t>(offset)]);
        leftWeights[offset] = Splat4(256.0f - right);
        rightWeights[offset] = Splat4(right);
    }
    // A pixel whose alpha before the dither lies below the faintest drawn is left transparent.
    const Simd4 faintest = Splat4(static_cast<float>(FaintestAlpha) - 0.5f);
    const Simd4 toByte = Splat4(FixedToByte);

    for (int y = begin; y < end; ++y) {
        const int sampleRow = y / step;
        const auto lowerWeight =
            static_cast<float>(job.weights[static_cast<std::size_t>(y - sampleRow * step)]);
        const Simd4 lowerShare = Splat4(lowerWeight);
        const Simd4 upperShare = Splat4(256.0f - lowerWeight);
        const uint32_t* upper = image.samples.data() + static_cast<std::size_t>(sampleRow) * image.stride;
        const uint32_t* lower = upper + image.stride;
        const float* ditherRow = dither.level[y & (DitherTileSize - 1)];
        uint8_t* out = target.pixels + static_cast<std::size_t>(y) * target.pitch;
        // The vertical blend of one sample column, remembered for the next cell, whose left
        // edge it is.
        const auto blendColumn = [&](int column) {
            return BytesToLanes4(upper[column]) * upperShare + BytesToLanes4(lower[column]) * lowerShare;
        };
        // One sample cell at a time: the vertical blend of its corners is shared by the cell's
        // pixels, and a run of cells without light is cleared in one go.
        int clearFrom = 0;
        int blended = -1; // the column whose blend `rightBlend` holds
        Simd4 rightBlend = Splat4(0.0f);
        uint32_t leftEdge = upper[0] | lower[0];
        for (int column = 0, cellLeft = 0; cellLeft < width; ++column, cellLeft += step) {
            const uint32_t rightEdge = upper[column + 1] | lower[column + 1];
            const bool dark = (leftEdge | rightEdge) == 0;
            leftEdge = rightEdge;
            if (dark) {
                continue; // beyond the light: exactly transparent, without dither
            }
            Clear(out, clearFrom, cellLeft);
            const int cellRight = std::min(cellLeft + step, width);
            clearFrom = cellRight;
            // The same weights for the colour and the alpha keep the colour within the alpha,
            // as premultiplied pixels must be.
            const Simd4 left = blended == column ? rightBlend : blendColumn(column);
            rightBlend = blendColumn(column + 1);
            blended = column + 1;
            for (int x = cellLeft; x < cellRight; ++x) {
                const int offset = x - cellLeft;
                const Simd4 fixed = left * leftWeights[offset] + rightBlend * rightWeights[offset];
                const Simd4 dithered = KeepWhereLess4(faintest, BroadcastLane3(fixed),
                                                      fixed + Splat4(ditherRow[x & (DitherTileSize - 1)]));
                const uint32_t pixel = LanesToBytes4(dithered * toByte);
                std::memcpy(out + static_cast<std::size_t>(x) * 4, &pixel, sizeof(pixel));
            }
        }
        Clear(out, clearFrom, width);
    }
}

} // namespace Quve

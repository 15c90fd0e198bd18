#include "overlay/SoftwareBandPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    uint16_t offset[DitherTileSize][DitherTileSize];

    DitherTile() {
        for (int y = 0; y < DitherTileSize; ++y) {
            for (int x = 0; x < DitherTileSize; ++x) {
                const double inner = 0.06711056 * (x + 0.5) + 0.00583715 * (y + 0.5);
                double noise = 52.9829189 * (inner - std::floor(inner));
                noise -= std::floor(noise);
                offset[y][x] = static_cast<uint16_t>(std::min(noise * 65536.0, 65535.0));
            }
        }
    }
};

const DitherTile& Dither() {
    static const DitherTile tile;
    return tile;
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

    for (int y = begin; y < end; ++y) {
        const int sampleRow = y / step;
        const uint32_t wy = job.weights[static_cast<std::size_t>(y - sampleRow * step)];
        const uint32_t* upper = image.samples.data() + static_cast<std::size_t>(sampleRow) * image.stride;
        const uint32_t* lower = upper + image.stride;
        const uint16_t* ditherRow = dither.offset[y & (DitherTileSize - 1)];
        uint8_t* out = target.pixels + static_cast<std::size_t>(y) * target.pitch;
        // One sample cell at a time: its four corners are loaded once, a cell without light
        // is cleared in one go, and the vertical blend is shared by the cell's pixels.
        for (int column = 0, cellLeft = 0; cellLeft < width; ++column, cellLeft += step) {
            const int cellRight = std::min(cellLeft + step, width);
            const uint32_t a = upper[column];
            const uint32_t b = upper[column + 1];
            const uint32_t c = lower[column];
            const uint32_t d = lower[column + 1];
            if ((a | b | c | d) == 0) {
                // Beyond the light: exactly transparent, without dither.
                std::memset(out + static_cast<std::size_t>(cellLeft) * 4, 0,
                            static_cast<std::size_t>(cellRight - cellLeft) * 4);
                continue;
            }
            // Each byte on its own, in 16-bit fixed point: the same weights for the colour and
            // the alpha keep the colour within the alpha, as premultiplied pixels must be.
            uint32_t left[4];
            uint32_t right[4];
            for (int channel = 0; channel < 4; ++channel) {
                const int shift = 8 * channel;
                left[channel] = ((a >> shift) & 0xFF) * (256 - wy) + ((c >> shift) & 0xFF) * wy;
                right[channel] = ((b >> shift) & 0xFF) * (256 - wy) + ((d >> shift) & 0xFF) * wy;
            }
            for (int x = cellLeft; x < cellRight; ++x) {
                const uint32_t wx = job.weights[static_cast<std::size_t>(x - cellLeft)];
                const uint32_t offset = ditherRow[x & (DitherTileSize - 1)];
                uint32_t pixel = 0;
                if (left[3] * (256 - wx) + right[3] * wx < FaintestAlpha) {
                    std::memcpy(out + static_cast<std::size_t>(x) * 4, &pixel, sizeof(pixel));
                    continue;
                }
                for (int channel = 0; channel < 4; ++channel) {
                    pixel |= ((left[channel] * (256 - wx) + right[channel] * wx + offset) >> 16)
                             << (8 * channel);
                }
                std::memcpy(out + static_cast<std::size_t>(x) * 4, &pixel, sizeof(pixel));
            }
        }
    }
}

} // namespace Quve

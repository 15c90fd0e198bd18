#include "overlay/SoftwareBandPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Simd4.h"

namespace Quve {
namespace {

constexpr int ShadeChunkRows = 4;        // sample rows per task
constexpr int SpreadChunkSampleRows = 4; // rows of cells per task, each `step` pixel rows high
constexpr int DitherTileSize = 64;       // a power of two
constexpr int ClearStretches = 8;        // parts of a row of cells whose transparency is remembered
// Light fainter than 3/255 of opacity is left out (in 16-bit fixed point, before the dither).
// It cannot be seen, and without it the transparent part of a layered window is exactly
// transparent instead of sprinkled with dithered single steps of alpha, which window managers
// that cut layered windows into shapes (Wine's) turn into regions of enormous complexity.
constexpr uint32_t FaintestAlpha = 3u << 16;
// The same bound on an 8-bit alpha: a cell whose four corners all lie below it is transparent
// (its pixels' alphas are blends of the corners'), one whose corners all reach it has no pixel
// to leave out.
constexpr uint32_t FaintestAlphaByte = FaintestAlpha >> 16;

int SampleColumns(const BandRect& band, int step) {
    return (band.Width() - 1) / step + 2;
}
int SampleRows(const BandRect& band, int step) {
    return (band.Height() - 1) / step + 2;
}

int ChunkCount(int rows, int chunkRows) {
    return (rows + chunkRows - 1) / chunkRows;
}

// The spread works on the four channels of a pixel as four float lanes holding whole numbers
// times 2^-16: a channel (at most 255) times a vertical weight times a horizontal one (each
// 0..256, the two of a direction summing to 256) is at most 255 * 2^16, and with the dither's
// offset below 2^16 added it is still below 2^24, where every whole number is a float, and
// scaling by a power of two loses nothing. So each step is exact, and the result is the same
// integer fixed-point arithmetic, four channels at a time, with the 8-bit channel as the
// integer part.
constexpr float FixedToByte = 1.0f / 65536.0f;

// A 64 x 64 tile of interleaved gradient noise as offsets below one 8-bit step, in every lane:
// added before the interpolated value is cut to 8 bits it rounds up exactly as often as the
// value's fraction says, so the mean level is kept and no contour lines appear.
struct DitherTile {
    Simd4 level[DitherTileSize][DitherTileSize]; // whole numbers 0 .. 65535, times 2^-16

    DitherTile() {
        for (int y = 0; y < DitherTileSize; ++y) {
            for (int x = 0; x < DitherTileSize; ++x) {
                const double inner = 0.06711056 * (x + 0.5) + 0.00583715 * (y + 0.5);
                double noise = 52.9829189 * (inner - std::floor(inner));
                noise -= std::floor(noise);
                level[y][x] =
                    Splat4(static_cast<float>(std::floor(std::min(noise * 65536.0, 65535.0))) * FixedToByte);
            }
        }
    }
};

const DitherTile& Dither() {
    static const DitherTile tile;
    return tile;
}

// One band's pixel rows [begin, end) spread from its samples (rows `stride` apart), cells of
// Step x Step pixels; weights[offset] is the share of the next sample `offset` pixels on.
struct SpreadRows {
    const uint32_t* samples;
    std::size_t stride;
    int width;
    int begin;
    int end;
    BandPixels target;
    const uint32_t* weights;
    // ClearStretches flags per row of cells: set where the row was left transparent, read from
    // the last frame where `remembered` (the target still holds it), written for this one.
    uint8_t* transparent;
    bool remembered;
};

template <int Step>
void Spread(const SpreadRows& job) {
    const DitherTile& dither = Dither();
    // A pixel is the blend of its cell's left and right edges, left / 256 + (right - left) *
    // weight / 2^16, the two edges being vertical blends of the cell's corners.
    Simd4 rightShares[Step];
    Simd4 lowerShares[Step];
    Simd4 upperShares[Step];
    for (int offset = 0; offset < Step; ++offset) {
        const auto weight = static_cast<float>(job.weights[offset]);
        rightShares[offset] = Splat4(weight * FixedToByte);
        lowerShares[offset] = Splat4(weight);
        upperShares[offset] = Splat4(256.0f - weight);
    }
    const Simd4 leftShare = Splat4(1.0f / 256.0f);
    // A pixel whose alpha before the dither lies below the faintest drawn is left transparent.
    const Simd4 faintest = Splat4((static_cast<float>(FaintestAlpha) - 0.5f) * FixedToByte);
    const int width = job.width;
    const int stretchWidth = std::max((width + ClearStretches - 1) / ClearStretches, 1);

    for (int cellTop = job.begin - job.begin % Step; cellTop < job.end; cellTop += Step) {
        const int rowBegin = std::max(cellTop, job.begin);
        const int rows = std::min(cellTop + Step, job.end) - rowBegin;
        const int firstOffset = rowBegin - cellTop;
        const uint32_t* upper = job.samples + static_cast<std::size_t>(cellTop / Step) * job.stride;
        const uint32_t* lower = upper + job.stride;
        uint8_t* out[Step];
        const Simd4* ditherRows[Step];
        Simd4 upperRowShares[Step];
        Simd4 lowerRowShares[Step];
        for (int row = 0; row < rows; ++row) {
            out[row] = job.target.pixels + static_cast<std::size_t>(rowBegin + row) * job.target.pitch;
            ditherRows[row] = dither.level[(rowBegin + row) & (DitherTileSize - 1)];
            upperRowShares[row] = upperShares[firstOffset + row];
            lowerRowShares[row] = lowerShares[firstOffset + row];
        }
        uint8_t* transparent = job.transparent + static_cast<std::size_t>(cellTop / Step) * ClearStretches;
        bool wasTransparent[ClearStretches];
        bool written[ClearStretches] = {};
        for (int stretch = 0; stretch < ClearStretches; ++stretch) {
            wasTransparent[stretch] = job.remembered && transparent[stretch] != 0;
        }
        const auto clear = [&](int from, int to) {
            while (from < to) {
                const int stretch = from / stretchWidth;
                const int stretchEnd = std::min(to, (stretch + 1) * stretchWidth);
                if (!wasTransparent[stretch]) {
                    for (int row = 0; row < rows; ++row) {
                        std::memset(out[row] + static_cast<std::size_t>(from) * 4, 0,
                                    static_cast<std::size_t>(stretchEnd - from) * 4);
                    }
                }
                from = stretchEnd;
            }
        };
        // The vertical blends of a cell's right edge, one per pixel row, are kept for the next
        // cell, whose left edge they are.
        Simd4 edges[Step];
        int blended = -1; // the column whose blends `edges` holds
        int clearFrom = 0;
        uint32_t leftUpperAlpha = upper[0] >> 24;
        uint32_t leftLowerAlpha = lower[0] >> 24;
        for (int column = 0, cellLeft = 0; cellLeft < width; ++column, cellLeft += Step) {
            const uint32_t rightUpperAlpha = upper[column + 1] >> 24;
            const uint32_t rightLowerAlpha = lower[column + 1] >> 24;
            const uint32_t most = std::max(std::max(leftUpperAlpha, leftLowerAlpha),
                                           std::max(rightUpperAlpha, rightLowerAlpha));
            const uint32_t least = std::min(std::min(leftUpperAlpha, leftLowerAlpha),
                                            std::min(rightUpperAlpha, rightLowerAlpha));
            leftUpperAlpha = rightUpperAlpha;
            leftLowerAlpha = rightLowerAlpha;
            if (most < FaintestAlphaByte) {
                continue; // beyond the light: exactly transparent, without dither
            }
            clear(clearFrom, cellLeft);
            const int cellWidth = std::min(Step, width - cellLeft);
            clearFrom = cellLeft + cellWidth;
            for (int stretch = cellLeft / stretchWidth; stretch <= (clearFrom - 1) / stretchWidth;
                 ++stretch) {
                written[stretch] = true;
            }
            // The same weights for the colour and the alpha keep the colour within the alpha,
            // as premultiplied pixels must be.
            const bool leftBlended = blended == column;
            const Simd4 upperLeft = BytesToLanes4(upper[column]);
            const Simd4 lowerLeft = BytesToLanes4(lower[column]);
            const Simd4 upperRight = BytesToLanes4(upper[column + 1]);
            const Simd4 lowerRight = BytesToLanes4(lower[column + 1]);
            blended = column + 1;
            const bool faintCorner = least < FaintestAlphaByte;
            for (int row = 0; row < rows; ++row) {
                const Simd4 left = leftBlended
                                       ? edges[row]
                                       : upperLeft * upperRowShares[row] + lowerLeft * lowerRowShares[row];
                const Simd4 right = upperRight * upperRowShares[row] + lowerRight * lowerRowShares[row];
                edges[row] = right;
                const Simd4 base = left * leftShare;
                const Simd4 rise = right - left;
                const Simd4* ditherRow = ditherRows[row];
                const auto finish = [&](Simd4 fixed, Simd4 ditherLevel) {
                    const Simd4 dithered = fixed + ditherLevel;
                    return faintCorner ? KeepWhereLess4(faintest, BroadcastLane3(fixed), dithered) : dithered;
                };
                const auto pixel = [&](int offset) {
                    return finish(base + rise * rightShares[offset],
                                  ditherRow[(cellLeft + offset) & (DitherTileSize - 1)]);
                };
                uint8_t* cellOut = out[row] + static_cast<std::size_t>(cellLeft) * 4;
                if constexpr (Step == 4) {
                    if (cellWidth == Step) {
                        // The weights of four are 0, 1, 2 and 3 times a quarter, and the cells start
                        // at multiples of four within the dither's tile.
                        const Simd4 quarter = rise * rightShares[1];
                        const Simd4* ditherCell = ditherRow + (cellLeft & (DitherTileSize - 1));
                        const Simd4 second = base + quarter;
                        const Simd4 third = second + quarter;
                        LanesToBytes16(cellOut, finish(base, ditherCell[0]), finish(second, ditherCell[1]),
                                       finish(third, ditherCell[2]), finish(third + quarter, ditherCell[3]));
                        continue;
                    }
                }
                for (int offset = 0; offset < cellWidth; ++offset) {
                    const uint32_t word = LanesToBytes4(pixel(offset));
                    std::memcpy(cellOut + static_cast<std::size_t>(offset) * 4, &word, sizeof(word));
                }
            }
        }
        clear(clearFrom, width);
        for (int stretch = 0; stretch < ClearStretches; ++stretch) {
            transparent[stretch] = written[stretch] ? 0 : 1;
        }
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
    std::array<bool, BandCount> remembered;             // the target still holds the last frame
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
        image.transparent.clear();
        image.paintedPixels = nullptr;
        if (!bands[b].IsEmpty()) {
            image.stride = static_cast<std::size_t>(SampleColumns(bands[b], MinStep));
            image.samples.assign(image.stride * static_cast<std::size_t>(SampleRows(bands[b], MinStep)), 0);
            image.transparent.assign(static_cast<std::size_t>(SampleRows(bands[b], MinStep)) * ClearStretches,
                                     0);
        }
    }
    Dither();
    return workers.Start(helperThreads);
}

void SoftwareBandPainter::Paint(const LightingParams& params,
                                std::span<const Float4, ControlPointCount> points,
                                const std::array<BandPixels, BandCount>& targets) {
    FrameJob job{this, {}, points, targets, StepForThickness(params.u_Thickness), {}, {}, {}, {}};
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
        const SampleImage& image = images[b];
        job.remembered[b] = drawn && image.paintedPixels == targets[b].pixels &&
                            image.paintedPitch == targets[b].pitch && image.paintedStep == job.step;
        job.shadeStart[b + 1] =
            job.shadeStart[b] +
            (drawn ? static_cast<std::size_t>(ChunkCount(SampleRows(band, job.step), ShadeChunkRows)) : 0);
        job.spreadStart[b + 1] =
            job.spreadStart[b] +
            (drawn ? static_cast<std::size_t>(ChunkCount(band.Height(), SpreadChunkSampleRows * job.step))
                   : 0);
    }
    workers.Run(job.shadeStart[BandCount], &SoftwareBandPainter::ShadeTask, &job);
    workers.Run(job.spreadStart[BandCount], &SoftwareBandPainter::SpreadTask, &job);
    for (std::size_t b = 0; b < BandCount; ++b) {
        const bool drawn = job.spreadStart[b + 1] > job.spreadStart[b];
        images[b].paintedPixels = drawn ? targets[b].pixels : nullptr;
        images[b].paintedPitch = targets[b].pitch;
        images[b].paintedStep = job.step;
    }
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
    const int chunkRows = SpreadChunkSampleRows * job.step;
    const int begin = static_cast<int>(index - job.spreadStart[band]) * chunkRows;
    const SpreadRows rows{image.samples.data(),
                          image.stride,
                          image.rect.Width(),
                          begin,
                          std::min(begin + chunkRows, image.rect.Height()),
                          job.targets[band],
                          job.weights.data(),
                          job.painter->images[band].transparent.data(),
                          job.remembered[band]};
    if (job.step == 2) {
        Spread<2>(rows);
    } else if (job.step == 3) {
        Spread<3>(rows);
    } else {
        Spread<MaxStep>(rows);
    }
}

} // namespace Quve

#include "overlay/SoftwareBandPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace Quve {
namespace {

// A smooth test field over screen coordinates. Its coefficients travel in fields of the
// parameters that the painter never reads, so the sampler stays a plain function.
Float4 Field(const LightingParams& params, double x, double y) {
    const Float4 k = params.u_WavePhase; // spatial frequencies and a phase
    const double alpha = 127.5 + 127.5 * std::sin(k.x * x + k.y * y + k.z);
    const double colour = alpha * (0.5 + 0.5 * std::cos(k.y * x - k.x * y));
    return {static_cast<float>(colour), static_cast<float>(colour * 0.25), static_cast<float>(alpha * 0.75),
            static_cast<float>(alpha)};
}

std::atomic<int> samplerCalls{0};

void FieldSampler(const LightingParams& params, std::span<const Float4, ControlPointCount>, int step,
                  int columns, int rowBegin, int rowEnd, uint8_t* destination, std::size_t pitch) {
    ++samplerCalls;
    for (int r = rowBegin; r < rowEnd; ++r) {
        uint8_t* out = destination + static_cast<std::size_t>(r) * pitch;
        for (int c = 0; c < columns; ++c) {
            const Float4 v = Field(params, static_cast<double>(params.u_Origin.x) + c * step + 0.5,
                                   static_cast<double>(params.u_Origin.y) + r * step + 0.5);
            out[4 * c + 0] = static_cast<uint8_t>(std::lround(v.x));
            out[4 * c + 1] = static_cast<uint8_t>(std::lround(v.y));
            out[4 * c + 2] = static_cast<uint8_t>(std::lround(v.z));
            out[4 * c + 3] = static_cast<uint8_t>(std::lround(v.w));
        }
    }
}

void ZeroSampler(const LightingParams&, std::span<const Float4, ControlPointCount>, int, int columns,
                 int rowBegin, int rowEnd, uint8_t* destination, std::size_t pitch) {
    for (int r = rowBegin; r < rowEnd; ++r) {
        std::memset(destination + static_cast<std::size_t>(r) * pitch, 0,
                    static_cast<std::size_t>(columns) * 4);
    }
}

// What the sampler writes for one channel of the sample at grid position (c, r) of a band.
double SampleByte(const LightingParams& params, const BandRect& band, int step, int c, int r, int channel) {
    const Float4 v = Field(params, band.left + c * step + 0.5, band.top + r * step + 0.5);
    const float channels[] = {v.x, v.y, v.z, v.w};
    return static_cast<double>(std::lround(channels[channel]));
}

// The slow reference: bilinear interpolation of the sample bytes in double precision.
double Reference(const LightingParams& params, const BandRect& band, int step, int x, int y, int channel) {
    const int c = x / step;
    const int r = y / step;
    const double fx = static_cast<double>(x - c * step) / step;
    const double fy = static_cast<double>(y - r * step) / step;
    const double top = SampleByte(params, band, step, c, r, channel) * (1 - fx) +
                       SampleByte(params, band, step, c + 1, r, channel) * fx;
    const double bottom = SampleByte(params, band, step, c, r + 1, channel) * (1 - fx) +
                          SampleByte(params, band, step, c + 1, r + 1, channel) * fx;
    return top * (1 - fy) + bottom * fy;
}

class PainterFixture {
public:
    PainterFixture(uint32_t width, uint32_t height, uint32_t bandSize, unsigned helpers, BandSampler sampler)
        : layout(ComputeBands(width, height, bandSize)) {
        EXPECT_TRUE(painter.Initialize(layout, sampler, helpers));
        for (std::size_t b = 0; b < BandCount; ++b) {
            const BandRect& band = layout[b];
            pixels[b].assign(band.IsEmpty() ? 0 : static_cast<std::size_t>(band.Width()) * band.Height() * 4,
                             0xCD);
            targets[b] = {band.IsEmpty() ? nullptr : pixels[b].data(),
                          static_cast<std::size_t>(band.Width()) * 4};
        }
    }

    void Paint(const LightingParams& params) {
        const std::array<Float4, ControlPointCount> points{};
        painter.Paint(params, points, targets);
    }

    uint8_t At(std::size_t b, int x, int y, int channel) const {
        return pixels[b][(static_cast<std::size_t>(y) * layout[b].Width() + x) * 4 + channel];
    }

    BandLayout layout;
    SoftwareBandPainter painter;
    std::array<std::vector<uint8_t>, BandCount> pixels;
    std::array<BandPixels, BandCount> targets;
};

LightingParams FieldParams(float thickness) {
    LightingParams params;
    params.u_Resolution = {301.0f, 257.0f};
    params.u_Thickness = thickness;
    params.u_WavePhase = {0.031f, 0.017f, 0.4f, 0.0f};
    return params;
}

TEST(SoftwareBandPainter, StepFollowsTheThickness) {
    struct Case {
        float thickness;
        int step;
    };
    const Case cases[] = {{10.0f, 2}, {47.9f, 2},  {48.0f, 3}, {95.0f, 3},
                          {96.0f, 4}, {130.0f, 4}, {240.0f, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(SoftwareBandPainter::StepForThickness(c.thickness), c.step) << c.thickness;
    }
}

// Every pixel of every band is the bilinear interpolation of the samples around it, within
// the one step the dither may add; pixels on the sample grid are the samples themselves, and
// the dither does not shift the mean.
TEST(SoftwareBandPainter, PixelsInterpolateTheSamples) {
    for (float thickness : {20.0f, 60.0f, 130.0f}) {
        const int step = SoftwareBandPainter::StepForThickness(thickness);
        // Below one 8-bit step from the dither; with thirds, the 1/256 weights are also off by
        // up to 1/768 along each axis.
        const double tolerance = step == 3 ? 1.0 + 2.0 * 255.0 / 768.0 : 1.0;
        // Odd sizes leave partial sample cells at the far side of every band.
        PainterFixture fixture(301, 257, 53, 2, &FieldSampler);
        const LightingParams params = FieldParams(thickness);
        fixture.Paint(params);
        for (std::size_t b = 0; b < BandCount; ++b) {
            const BandRect& band = fixture.layout[b];
            double errorSum = 0.0;
            long count = 0;
            long faintPixels = 0;
            for (int y = 0; y < band.Height(); ++y) {
                for (int x = 0; x < band.Width(); ++x) {
                    // Light below 3/255 of opacity is cleared to exact transparency.
                    const double alpha = Reference(params, band, step, x, y, 3);
                    if (alpha < 3.0 - tolerance) {
                        for (int channel = 0; channel < 4; ++channel) {
                            ASSERT_EQ(fixture.At(b, x, y, channel), 0) << "faint pixel " << x << "," << y;
                        }
                        ++faintPixels;
                        continue;
                    }
                    if (alpha < 3.0 + tolerance) {
                        continue; // at the threshold either outcome is right
                    }
                    for (int channel = 0; channel < 4; ++channel) {
                        const double expected = Reference(params, band, step, x, y, channel);
                        const double actual = fixture.At(b, x, y, channel);
                        ASSERT_LT(std::fabs(actual - expected), tolerance)
                            << "band " << b << " step " << step << " at " << x << "," << y << " channel "
                            << channel;
                        if (x % step == 0 && y % step == 0) {
                            ASSERT_EQ(actual, expected) << "sample pixel " << x << "," << y;
                        }
                        errorSum += actual - expected;
                        ++count;
                    }
                }
            }
            EXPECT_GT(faintPixels, 0) << "band " << b << ": the field must reach the faint range";
            EXPECT_LT(std::fabs(errorSum / static_cast<double>(count)), 0.05)
                << "band " << b << " step " << step;
        }
    }
}

// The spread's arithmetic written out in integers: the corners blended down, then across, with
// weights of 256ths, plus the dither's offset below one step (in 2^-16), cut to 8 bits; alpha
// below 3 before the dither leaves the pixel transparent. Every byte must match.
TEST(SoftwareBandPainter, PixelsAreTheFixedPointBlendOfTheSamples) {
    const auto ditherOffset = [](int x, int y) {
        const double inner = 0.06711056 * ((x & 63) + 0.5) + 0.00583715 * ((y & 63) + 0.5);
        double noise = 52.9829189 * (inner - std::floor(inner));
        noise -= std::floor(noise);
        return static_cast<long>(std::floor(std::min(noise * 65536.0, 65535.0)));
    };
    for (float thickness : {20.0f, 60.0f, 130.0f}) {
        const int step = SoftwareBandPainter::StepForThickness(thickness);
        PainterFixture fixture(301, 257, 53, 1, &FieldSampler);
        const LightingParams params = FieldParams(thickness);
        fixture.Paint(params);
        long transparent = 0;
        for (std::size_t b = 0; b < BandCount; ++b) {
            const BandRect& band = fixture.layout[b];
            for (int y = 0; y < band.Height(); ++y) {
                for (int x = 0; x < band.Width(); ++x) {
                    const int c = x / step;
                    const int r = y / step;
                    const long across = ((x - c * step) * 256 + step / 2) / step;
                    const long down = ((y - r * step) * 256 + step / 2) / step;
                    long fixed[4];
                    for (int channel = 0; channel < 4; ++channel) {
                        const auto at = [&](int dc, int dr) {
                            return static_cast<long>(SampleByte(params, band, step, c + dc, r + dr, channel));
                        };
                        const long left = at(0, 0) * (256 - down) + at(0, 1) * down;
                        const long right = at(1, 0) * (256 - down) + at(1, 1) * down;
                        fixed[channel] = left * (256 - across) + right * across;
                    }
                    const bool faint = fixed[3] < (3l << 16);
                    transparent += faint ? 1 : 0;
                    for (int channel = 0; channel < 4; ++channel) {
                        const long expected = faint ? 0 : (fixed[channel] + ditherOffset(x, y)) >> 16;
                        ASSERT_EQ(fixture.At(b, x, y, channel), expected)
                            << "band " << b << " step " << step << " at " << x << "," << y << " channel "
                            << channel;
                    }
                }
            }
        }
        EXPECT_GT(transparent, 1000) << "step " << step << ": the field must reach the faint range";
    }
}

// A disc of light at (u_WavePhase.x, u_WavePhase.y) of radius u_WavePhase.z on the screen,
// transparent elsewhere, so most of each band is exactly transparent.
void SpotSampler(const LightingParams& params, std::span<const Float4, ControlPointCount>, int step,
                 int columns, int rowBegin, int rowEnd, uint8_t* destination, std::size_t pitch) {
    const Float4 spot = params.u_WavePhase;
    for (int r = rowBegin; r < rowEnd; ++r) {
        uint8_t* out = destination + static_cast<std::size_t>(r) * pitch;
        for (int c = 0; c < columns; ++c) {
            const double dx = static_cast<double>(params.u_Origin.x) + c * step + 0.5 - spot.x;
            const double dy = static_cast<double>(params.u_Origin.y) + r * step + 0.5 - spot.y;
            const bool inside = dx * dx + dy * dy < spot.z * spot.z;
            const int level = inside ? 120 + (c * 7 + r * 3) % 100 : 0;
            out[4 * c + 0] = static_cast<uint8_t>(level / 3);
            out[4 * c + 1] = static_cast<uint8_t>(level / 2);
            out[4 * c + 2] = static_cast<uint8_t>(level);
            out[4 * c + 3] = static_cast<uint8_t>(level);
        }
    }
}

// A painter handed the same targets frame after frame leaves alone what stayed transparent:
// every frame must still equal one painted afresh over garbage, as the light moves, leaves
// parts of the bands, comes back and changes its grid.
TEST(SoftwareBandPainter, RepaintedTargetsEqualFreshOnes) {
    struct Frame {
        float thickness;
        Float4 spot;
    };
    const Frame frames[] = {
        {130.0f, {40.0f, 30.0f, 90.0f, 0.0f}},   {130.0f, {60.0f, 40.0f, 90.0f, 0.0f}},
        {130.0f, {260.0f, 220.0f, 70.0f, 0.0f}}, {130.0f, {260.0f, 220.0f, 70.0f, 0.0f}},
        {60.0f, {150.0f, 10.0f, 120.0f, 0.0f}},  {130.0f, {150.0f, 10.0f, 120.0f, 0.0f}},
        {130.0f, {-500.0f, 0.0f, 10.0f, 0.0f}},  {130.0f, {40.0f, 30.0f, 90.0f, 0.0f}},
    };
    PainterFixture kept(301, 257, 53, 2, &SpotSampler);
    for (const Frame& frame : frames) {
        LightingParams params = FieldParams(frame.thickness);
        params.u_WavePhase = frame.spot;
        kept.Paint(params);
        PainterFixture fresh(301, 257, 53, 0, &SpotSampler);
        fresh.Paint(params);
        std::ptrdiff_t lit = 0;
        for (std::size_t b = 0; b < BandCount; ++b) {
            EXPECT_EQ(kept.pixels[b], fresh.pixels[b])
                << "band " << b << ", spot at " << frame.spot.x << ", " << frame.spot.y;
            lit += std::count_if(fresh.pixels[b].begin(), fresh.pixels[b].end(),
                                 [](uint8_t v) { return v != 0; });
        }
        if (frame.spot.x > 0.0f) {
            EXPECT_GT(lit, 1000) << "spot at " << frame.spot.x << ", " << frame.spot.y;
        }
    }
}

TEST(SoftwareBandPainter, ColourNeverExceedsAlpha) {
    PainterFixture fixture(301, 257, 53, 1, &FieldSampler);
    fixture.Paint(FieldParams(130.0f));
    for (std::size_t b = 0; b < BandCount; ++b) {
        for (std::size_t i = 0; i < fixture.pixels[b].size(); i += 4) {
            const uint8_t* pixel = &fixture.pixels[b][i];
            ASSERT_LE(pixel[0], pixel[3]);
            ASSERT_LE(pixel[1], pixel[3]);
            ASSERT_LE(pixel[2], pixel[3]);
        }
    }
}

TEST(SoftwareBandPainter, TransparentLightLeavesExactZeros) {
    PainterFixture fixture(640, 360, 340, 2, &ZeroSampler);
    fixture.Paint(FieldParams(130.0f));
    for (std::size_t b = 0; b < BandCount; ++b) {
        for (uint8_t byte : fixture.pixels[b]) {
            ASSERT_EQ(byte, 0) << "band " << b; // no dither where there is no light
        }
    }
}

TEST(SoftwareBandPainter, HelperThreadsChangeNothing) {
    PainterFixture alone(400, 300, 120, 0, &FieldSampler);
    PainterFixture shared(400, 300, 120, 3, &FieldSampler);
    EXPECT_EQ(alone.painter.ThreadCount(), 1u);
    EXPECT_EQ(shared.painter.ThreadCount(), 4u);
    for (float thickness : {130.0f, 20.0f}) { // consecutive frames with different grids
        alone.Paint(FieldParams(thickness));
        shared.Paint(FieldParams(thickness));
        for (std::size_t b = 0; b < BandCount; ++b) {
            EXPECT_EQ(alone.pixels[b], shared.pixels[b]) << "band " << b;
        }
    }
}

TEST(SoftwareBandPainter, EmptyBandsAreNeitherShadedNorWritten) {
    // 600 x 400: the top and bottom bands meet, the side bands have no height.
    PainterFixture fixture(600, 400, 340, 0, &FieldSampler);
    ASSERT_TRUE(fixture.layout[2].IsEmpty());
    ASSERT_TRUE(fixture.layout[3].IsEmpty());
    samplerCalls = 0;
    const LightingParams params = FieldParams(130.0f);
    fixture.Paint(params);
    // Each shaded band has (200 - 1) / 4 + 2 = 51 sample rows, four per call.
    EXPECT_EQ(samplerCalls.load(), 2 * 13);
    // The bottom band starts at y = 200 of the screen.
    const double expected = Reference(params, fixture.layout[1], 4, 8, 0, 3);
    EXPECT_EQ(fixture.At(1, 8, 0, 3), expected);
}

} // namespace
} // namespace Quve

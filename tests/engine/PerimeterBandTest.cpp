/*
 * Checks the CPU renderer of a glowing light band along a display's edges against
 * ShadePerimeterPixel, which shades one pixel at a time and serves as the reference. The tests
 * share a fixture holding one frame's parameters and colour points; they adjust the parameters,
 * render into a sentinel-filled byte buffer, and compare it with the reference or with another
 * render. Some comparisons accept either level at a rounding tie, others demand identical bytes.
 * The remaining tests cover row ranges, row padding, threads sharing a buffer, and state carried
 * from one frame to the next.
 */
#include "engine/PerimeterShading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

using Quve::Float2;
using Quve::Float4;
using Quve::LightingParams;
using Points = std::array<Float4, Quve::ControlPointCount>;

// Fill value for bytes the renderer has not written. Finding it afterwards is how the tests
// recognise padding and rows that a call left alone, so a zero fill would serve badly: transparent
// pixels have zero alpha too.
constexpr uint8_t Sentinel = 0xA5;

// A lively frame on a 1280x720 display: waves, a ripple, the comet and stereo all on.
class PerimeterBandTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may change params freely without
    // affecting the next one. Within one test, though, changes persist until they are overwritten.
    PerimeterBandTest() {
        params.u_Resolution = {1280.0f, 720.0f};
        params.u_Thickness = 110.0f;
        params.u_GlobalIntensity = 0.9f;
        params.u_PulseModulation = 0.2f;
        params.u_UseOKLab = 1;
        params.u_Vibrance = 0.6f;
        params.u_Lift = 0.45f;
        params.u_WavePhase = {0.4f, -1.0f, 2.0f, -3.0f};
        params.u_WaveAmp = {0.24f, 0.17f, 0.11f, 0.06f};
        params.u_Rotation = 0.2f;
        params.u_Ripples[0] = {0.32f, 0.12f, 0.7f, 0.05f};
        for (int i = 1; i < 4; ++i) {
            // Inactive slots carry a 1 in the last component rather than all zeros; the slot with
            // a zero there is exercised as a case of its own further down.
            params.u_Ripples[i] = {0.0f, 0.0f, 0.0f, 1.0f};
        }
        params.u_Comet = {0.7f, 0.6f, 0.035f, 0.16f};
        params.u_Stereo = {-0.5f, 0.75f, 0.0f, 0.0f};
        // The fixed seed makes the points repeat from run to run, so a failing pixel can be
        // reproduced.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> light(0.3f, 0.9f), axis(-0.25f, 0.25f);
        for (Float4& point : points) {
            // The first component stays within 0.3 to 0.9 and the next two within a quarter either
            // side of zero, with a constant 1 last.
            point = {light(rng), axis(rng), axis(rng), 1.0f};
        }
    }

    // A buffer of `rows` rows of `pitch` bytes, every byte the sentinel.
    static std::vector<uint8_t> Canvas(size_t pitch, int rows) {
        return std::vector<uint8_t>(pitch * static_cast<size_t>(rows), Sentinel);
    }

    LightingParams params;
    Points points;
};

// What a UNORM target stores for v: the nearest of the 256 levels. Exact halves (within float
// error of the scaling) may go either way.
bool IsNearestLevel(uint8_t stored, float v) {
    // Scaling in double keeps this check from adding float rounding of its own. For example, 0.25
    // scales to 63.75 and only 64 passes, while 0.5 scales to 127.5 and both 127 and 128 pass.
    const double scaled = static_cast<double>(v) * 255.0;
    if (std::abs(scaled - std::floor(scaled) - 0.5) < 1e-3) {
        return stored == std::floor(scaled) || stored == std::ceil(scaled);
    }
    return stored == std::lround(scaled);
}

// Walks each region pixel by pixel and compares the stored bytes with the model. The model returns
// x, y, z, w as RGBA, so byte 0 is held against z and byte 2 against x.
TEST_F(PerimeterBandTest, PixelsAreTheModelRoundedToBytesInBgraOrder) {
    struct Case {
        const char* name;
        Float2 origin;
        int width, height;
        float spectrumMix; // 2 with every band at 1 swells the light to its largest reach
        float thickness;
    };
    // The regions lie flush with the 1280x720 display: 940 + 340 ends at its right edge and 380 +
    // 340 at its bottom.
    const Case cases[] = {
        {"top band, left half with the corner", {0, 0}, 640, 340, 0.0f, 110.0f},
        {"right band", {940, 340}, 340, 40, 0.0f, 110.0f},
        {"swollen light at the widest reach", {640, 0}, 640, 340, 2.0f, 110.0f},
        {"reach at the 330 px cap", {0, 380}, 1280, 340, 2.0f, 250.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each field that varies between cases is set on each pass, because params still holds the
        // previous case's values.
        params.u_Origin = test.origin;
        params.u_SpectrumMix = test.spectrumMix;
        params.u_Bands = {1.0f, 1.0f, 1.0f, 1.0f};
        params.u_Thickness = test.thickness;
        const size_t pitch = static_cast<size_t>(test.width) * 4;
        std::vector<uint8_t> canvas = Canvas(pitch, test.height);
        Quve::RenderPerimeterBand(params, points, test.width, 0, test.height, canvas.data(), pitch);
        int lit = 0, clear = 0;
        for (int row = 0; row < test.height; ++row) {
            for (int column = 0; column < test.width; ++column) {
                // Coordinates are relative to the region, whose place on the display comes only
                // from u_Origin. The half addresses the pixel's centre.
                const Float4 expected = Quve::ShadePerimeterPixel(
                    params, points, {static_cast<float>(column) + 0.5f, static_cast<float>(row) + 0.5f});
                const uint8_t* pixel =
                    &canvas[static_cast<size_t>(row) * pitch + static_cast<size_t>(column) * 4];
                // A fatal assertion ends the test at the first wrong pixel; otherwise one
                // systematic error could print hundreds of thousands of messages.
                ASSERT_TRUE(IsNearestLevel(pixel[0], expected.z) && IsNearestLevel(pixel[1], expected.y) &&
                            IsNearestLevel(pixel[2], expected.x) && IsNearestLevel(pixel[3], expected.w))
                    << "pixel (" << column << ", " << row << "): stored BGRA " << int(pixel[0]) << ' '
                    << int(pixel[1]) << ' ' << int(pixel[2]) << ' ' << int(pixel[3]) << ", model RGBA "
                    << expected.x << ' ' << expected.y << ' ' << expected.z << ' ' << expected.w;
                // Pixels with alpha from 1 to 8 count as neither lit nor clear, so a faint fringe
                // cannot satisfy either minimum below.
                if (pixel[3] == 0) {
                    ++clear;
                } else if (pixel[3] > 8) {
                    ++lit;
                }
            }
        }
        // Both the light and the transparent inside must be present for the check to mean much.
        EXPECT_GT(lit, test.width * test.height / 10);
        // For the 640x340 regions this asks for more than 4352 clear pixels, next to more than
        // 21760 lit ones.
        EXPECT_GT(clear, test.width * test.height / 50);
    }
}

// Positions are spread by the step but storage is not: sample (2, 1) is shaded at (6.5, 3.5) and
// stored as the third pixel of the second row.
TEST_F(PerimeterBandTest, CoarseSamplesAreThePixelsOnTheirGrid) {
    // Every third pixel of the top band's left part, stored densely.
    const int step = 3, columns = 214, rows = 114;
    // The 8 extra bytes make the pitch 864 instead of 856, so a renderer that derived the row
    // stride from the column count would put the second row in the wrong place.
    const size_t pitch = static_cast<size_t>(columns) * 4 + 8;
    std::vector<uint8_t> canvas = Canvas(pitch, rows);
    Quve::RenderPerimeterSamples(params, points, step, columns, 0, rows, canvas.data(), pitch);
    int lit = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const Float4 expected = Quve::ShadePerimeterPixel(
                params, points,
                {static_cast<float>(column * step) + 0.5f, static_cast<float>(row * step) + 0.5f});
            const uint8_t* pixel =
                &canvas[static_cast<size_t>(row) * pitch + static_cast<size_t>(column) * 4];
            ASSERT_TRUE(IsNearestLevel(pixel[0], expected.z) && IsNearestLevel(pixel[1], expected.y) &&
                        IsNearestLevel(pixel[2], expected.x) && IsNearestLevel(pixel[3], expected.w))
                << "sample (" << column << ", " << row << ")";
            lit += pixel[3] > 8 ? 1 : 0;
        }
        // The bytes between the last sample and the next row's start must still hold the sentinel.
        EXPECT_TRUE(std::all_of(&canvas[static_cast<size_t>(row) * pitch + static_cast<size_t>(columns) * 4],
                                &canvas[static_cast<size_t>(row + 1) * pitch],
                                [](uint8_t byte) { return byte == Sentinel; }))
            << "padding of row " << row;
    }
    EXPECT_GT(lit, columns * rows / 10);
}

// The model's pixel as the renderer must store it: rounded to nearest exactly as the model's
// own conversion does, so every byte must match, not merely be one of two nearest levels.
void ModelBytes(const LightingParams& params, const Points& points, Float2 fragCoord, uint8_t* bgra) {
    const Float4 v = Quve::ShadePerimeterPixel(params, points, fragCoord);
    const float channels[4] = {v.z, v.y, v.x, v.w};
    for (int i = 0; i < 4; ++i) {
        bgra[i] = static_cast<uint8_t>(channels[i] * 255.0f + 0.5f);
    }
}

// Every renderer shortcut (the bound on the reach, the terms left out, what is remembered for a
// perimeter coordinate, four samples at a time) must give the model's bytes for every kind of
// frame; each case turns on what the others leave off.
TEST_F(PerimeterBandTest, SamplesEqualTheModelByteForByte) {
    struct Case {
        const char* name;
        int profile;
        int useOKLab;
        float shimmer;
        Float4 ripple; // slot 0; the others stay inactive
        float cometStrength;
        float spectrumMix;
        float stereo;
        Float4 waveAmp;
        float thickness;
        int step;
    };
    // Same values as the fixture's inactive slots, so slot 0 is switched off like the other three.
    const Float4 noRipple = {0.0f, 0.0f, 0.0f, 1.0f};
    const Float4 waves = {0.24f, 0.17f, 0.11f, 0.06f};
    const Case cases[] = {
        {"bloom, the default frame",
         0,
         1,
         0.0f,
         {0.32f, 0.12f, 0.7f, 0.05f},
         0.6f,
         0.0f,
         0.75f,
         waves,
         110.0f,
         3},
        {"neon in sRGB with shimmer", 1, 0, 0.8f, noRipple, 0.0f, 0.0f, 0.0f, waves, 130.0f, 4},
        {"soft with the spectrum and no stereo", 2, 1, 0.0f, noRipple, 0.0f, 1.4f, 0.0f, waves, 60.0f, 2},
        {"unknown profile draws as bloom",
         7,
         1,
         0.3f,
         {0.9f, 0.05f, -0.4f, 0.1f},
         0.9f,
         0.6f,
         -0.9f,
         waves,
         130.0f,
         4},
        {"still light: no waves, ripples or comet", 0, 1, 0.0f, noRipple, 0.0f, 0.0f, 0.0f, {}, 130.0f, 4},
        {"a degenerate ripple slot of zero width",
         0,
         1,
         0.0f,
         {0.5f, 0.0f, 0.0f, 0.0f},
         0.0f,
         0.0f,
         0.0f,
         waves,
         30.0f,
         1},
        {"the reach at its cap", 0, 1, 0.0f, noRipple, 0.0f, 2.0f, 0.0f, waves, 250.0f, 4},
    };
    // The top band's left part with its corner, a side band, and the bottom right corner; the
    // column counts are no multiples of four.
    struct Region {
        Float2 origin;
        int width, height;
    };
    const Region regions[] = {{{0, 0}, 683, 340}, {{0, 340}, 340, 41}, {{941, 380}, 339, 340}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Only the comet's y changes from case to case; its other components keep the fixture's
        // values.
        params.u_ProfileType = test.profile;
        params.u_UseOKLab = test.useOKLab;
        params.u_Shimmer = test.shimmer;
        params.u_ShimmerPhase = 1.3f;
        params.u_Ripples[0] = test.ripple;
        params.u_Comet.y = test.cometStrength;
        params.u_SpectrumMix = test.spectrumMix;
        params.u_Bands = {0.9f, 0.2f, 0.6f, 0.4f};
        params.u_Stereo = {-0.5f, test.stereo, 0.0f, 0.0f};
        params.u_WaveAmp = test.waveAmp;
        params.u_Thickness = test.thickness;
        int lit = 0;
        for (const Region& region : regions) {
            params.u_Origin = region.origin;
            // Rounds down and adds two, so the grid reaches past the region's last pixel. With
            // width 683 and step 3 this gives 682 / 3 + 2 = 229 columns, the last at 684, beyond
            // pixel 682.
            const int columns = (region.width - 1) / test.step + 2;
            const int rows = (region.height - 1) / test.step + 2;
            const size_t pitch = static_cast<size_t>(columns) * 4 + 12;
            std::vector<uint8_t> canvas = Canvas(pitch, rows);
            // In two calls, as the painter makes them.
            Quve::RenderPerimeterSamples(params, points, test.step, columns, 0, rows / 2, canvas.data(),
                                         pitch);
            Quve::RenderPerimeterSamples(params, points, test.step, columns, rows / 2, rows, canvas.data(),
                                         pitch);
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    uint8_t expected[4];
                    ModelBytes(params, points,
                               {static_cast<float>(column * test.step) + 0.5f,
                                static_cast<float>(row * test.step) + 0.5f},
                               expected);
                    const uint8_t* pixel =
                        &canvas[static_cast<size_t>(row) * pitch + static_cast<size_t>(column) * 4];
                    // No tie is tolerated here, unlike in the tests using IsNearestLevel.
                    ASSERT_TRUE(std::equal(expected, expected + 4, pixel))
                        << "sample (" << column << ", " << row << ") at " << region.origin.x << ", "
                        << region.origin.y << ": stored BGRA " << int(pixel[0]) << ' ' << int(pixel[1]) << ' '
                        << int(pixel[2]) << ' ' << int(pixel[3]) << ", model " << int(expected[0]) << ' '
                        << int(expected[1]) << ' ' << int(expected[2]) << ' ' << int(expected[3]);
                    lit += pixel[3] > 8 ? 1 : 0;
                }
                EXPECT_TRUE(
                    std::all_of(&canvas[static_cast<size_t>(row) * pitch + static_cast<size_t>(columns) * 4],
                                &canvas[static_cast<size_t>(row + 1) * pitch],
                                [](uint8_t byte) { return byte == Sentinel; }))
                    << "padding of row " << row;
            }
        }
        // The count runs over all three regions, so a case in which nearly everything is dark
        // fails even if every byte agrees.
        EXPECT_GT(lit, 1000);
    }
}

// What the renderer remembers for a perimeter coordinate belongs to one frame: a frame that
// differs in nothing but its colours, or in nothing but its waves, must not reuse it.
TEST_F(PerimeterBandTest, NextFrameDrawsItsOwnLight) {
    // The last column is sampled at 321 * 4 = 1284, slightly past the 1280 pixel width of the
    // display.
    const int step = 4, columns = 322, rows = 40;
    const size_t pitch = static_cast<size_t>(columns) * 4;
    // Each call starts from a fresh canvas, so nothing can carry over through the buffer, only
    // through what the renderer itself keeps between calls.
    const auto render = [&](const LightingParams& frame, const Points& framePoints) {
        std::vector<uint8_t> canvas = Canvas(pitch, rows);
        Quve::RenderPerimeterSamples(frame, framePoints, step, columns, 0, rows, canvas.data(), pitch);
        return canvas;
    };
    const std::vector<uint8_t> first = render(params, points);
    Points recoloured = points;
    for (Float4& point : recoloured) {
        // Exchanging the two axis components alters the colours while the first component and all
        // of params stay equal.
        std::swap(point.y, point.z);
    }
    LightingParams moved = params;
    moved.u_WavePhase.x += 0.7f;
    // The second round makes the unchanged frame follow the moved one; in the first round it only
    // follows an identical render.
    for (int round = 0; round < 2; ++round) { // each frame after the other, in both orders
        for (const auto& [frame, framePoints] :
             {std::pair{params, points}, std::pair{params, recoloured}, std::pair{moved, points}}) {
            std::vector<uint8_t> expected(pitch * rows);
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    ModelBytes(
                        frame, framePoints,
                        {static_cast<float>(column * step) + 0.5f, static_cast<float>(row * step) + 0.5f},
                        &expected[static_cast<size_t>(row) * pitch + static_cast<size_t>(column) * 4]);
                }
            }
            EXPECT_EQ(render(frame, framePoints), expected) << "round " << round;
        }
    }
    // If the changed frames looked the same as the first, reusing remembered values would go
    // unnoticed above, so both must really differ.
    EXPECT_NE(render(params, recoloured), first);
    EXPECT_NE(render(moved, points), first);
}

TEST_F(PerimeterBandTest, RowRangesTileTheBandExactly) {
    const int width = 1280, height = 340;
    const size_t pitch = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> whole = Canvas(pitch, height);
    Quve::RenderPerimeterBand(params, points, width, 0, height, whole.data(), pitch);

    // Uneven pieces, single rows and an empty range, in no particular order.
    std::vector<uint8_t> pieces = Canvas(pitch, height);
    // Ranges include their first row and exclude their last. Sorted, they run 0, 1, 37, 38, 200,
    // 340 without gap or overlap, and {37, 37} must draw nothing. A missed row would keep its
    // sentinels and break the comparison.
    const int bounds[][2] = {{200, 340}, {0, 1}, {1, 37}, {37, 37}, {37, 38}, {38, 200}};
    for (const auto& range : bounds) {
        Quve::RenderPerimeterBand(params, points, width, range[0], range[1], pieces.data(), pitch);
    }
    EXPECT_EQ(pieces, whole);

    // A range writes its own rows and nothing else.
    std::vector<uint8_t> part = Canvas(pitch, height);
    Quve::RenderPerimeterBand(params, points, width, 100, 140, part.data(), pitch);
    for (int row = 0; row < height; ++row) {
        const auto begin = part.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(row) * pitch);
        const std::vector<uint8_t> line(begin, begin + static_cast<std::ptrdiff_t>(pitch));
        if (row >= 100 && row < 140) {
            // Applies the same byte offset to the full render, so row 100 of the part is compared
            // with row 100 of the whole.
            const auto wholeBegin = whole.begin() + (begin - part.begin());
            EXPECT_TRUE(std::equal(line.begin(), line.end(), wholeBegin)) << "row " << row;
        } else {
            EXPECT_EQ(line, std::vector<uint8_t>(pitch, Sentinel)) << "row " << row;
        }
    }
}

// Renders once on the calling thread and once split over four, then requires equal buffers. The
// workers write to one canvas without locking, which relies on each range touching only its own
// rows.
TEST_F(PerimeterBandTest, ThreadsOnDisjointRowsMatchOneThread) {
    // The left band of a 1280x1320 display.
    const int width = 340, height = 640;
    // The band covers rows 340 to 980 of the taller display, leaving 340 rows above and below it.
    params.u_Resolution = {1280.0f, 1320.0f};
    params.u_Origin = {0.0f, 340.0f};
    const size_t pitch = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> single = Canvas(pitch, height);
    Quve::RenderPerimeterBand(params, points, width, 0, height, single.data(), pitch);

    std::vector<uint8_t> shared = Canvas(pitch, height);
    std::vector<std::thread> workers;
    const int threads = 4;
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop changes it while workers run. The rest
        // is captured by reference and must stay alive and unmodified until the joins.
        workers.emplace_back([&, i] {
            // Multiplying before dividing makes each end equal the next start, even for heights
            // that do not divide evenly. Here the workers get 160 rows each.
            Quve::RenderPerimeterBand(params, points, width, height * i / threads, height * (i + 1) / threads,
                                      shared.data(), pitch);
        });
    }
    for (std::thread& worker : workers) {
        // Joining comes before the comparison so that all writes are finished, and a thread object
        // destroyed while still joinable would terminate the program.
        worker.join();
    }
    EXPECT_EQ(shared, single);
}

TEST_F(PerimeterBandTest, PaddingBetweenRowsIsLeftUntouched) {
    const int width = 500, height = 120;
    const size_t tight = static_cast<size_t>(width) * 4;
    // Rows of 2000 pixel bytes are placed 2028 apart. The pitch should affect only where a row
    // starts, so the pixels must equal those of the tightly packed render.
    const size_t padded = tight + 28;
    std::vector<uint8_t> reference = Canvas(tight, height);
    Quve::RenderPerimeterBand(params, points, width, 0, height, reference.data(), tight);
    std::vector<uint8_t> canvas = Canvas(padded, height);
    Quve::RenderPerimeterBand(params, points, width, 0, height, canvas.data(), padded);
    for (int row = 0; row < height; ++row) {
        const uint8_t* line = &canvas[static_cast<size_t>(row) * padded];
        EXPECT_TRUE(std::equal(line, line + tight, &reference[static_cast<size_t>(row) * tight]))
            << "row " << row;
        EXPECT_TRUE(std::all_of(line + tight, line + padded, [](uint8_t byte) { return byte == Sentinel; }))
            << "padding of row " << row;
    }
}

} // namespace

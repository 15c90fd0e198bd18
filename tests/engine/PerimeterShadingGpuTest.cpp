// Runs the perimeter shader itself, both entry points, on a software OpenGL rasteriser and
// compares every pixel of every edge band with the CPU model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/PerimeterShading.h"
#include "tests/common/SpirvGlProgram.h"
#include "tests/engine/ShadingFixtures.h"

namespace {

using Quve::Float2;
using Quve::Float4;
using Quve::LightingParams;
using QuveTest::CalmParams;
using QuveTest::MusicNeonParams;
using QuveTest::OrbitSoftLinearParams;
using QuveTest::Points;
using QuveTest::RandomLabPoints;
using QuveTest::RandomLinearPoints;

constexpr int TargetWidth = 2048;
constexpr int TargetHeight = 512;

// The perimeter program on the software rasteriser, its two buffers at b0 and t0.
class GpuPerimeterShader {
public:
    std::string Initialize() { return gpu.Initialize(QUVE_VS_SPIRV, QUVE_PS_SPIRV); }

    // One render target of width x height, RGBA floats with row 0 at the top.
    std::vector<float> Render(const LightingParams& params, const Points& points, int width, int height) {
        gpu.SetUniformBlock(0, &params, sizeof params);
        gpu.SetStorageBuffer(0, points.data(), sizeof points);
        return gpu.Render(width, height);
    }

private:
    QuveTest::SpirvGlProgram gpu{TargetWidth, TargetHeight};
};

struct GpuCase {
    const char* name;
    LightingParams params;
    Points points;
};

std::vector<GpuCase> GpuCases() {
    std::vector<GpuCase> cases;
    cases.push_back({"calm bloom", CalmParams(1280, 720), RandomLabPoints(1, 0.35f, 0.9f, 0.15f)});

    const LightingParams music = MusicNeonParams(1440, 900);
    cases.push_back(
        {"music neon with ripples, shimmer, bands and stereo", music, RandomLabPoints(2, 0.2f, 0.9f, 0.25f)});

    LightingParams orbit = OrbitSoftLinearParams(1280, 800);
    orbit.u_Stereo = {-0.8f, 0.5f, 0.0f, 0.0f};
    cases.push_back({"orbit soft in linear sRGB", orbit, RandomLinearPoints(3)});

    LightingParams vivid = CalmParams(1280, 720);
    vivid.u_Ripples[1] = {0.1f, 0.05f, 1.0f, 0.055f};
    vivid.u_Comet = {0.9f, 1.0f, 0.035f, 0.16f};
    // A ripple starting under the comet's head swells the light beyond the pooling's cap.
    vivid.u_Ripples[3] = {0.9f, 0.0f, 1.0f, 0.055f};
    vivid.u_Rotation = -2.3f;
    cases.push_back({"vivid colours beyond the gamut", vivid, RandomLabPoints(4, 0.3f, 0.95f, 0.4f)});

    LightingParams small = CalmParams(600, 400);
    small.u_Thickness = 200.0f;
    small.u_Rotation = 0.93f;
    cases.push_back({"small display where the bands meet", small, RandomLabPoints(5, 0.05f, 0.6f, 0.2f)});

    LightingParams capped = CalmParams(1920, 1080);
    capped.u_Thickness = 240.0f;
    capped.u_PulseModulation = 0.5f;
    capped.u_GlobalIntensity = 1.0f;
    capped.u_ProfileType = 7;
    capped.u_SpectrumMix = 2.0f;
    capped.u_Bands = {1.0f, 1.0f, 1.0f, 1.0f};
    cases.push_back(
        {"unknown profile, reach capped at 330 px", capped, RandomLabPoints(6, 0.0f, 1.0f, 0.3f)});
    return cases;
}

struct Band {
    int left, top, width, height;
};

// The display's four edge bands as the overlay lays them out: the corners belong to the top
// and bottom bands.
std::vector<Band> EdgeBands(int width, int height) {
    const int depth = std::min({340, width / 2, height / 2});
    std::vector<Band> bands = {{0, 0, width, depth}, {0, height - depth, width, depth}};
    if (height - 2 * depth > 0) {
        bands.push_back({0, depth, depth, height - 2 * depth});
        bands.push_back({width - depth, depth, depth, height - 2 * depth});
    }
    return bands;
}

// The GPU's transcendental functions are not the C library's, so the two float computations
// differ by a few units in the last place, far less than one 8-bit level.
constexpr double Tolerance = 5e-4;
// A pixel right at the reach may fall either side of the early return; there the light has
// faded to the dither alone, up to half a level.
constexpr double ToleranceAtTheReach = 0.6 / 255.0;

TEST(PerimeterShadingGpuTest, ShaderMatchesTheCpuModelOnEveryPixel) {
    GpuPerimeterShader gpu;
    const std::string failure = gpu.Initialize();
    ASSERT_EQ(failure, "") << "the software OpenGL rasteriser must run the shader";
    for (const GpuCase& test : GpuCases()) {
        SCOPED_TRACE(test.name);
        const int width = static_cast<int>(test.params.u_Resolution.x);
        const int height = static_cast<int>(test.params.u_Resolution.y);
        long compared = 0, lit = 0, transparent = 0;
        for (const Band& band : EdgeBands(width, height)) {
            LightingParams params = test.params;
            params.u_Origin = {static_cast<float>(band.left), static_cast<float>(band.top)};
            const std::vector<float> rgba = gpu.Render(params, test.points, band.width, band.height);
            ASSERT_EQ(rgba.size(), static_cast<size_t>(band.width) * static_cast<size_t>(band.height) * 4);
            for (int y = 0; y < band.height; ++y) {
                for (int x = 0; x < band.width; ++x) {
                    Quve::PerimeterPixelTrace trace;
                    const Float2 fragCoord = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                    const Float4 model = Quve::ShadePerimeterPixel(params, test.points, fragCoord, trace);
                    const float* shader = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(band.width) +
                                                 static_cast<size_t>(x)) *
                                                4];
                    const float expected[4] = {model.x, model.y, model.z, model.w};
                    double difference = 0.0;
                    for (int channel = 0; channel < 4; ++channel) {
                        difference =
                            std::max(difference, std::abs(double(shader[channel]) - expected[channel]));
                    }
                    // Well beyond the reach the shader returns before the dither: exactly clear.
                    const bool clearlyBeyond = trace.d > trace.reach + 0.5f;
                    const bool exact = !clearlyBeyond || (shader[0] == 0.0f && shader[1] == 0.0f &&
                                                          shader[2] == 0.0f && shader[3] == 0.0f);
                    const double allowed =
                        std::abs(trace.d - trace.reach) < 0.01f ? ToleranceAtTheReach : Tolerance;
                    ASSERT_TRUE(difference <= allowed && exact)
                        << "screen pixel centre (" << band.left + x << ".5, " << band.top + y
                        << ".5): shader RGBA " << shader[0] << ' ' << shader[1] << ' ' << shader[2] << ' '
                        << shader[3] << ", model " << model.x << ' ' << model.y << ' ' << model.z << ' '
                        << model.w;
                    ++compared;
                    transparent += clearlyBeyond ? 1 : 0;
                    lit += model.w > 0.05f ? 1 : 0;
                }
            }
        }
        // Both the light and the clear inside must be there for the comparison to mean much.
        EXPECT_GT(lit, compared / 10);
        EXPECT_GT(transparent, compared / 100);
    }
}

} // namespace

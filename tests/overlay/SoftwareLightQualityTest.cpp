// The software overlay shades the light on a coarse grid and interpolates; these tests hold
// it against the perimeter model evaluated at every pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/LightingEngine.h"
#include "engine/PerimeterShading.h"
#include "overlay/SoftwareBandPainter.h"

namespace Quve {
namespace {

struct Look {
    int32_t profile;
    float thickness;
    int maxError; // largest difference of one byte, in 8-bit steps
};

LightingParams SceneFrame(const Look& look, LightingEngine& engine, float width, float height) {
    LightingSettings settings;
    settings.mode = Mode::Scene;
    settings.motion = Motion::Calm;
    settings.diffusionProfile = static_cast<uint32_t>(look.profile);
    settings.thickness = look.thickness;
    const AudioFeatures features{};
    const ZoneColors zones{};
    engine.SetPalette(0);
    for (int frame = 0; frame < 45; ++frame) {
        engine.Update(1.0f / 30.0f, settings, features, zones);
    }
    LightingParams params;
    engine.BuildLightingParams(params, width, height, settings);
    return params;
}

TEST(SoftwareLightQuality, CoarseGridMatchesThePerPixelModel) {
    // The Neon look has the hardest core at the bezel, so it may differ most there. Over the
    // lit pixels the mean difference stays below one 8-bit step for every look (the model's
    // own dither accounts for a quarter step of it).
    const Look looks[] = {
        {DiffusionProfile::Bloom, 130.0f, 10},
        {DiffusionProfile::Soft, 200.0f, 8},
        {DiffusionProfile::Neon, 70.0f, 24},
        {DiffusionProfile::Bloom, 30.0f, 16},
    };
    const uint32_t width = 1280;
    const uint32_t height = 720;
    const BandLayout layout = ComputeBands(width, height);
    for (const Look& look : looks) {
        LightingEngine engine;
        const LightingParams params = SceneFrame(look, engine, width, height);
        const int step = SoftwareBandPainter::StepForThickness(look.thickness);

        SoftwareBandPainter painter;
        ASSERT_TRUE(painter.Initialize(layout, &RenderPerimeterSamples, 2));
        std::array<std::vector<uint8_t>, BandCount> painted;
        std::array<BandPixels, BandCount> targets;
        for (std::size_t b = 0; b < BandCount; ++b) {
            painted[b].assign(static_cast<std::size_t>(layout[b].Width()) * layout[b].Height() * 4, 0xCD);
            targets[b] = {painted[b].data(), static_cast<std::size_t>(layout[b].Width()) * 4};
        }
        painter.Paint(params, engine.ControlPoints(), targets);

        double differenceSum = 0.0;
        double litBytes = 0.0;
        int largest = 0;
        for (std::size_t b = 0; b < BandCount; ++b) {
            const BandRect& band = layout[b];
            LightingParams bandParams = params;
            bandParams.u_Origin = {static_cast<float>(band.left), static_cast<float>(band.top)};
            std::vector<uint8_t> reference(painted[b].size());
            RenderPerimeterBand(bandParams, engine.ControlPoints(), band.Width(), 0, band.Height(),
                                reference.data(), static_cast<std::size_t>(band.Width()) * 4);
            for (int y = 0; y < band.Height(); ++y) {
                for (int x = 0; x < band.Width(); ++x) {
                    const std::size_t i = (static_cast<std::size_t>(y) * band.Width() + x) * 4;
                    if (x % step == 0 && y % step == 0) {
                        // Grid pixels are shaded, not interpolated: the model's bytes exactly,
                        // except for the faintest light, which is cleared.
                        const bool faint = reference[i + 3] < 3;
                        for (int c = 0; c < 4; ++c) {
                            ASSERT_EQ(painted[b][i + c], faint ? 0 : reference[i + c])
                                << "band " << b << " grid pixel " << x << "," << y << " thickness "
                                << look.thickness;
                        }
                    }
                    if (reference[i + 3] == 0 && painted[b][i + 3] == 0) {
                        continue;
                    }
                    for (int c = 0; c < 4; ++c) {
                        const int difference = std::abs(painted[b][i + c] - reference[i + c]);
                        largest = std::max(largest, difference);
                        differenceSum += difference;
                        litBytes += 1.0;
                    }
                }
            }
        }
        ASSERT_GT(litBytes, 0.0);
        EXPECT_LE(largest, look.maxError) << "profile " << look.profile << " thickness " << look.thickness;
        EXPECT_LT(differenceSum / litBytes, 1.0)
            << "profile " << look.profile << " thickness " << look.thickness;
    }
}

} // namespace
} // namespace Quve

// Its own test program: the allocation counter replaces the global allocation functions.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/LightingEngine.h"
#include "engine/PerimeterShading.h"
#include "overlay/FrameChangeTracker.h"
#include "overlay/SoftwareBandPainter.h"
#include "tests/common/AllocationCounter.h"

namespace Quve {
namespace {

// What the software overlay does every frame, on its helper threads as well: the skip test,
// then the bands shaded on the coarse grid and spread to every pixel.
TEST(OverlayAllocation, FramesAllocateNothing) {
    constexpr uint32_t Width = 1280;
    constexpr uint32_t Height = 720;
    const BandLayout layout = ComputeBands(Width, Height);
    SoftwareBandPainter painter;
    ASSERT_TRUE(painter.Initialize(layout, &RenderPerimeterSamples, 2));
    ASSERT_EQ(painter.ThreadCount(), 3u);
    std::array<std::vector<uint8_t>, BandCount> pixels;
    std::array<BandPixels, BandCount> targets;
    for (std::size_t b = 0; b < BandCount; ++b) {
        pixels[b].assign(static_cast<std::size_t>(layout[b].Width()) * layout[b].Height() * 4, 0);
        targets[b] = {pixels[b].data(), static_cast<std::size_t>(layout[b].Width()) * 4};
    }
    FrameChangeTracker tracker;
    LightingEngine engine;
    engine.SetPalette(3);
    LightingSettings settings;
    settings.mode = Mode::Scene;
    settings.motion = Motion::Lively;
    LightingParams params;

    const long before = QuveTest::AllocationCount();
    int drawn = 0;
    // Every grid spacing of the painter, and a frame offered twice.
    for (float thickness : {30.0f, 70.0f, 130.0f, 130.0f}) {
        settings.thickness = thickness;
        engine.Update(1.0f / 30.0f, settings, AudioFeatures{}, ZoneColors{});
        engine.BuildLightingParams(params, Width, Height, settings);
        for (int offered = 0; offered < 2; ++offered) {
            if (tracker.Accept(params, engine.ControlPoints())) {
                painter.Paint(params, engine.ControlPoints(), targets);
                ++drawn;
            }
        }
    }
    EXPECT_EQ(QuveTest::AllocationCount() - before, 0);
    EXPECT_EQ(drawn, 4);
    uint32_t lit = 0;
    for (std::size_t i = 3; i < pixels[0].size(); i += 4) {
        lit += pixels[0][i] != 0 ? 1u : 0u;
    }
    EXPECT_GT(lit, 0u);

    // The counter itself works: a vector allocates.
    const long beforeVector = QuveTest::AllocationCount();
    std::vector<int>* volatile probe = new std::vector<int>(16); // volatile: not elided
    delete probe;
    EXPECT_GE(QuveTest::AllocationCount() - beforeVector, 2);
}

} // namespace
} // namespace Quve

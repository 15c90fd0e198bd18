// Its own executable: the allocation counter replaces the global allocation functions.
#include <gtest/gtest.h>

#include <vector>

#include "engine/LightingEngine.h"
#include "tests/common/AllocationCounter.h"
#include "tests/engine/EngineFixtures.h"

namespace {

// One engine runs through all 28 pairs of mode and motion without being rebuilt, so switching
// between them is covered as well as steady running.
TEST(LightingEngineAllocation, FramesInEveryModeAllocateNothing) {
    Quve::LightingEngine engine;
    Quve::LightingParams params;
    Quve::ZoneColors zones = QuveTest::UniformZones({0.5f, 0.05f, -0.02f});
    // Read after the engine, params and zones exist, so that building them is not counted.
    const long before = QuveTest::AllocationCount();
    for (uint32_t mode = 0; mode < 4; ++mode) {
        for (int32_t motion = 0; motion < 7; ++motion) {
            const Quve::LightingSettings settings = QuveTest::SettingsFor(mode, motion);
            engine.SetPalette(static_cast<uint32_t>(motion) * 3u);
            // Two seconds per combination: tempo estimates, onset ripples and scene cuts included.
            for (int frame = 0; frame < 120; ++frame) {
                // The periods differ on purpose of coverage: level flips every 20 frames, onsets
                // come every 15 (a quarter of a second), bright zones every 30, and every seventh
                // frame is invalid.
                Quve::AudioFeatures features = QuveTest::Sound(frame % 40 < 20 ? 0.8f : 0.05f);
                features.onset = frame % 15 == 0 ? 0.9f : 0.0f;
                features.leftLevel = 0.2f;
                features.rightLevel = 0.3f;
                zones.meanLightness = frame % 30 == 0 ? 0.9f : 0.1f;
                zones.valid = frame % 7 != 0;
                engine.Update(QuveTest::FrameDt, settings, features, zones);
                engine.BuildLightingParams(params, 1920.0f, 1080.0f, settings);
            }
        }
    }
    const long allocations = QuveTest::AllocationCount() - before;
    EXPECT_EQ(allocations, 0);
    // The counter itself works: a vector allocates.
    const long beforeVector = QuveTest::AllocationCount();
    std::vector<int>* volatile probe = new std::vector<int>(16); // volatile: not elided
    delete probe;
    // Two at least: one for the vector object and one for its 16 ints.
    EXPECT_GE(QuveTest::AllocationCount() - beforeVector, 2);
    // A counted beat shows that the loop really reached the beat tracking.
    EXPECT_GT(engine.BeatTracker().beatCount, 0u);
}

} // namespace

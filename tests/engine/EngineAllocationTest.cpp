// Its own executable: it replaces the global allocation functions to count every allocation
// made while the engine runs frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/LightingEngine.h"
#include "tests/engine/EngineFixtures.h"

namespace {

std::atomic<long> g_Allocations{0};
std::vector<int>* volatile g_Probe = nullptr; // escapes, so the allocation cannot be elided

void* CountedAllocate(std::size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size) {
    return CountedAllocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

TEST(LightingEngineAllocation, FramesInEveryModeAllocateNothing) {
    Quve::LightingEngine engine;
    Quve::LightingParams params;
    Quve::ZoneColors zones = QuveTest::UniformZones({0.5f, 0.05f, -0.02f});
    const long before = g_Allocations.load();
    for (uint32_t mode = 0; mode < 4; ++mode) {
        for (int32_t motion = 0; motion < 7; ++motion) {
            const Quve::LightingSettings settings = QuveTest::SettingsFor(mode, motion);
            engine.SetPalette(static_cast<uint32_t>(motion) * 3u);
            // Two seconds per combination: tempo estimates, onset ripples and scene cuts included.
            for (int frame = 0; frame < 120; ++frame) {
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
    const long allocations = g_Allocations.load() - before;
    EXPECT_EQ(allocations, 0);
    // The counter itself works: a vector allocates.
    const long beforeVector = g_Allocations.load();
    g_Probe = new std::vector<int>(16);
    delete g_Probe;
    EXPECT_GE(g_Allocations.load() - beforeVector, 2);
    EXPECT_GT(engine.BeatTracker().beatCount, 0u);
}

} // namespace

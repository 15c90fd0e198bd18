// Its own test program: it replaces the global operator new to count allocations.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "capture/ZoneSampler.h"
#include "tests/capture/SyntheticFrames.h"

namespace {
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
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

namespace Quve {
namespace {

TEST(ZoneSamplerAllocation, SamplingAllocatesNothing) {
    // Frames of several sizes, a film that engages the letterbox bars and a desktop that
    // releases them: every path of SampleFrame and LatestZones.
    const QuveTest::Frame frames[] = {
        QuveTest::MakePictureFrame(480, 270, 3, 35), QuveTest::MakePictureFrame(480, 270, 4),
        QuveTest::MakePictureFrame(320, 180, 5, 0, 1300), QuveTest::MakeSolidFrame(480, 270, 0, 0, 0),
        QuveTest::MakePictureFrame(15, 40, 6)};
    const LightingSettings settings;
    ZoneSampler sampler;
    sampler.SampleFrame(frames[1].bytes.data(), frames[1].rowPitch, 480, 270, settings, 0.033f);

    const long before = allocations.load();
    float sink = 0.0f;
    for (int round = 0; round < 40; ++round) {
        const QuveTest::Frame& frame = frames[round < 20 ? 0 : 1 + round % 4];
        sampler.SampleFrame(frame.bytes.data(), frame.rowPitch, frame.width, frame.height, settings, 0.033f);
        sink += sampler.LatestZones().meanLightness;
    }
    const long during = allocations.load() - before;

    EXPECT_EQ(during, 0);
    EXPECT_GT(sink, 0.0f);
    // The counter itself works: a vector's buffer is counted.
    std::vector<int> probe(16);
    EXPECT_GT(allocations.load() - before, during);
}

} // namespace
} // namespace Quve

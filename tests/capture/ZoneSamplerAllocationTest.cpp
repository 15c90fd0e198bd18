// Its own test program: the allocation counter replaces the global allocation functions.
#include <vector>

#include <gtest/gtest.h>

#include "capture/ZoneSampler.h"
#include "tests/capture/SyntheticFrames.h"
#include "tests/common/AllocationCounter.h"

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

    const long before = QuveTest::AllocationCount();
    float sink = 0.0f;
    for (int round = 0; round < 40; ++round) {
        const QuveTest::Frame& frame = frames[round < 20 ? 0 : 1 + round % 4];
        sampler.SampleFrame(frame.bytes.data(), frame.rowPitch, frame.width, frame.height, settings, 0.033f);
        sink += sampler.LatestZones().meanLightness;
    }
    const long during = QuveTest::AllocationCount() - before;

    EXPECT_EQ(during, 0);
    EXPECT_GT(sink, 0.0f);
    // The counter itself works: a vector's buffer is counted.
    std::vector<int> probe(16);
    EXPECT_GT(QuveTest::AllocationCount() - before, during);
}

} // namespace
} // namespace Quve

// Its own executable: the allocation counter replaces the global allocation functions.
#include <gtest/gtest.h>

#include <vector>

#include "audio/AudioAnalyzer.h"
#include "audio/LoopbackPacket.h"
#include "tests/common/AllocationCounter.h"

namespace {

TEST(AudioAnalyzerAllocation, ProcessAndPacketConversionAllocateNothing) {
    Quve::AudioAnalyzer analyzer(2048, 48000.0f);
    const Quve::LightingSettings settings;
    std::vector<float> block(4096);
    std::vector<float> packet(2 * 4096);
    for (size_t i = 0; i < packet.size(); ++i) {
        packet[i] = static_cast<float>((i * 7919) % 2000) / 1000.0f - 1.0f;
    }
    const size_t sizes[] = {800, 1, 4096, 2048, 17};

    const long before = QuveTest::AllocationCount();
    for (int frame = 0; frame < 50; ++frame) {
        const size_t count = sizes[frame % 5];
        Quve::ConvertLoopbackPacket(packet.data(), count, 2, Quve::PacketSampleFormat::Float32, false,
                                    block.data());
        analyzer.Process(block.data(), count, 1.0f / 60.0f, settings);
        volatile float mid = analyzer.Features().mid;
        (void)mid;
    }
    EXPECT_EQ(QuveTest::AllocationCount() - before, 0);
}

} // namespace

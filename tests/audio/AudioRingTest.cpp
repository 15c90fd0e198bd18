#include "audio/AudioRing.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace Quve {
namespace {

std::vector<float> Ramp(size_t count, float first) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

TEST(AudioRing, HoldsAtMostCapacityMinusOneSamples) {
    auto ring = std::make_unique<AudioRing>();
    std::vector<float> out(AudioRing::Capacity);
    EXPECT_EQ(ring->Pop(out.data(), out.size()), 0u);

    const std::vector<float> input = Ramp(9000, 0.0f);
    EXPECT_EQ(ring->Push(input.data(), input.size()), 8191u);
    EXPECT_EQ(ring->Push(input.data(), 1), 0u) << "a full ring takes nothing";

    // The consumer drains at most what it asks for, oldest first.
    ASSERT_EQ(ring->Pop(out.data(), 4096), 4096u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4096), Ramp(4096, 0.0f));
    ASSERT_EQ(ring->Pop(out.data(), 4096), 4095u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4095), Ramp(4095, 4096.0f));
    EXPECT_EQ(ring->Pop(out.data(), 4096), 0u);

    // Freeing one slot of a full ring lets exactly one sample in.
    ASSERT_EQ(ring->Push(input.data(), 8191), 8191u);
    ASSERT_EQ(ring->Pop(out.data(), 1), 1u);
    EXPECT_EQ(ring->Push(input.data(), 5), 1u);
}

// Starting at several positions, a batch that crosses the end of the storage comes out whole
// and in order, whether it is drained in one piece or in small ones.
TEST(AudioRing, WrapsAroundTheEndOfItsStorage) {
    struct Case {
        size_t start; // where both indices stand before the batch
        size_t count;
        size_t popChunk;
    };
    const Case cases[] = {
        {8000, 500, 4096}, {8191, 2, 4096}, {8190, 8191, 4096},
        {1, 8191, 333},    {4096, 8191, 1}, {8192 - 64, 64, 64}, // ends exactly at the end of the storage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        auto ring = std::make_unique<AudioRing>();
        std::vector<float> scratch(AudioRing::Capacity);
        const std::vector<float> filler = Ramp(c.start, -1.0e6f);
        ASSERT_EQ(ring->Push(filler.data(), filler.size()), c.start);
        ASSERT_EQ(ring->Pop(scratch.data(), scratch.size()), c.start);

        const std::vector<float> batch = Ramp(c.count, 1.0f);
        ASSERT_EQ(ring->Push(batch.data(), batch.size()), c.count);
        std::vector<float> received;
        size_t got = 0;
        while ((got = ring->Pop(scratch.data(), c.popChunk)) > 0) {
            received.insert(received.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(got));
        }
        EXPECT_EQ(received, batch);
    }
}

} // namespace
} // namespace Quve

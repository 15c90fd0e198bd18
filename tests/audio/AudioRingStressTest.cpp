#include "audio/AudioRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace Quve {
namespace {

// A real capture thread against the main loop. The producer pushes consecutive sequence
// numbers in packets of varying size and skips whatever the ring refuses; the consumer drains
// in chunks of varying size, sometimes stalling so that the ring fills up. Every sample must
// come out once, in order, and a sample may only have been refused while the ring was full.
TEST(AudioRingStress, ProducerAndConsumerThreadsLoseNothingButOverflow) {
    constexpr uint32_t TotalSamples = 3'000'000; // below 2^24, so floats count exactly
    constexpr uint64_t Usable = AudioRing::Capacity - 1;

    auto ring = std::make_unique<AudioRing>();
    std::atomic<uint64_t> consumed{0}; // published by the consumer after each Pop
    std::atomic<bool> producerDone{false};
    std::atomic<bool> producerRefused{false}; // the ring has been full at least once

    // Filled by the producer, read by the test thread after join.
    std::vector<uint8_t> accepted(TotalSamples, 0);
    uint64_t pushed = 0;
    uint64_t refusals = 0;
    bool refusedWithRoom = false;

    std::thread producer([&] {
        std::vector<float> packet(1024);
        uint32_t next = 0;
        uint32_t step = 1;
        while (next < TotalSamples) {
            step = step * 1103515245u + 12345u;
            const uint32_t size = std::min<uint32_t>(1 + (step >> 16) % 960, TotalSamples - next);
            for (uint32_t i = 0; i < size; ++i) {
                packet[i] = static_cast<float>(next + i);
            }
            // The consumer counts a chunk only after its Pop has freed the slots, so the room
            // the ring sees is at least what the count read before the push implies. A ring
            // that took more than its room would overwrite unread samples, which the order
            // check below catches.
            const uint64_t consumedBefore = consumed.load(std::memory_order_acquire);
            const size_t taken = ring->Push(packet.data(), size);
            const int64_t leastRoom =
                static_cast<int64_t>(Usable) - static_cast<int64_t>(pushed - consumedBefore);
            if (taken < size && static_cast<int64_t>(taken) < leastRoom) {
                refusedWithRoom = true;
            }
            if (taken < size) {
                ++refusals;
                producerRefused.store(true, std::memory_order_release);
            }
            for (size_t i = 0; i < taken; ++i) {
                accepted[next + i] = 1;
            }
            pushed += taken;
            next += size;
            if ((step >> 8) % 16 == 0) {
                std::this_thread::yield();
            }
        }
        producerDone.store(true, std::memory_order_release);
    });

    std::vector<float> received;
    received.reserve(TotalSamples);
    std::vector<float> chunk(4096);
    uint32_t step = 7;
    bool heldUntilFull = false;
    for (;;) {
        const bool done = producerDone.load(std::memory_order_acquire);
        step = step * 1103515245u + 12345u;
        const size_t want = 1 + (step >> 16) % 4096;
        const size_t got = ring->Pop(chunk.data(), want);
        received.insert(received.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
        consumed.fetch_add(got, std::memory_order_release);
        if (done && got == 0) {
            break;
        }
        if ((step >> 8) % 64 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // a slow frame
        }
        // Short stalls fill the ring only when the scheduler lets the producer run during
        // them, which a loaded machine may never do. One long stall, held until the producer
        // has met a full ring, makes sure the overflow path is exercised on every run.
        if (!heldUntilFull && received.size() > TotalSamples / 4) {
            heldUntilFull = true;
            while (!producerRefused.load(std::memory_order_acquire) &&
                   !producerDone.load(std::memory_order_acquire)) {
                std::this_thread::yield();
            }
        }
    }
    producer.join();

    EXPECT_FALSE(refusedWithRoom) << "samples were dropped although the ring had room";
    EXPECT_GT(refusals, 0u) << "the consumer's stalls should have filled the ring at least once";
    ASSERT_EQ(received.size(), pushed);
    size_t index = 0;
    for (uint32_t value = 0; value < TotalSamples; ++value) {
        if (accepted[value]) {
            ASSERT_EQ(received[index], static_cast<float>(value)) << "at received sample " << index;
            ++index;
        }
    }
}

} // namespace
} // namespace Quve

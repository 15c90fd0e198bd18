// Its own executable: it replaces the global allocation functions to count every allocation
// made while the analyzer processes frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "audio/LoopbackPacket.h"

namespace {

std::atomic<long> g_Allocations{0};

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

TEST(AudioAnalyzerAllocation, ProcessAndPacketConversionAllocateNothing) {
    Quve::AudioAnalyzer analyzer(2048, 48000.0f);
    const Quve::LightingSettings settings;
    std::vector<float> block(4096);
    std::vector<float> packet(2 * 4096);
    for (size_t i = 0; i < packet.size(); ++i) {
        packet[i] = static_cast<float>((i * 7919) % 2000) / 1000.0f - 1.0f;
    }
    const size_t sizes[] = {800, 1, 4096, 2048, 17};

    const long before = g_Allocations.load();
    for (int frame = 0; frame < 50; ++frame) {
        const size_t count = sizes[frame % 5];
        Quve::ConvertLoopbackPacket(packet.data(), count, 2, Quve::PacketSampleFormat::Float32, false,
                                    block.data());
        analyzer.Process(block.data(), count, 1.0f / 60.0f, settings);
        volatile float mid = analyzer.Features().mid;
        (void)mid;
    }
    EXPECT_EQ(g_Allocations.load() - before, 0);
}

} // namespace

#include "audio/LoopbackPacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Quve {
namespace {

std::vector<unsigned char> Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    return {p, p + size};
}

template <typename T>
std::vector<unsigned char> Bytes(const std::vector<T>& samples) {
    return Bytes(samples.data(), samples.size() * sizeof(T));
}

// Little-endian 24-bit integers packed in three bytes.
std::vector<unsigned char> Int24Bytes(const std::vector<int32_t>& samples) {
    std::vector<unsigned char> out;
    for (int32_t s : samples) {
        const auto u = static_cast<uint32_t>(s);
        out.push_back(static_cast<unsigned char>(u & 0xFF));
        out.push_back(static_cast<unsigned char>((u >> 8) & 0xFF));
        out.push_back(static_cast<unsigned char>((u >> 16) & 0xFF));
    }
    return out;
}

TEST(LoopbackPacket, ConvertsEveryFormatToMonoAndChannelLevels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<unsigned char> data;
        size_t frames;
        uint32_t channels;
        PacketSampleFormat format;
        bool silent;
        std::vector<float> mono;
        float left;
        float right;
    };
    const Case cases[] = {
        {"float stereo",
         Bytes(std::vector<float>{0.5f, -0.5f, 1.0f, 0.0f, 0.25f, 0.75f}),
         3,
         2,
         PacketSampleFormat::Float32,
         false,
         {0.0f, 0.5f, 0.5f},
         std::sqrt(1.3125f / 3.0f),
         std::sqrt(0.8125f / 3.0f)},
        {"float mono keeps the input, levels 0",
         Bytes(std::vector<float>{0.1f, -0.7f, 0.3f}),
         3,
         1,
         PacketSampleFormat::Float32,
         false,
         {0.1f, -0.7f, 0.3f},
         0.0f,
         0.0f},
        {"float 5.1: mean of six, levels of the front pair",
         Bytes(std::vector<float>{0.6f, 0.0f, 0.6f, 0.0f, 0.6f, 0.6f}),
         1,
         6,
         PacketSampleFormat::Float32,
         false,
         {0.4f},
         0.6f,
         0.0f},
        {"16-bit stereo",
         Bytes(std::vector<int16_t>{16384, -16384, 32767, -32768}),
         2,
         2,
         PacketSampleFormat::Int16,
         false,
         {0.0f, -1.0f / 65536.0f},
         std::sqrt((0.25f + (32767.0f / 32768.0f) * (32767.0f / 32768.0f)) / 2.0f),
         std::sqrt((0.25f + 1.0f) / 2.0f)},
        {"16-bit mono",
         Bytes(std::vector<int16_t>{-8192, 8192}),
         2,
         1,
         PacketSampleFormat::Int16,
         false,
         {-0.25f, 0.25f},
         0.0f,
         0.0f},
        {"24-bit stereo",
         Int24Bytes({-8388608, 4194304, 8388607, 0}),
         2,
         2,
         PacketSampleFormat::Int24,
         false,
         {-0.25f, 8388607.0f / 16777216.0f},
         std::sqrt((1.0f + (8388607.0f / 8388608.0f) * (8388607.0f / 8388608.0f)) / 2.0f),
         std::sqrt(0.25f / 2.0f)},
        {"32-bit stereo",
         Bytes(std::vector<int32_t>{std::numeric_limits<int32_t>::min(), 1073741824}),
         1,
         2,
         PacketSampleFormat::Int32,
         false,
         {-0.25f},
         1.0f,
         0.5f},
        {"flagged silent: zeros whatever the data",
         Bytes(std::vector<float>{0.9f, 0.9f, 0.9f, 0.9f}),
         2,
         2,
         PacketSampleFormat::Float32,
         true,
         {0.0f, 0.0f},
         0.0f,
         0.0f},
        {"unsupported format: silence",
         Bytes(std::vector<int16_t>{1000, 1000}),
         2,
         1,
         PacketSampleFormat::Unsupported,
         false,
         {0.0f, 0.0f},
         0.0f,
         0.0f},
        {"no channels: silence",
         Bytes(std::vector<float>{0.5f}),
         1,
         0,
         PacketSampleFormat::Float32,
         false,
         {0.0f},
         0.0f,
         0.0f},
        {"non-finite floats count as 0",
         Bytes(std::vector<float>{nan, 0.5f, -inf, 0.5f}),
         2,
         2,
         PacketSampleFormat::Float32,
         false,
         {0.25f, 0.25f},
         0.0f,
         0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> mono(c.frames, -99.0f);
        const PacketLevels levels =
            ConvertLoopbackPacket(c.data.data(), c.frames, c.channels, c.format, c.silent, mono.data());
        ASSERT_EQ(mono.size(), c.mono.size());
        for (size_t i = 0; i < mono.size(); ++i) {
            EXPECT_NEAR(mono[i], c.mono[i], 1e-7f) << "sample " << i;
        }
        EXPECT_NEAR(levels.left, c.left, 1e-6f);
        EXPECT_NEAR(levels.right, c.right, 1e-6f);
    }
}

TEST(LoopbackPacket, TheLoudestFiniteSamplesMixToAFiniteMono) {
    const float loud = 3e38f;
    const float largest = std::numeric_limits<float>::max();
    const std::vector<unsigned char> data =
        Bytes(std::vector<float>{loud, loud, largest, largest, largest, -largest});
    std::vector<float> mono(3, -99.0f);
    const PacketLevels levels =
        ConvertLoopbackPacket(data.data(), 3, 2, PacketSampleFormat::Float32, false, mono.data());
    EXPECT_EQ(mono[0], loud);
    EXPECT_EQ(mono[1], largest);
    EXPECT_EQ(mono[2], 0.0f);
    EXPECT_TRUE(std::isfinite(levels.left));
    EXPECT_TRUE(std::isfinite(levels.right));
}

TEST(LoopbackPacket, MissingDataOrEmptyPacketsYieldSilence) {
    std::vector<float> mono(4, -99.0f);
    PacketLevels levels =
        ConvertLoopbackPacket(nullptr, 4, 2, PacketSampleFormat::Float32, false, mono.data());
    EXPECT_EQ(mono, std::vector<float>(4, 0.0f));
    EXPECT_EQ(levels.left, 0.0f);
    EXPECT_EQ(levels.right, 0.0f);

    const float one[2] = {1.0f, 1.0f};
    levels = ConvertLoopbackPacket(one, 0, 2, PacketSampleFormat::Float32, false, mono.data());
    EXPECT_EQ(levels.left, 0.0f);
    EXPECT_EQ(levels.right, 0.0f);
}

// A long packet of a constant level: summing the squares in single precision drifts by
// several parts in ten thousand, the double-precision sum does not.
TEST(LoopbackPacket, LevelsOfLongPacketsStayExact) {
    const size_t frames = 1 << 17;
    std::vector<float> samples(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        samples[2 * i] = 0.1f;
        samples[2 * i + 1] = (i % 2 == 0) ? 0.3f : -0.3f;
    }
    std::vector<float> mono(frames);
    const PacketLevels levels =
        ConvertLoopbackPacket(samples.data(), frames, 2, PacketSampleFormat::Float32, false, mono.data());
    EXPECT_NEAR(levels.left, 0.1f, 1e-7f);
    EXPECT_NEAR(levels.right, 0.3f, 1e-7f);
}

TEST(LoopbackPacket, SampleFormatFollowsTheMixFormat) {
    struct Case {
        bool isFloat;
        uint32_t bits;
        PacketSampleFormat expected;
    };
    const Case cases[] = {
        {true, 32, PacketSampleFormat::Float32},     {true, 64, PacketSampleFormat::Unsupported},
        {false, 16, PacketSampleFormat::Int16},      {false, 24, PacketSampleFormat::Int24},
        {false, 32, PacketSampleFormat::Int32},      {false, 8, PacketSampleFormat::Unsupported},
        {false, 0, PacketSampleFormat::Unsupported},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PacketSampleFormatFor(c.isFloat, c.bits), c.expected) << c.isFloat << " " << c.bits;
    }
}

// The silence that stands in for 50 ms of an idle endpoint: as many frames as the device would
// have delivered in that time, never more than the ring can hold, none for a broken rate.
TEST(LoopbackPacket, IdleSilenceLastsAsLongAsTheWait) {
    struct Case {
        float sampleRate;
        uint32_t milliseconds;
        size_t expected;
    };
    const Case cases[] = {
        {48000.0f, 50, 2400},
        {44100.0f, 50, 2205},
        {22050.0f, 50, 1103}, // 1102.5 rounds to nearest
        {8000.0f, 50, 400},
        {96000.0f, 10, 960},
        {192000.0f, 50, 8191}, // 9600 frames, more than the ring holds
        {48000.0f, 0, 0},
        {0.0f, 50, 0},
        {-48000.0f, 50, 0},
        {std::numeric_limits<float>::quiet_NaN(), 50, 0},
        {std::numeric_limits<float>::infinity(), 50, 8191},
        {std::numeric_limits<float>::max(), 4000000000u, 8191},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IdleSilenceFrames(c.sampleRate, c.milliseconds, 8191), c.expected)
            << c.sampleRate << " Hz, " << c.milliseconds << " ms";
    }
}

} // namespace
} // namespace Quve

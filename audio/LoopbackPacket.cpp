#include "audio/LoopbackPacket.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quve {

namespace {

// Each reader returns sample i of the packet scaled to -1..1 (floats as they are).
struct Float32Reader {
    static constexpr size_t Bytes = 4;
    static float Read(const unsigned char* p) {
        float value;
        std::memcpy(&value, p, sizeof value);
        return std::isfinite(value) ? value : 0.0f;
    }
};

struct Int16Reader {
    static constexpr size_t Bytes = 2;
    static float Read(const unsigned char* p) {
        int16_t value;
        std::memcpy(&value, p, sizeof value);
        return static_cast<float>(value) * (1.0f / 32768.0f);
    }
};

struct Int24Reader {
    static constexpr size_t Bytes = 3;
    static float Read(const unsigned char* p) {
        // Assemble the three little-endian bytes in the top of a 32-bit word so the sign
        // comes along, then scale by 2^-31.
        const uint32_t bits = (static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                              (static_cast<uint32_t>(p[2]) << 24);
        return static_cast<float>(static_cast<int32_t>(bits)) * (1.0f / 2147483648.0f);
    }
};

struct Int32Reader {
    static constexpr size_t Bytes = 4;
    static float Read(const unsigned char* p) {
        int32_t value;
        std::memcpy(&value, p, sizeof value);
        return static_cast<float>(value) * (1.0f / 2147483648.0f);
    }
};

template <typename Reader>
PacketLevels Convert(const unsigned char* data, size_t frames, uint32_t channels, float* mono) {
    const double channelWeight = 1.0 / static_cast<double>(channels);
    const size_t frameBytes = Reader::Bytes * channels;
    double sumLeft = 0.0;
    double sumRight = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const unsigned char* frame = data + i * frameBytes;
        // In double, so loud finite samples (two of 3e38) cannot add up to infinity: the mean of
        // finite floats always fits a float again.
        double sum = 0.0;
        for (uint32_t c = 0; c < channels; ++c) {
            sum += Reader::Read(frame + c * Reader::Bytes);
        }
        mono[i] = static_cast<float>(sum * channelWeight);
        if (channels >= 2) {
            const double left = Reader::Read(frame);
            const double right = Reader::Read(frame + Reader::Bytes);
            sumLeft += left * left;
            sumRight += right * right;
        }
    }
    PacketLevels levels;
    if (channels >= 2 && frames > 0) {
        levels.left = static_cast<float>(std::sqrt(sumLeft / static_cast<double>(frames)));
        levels.right = static_cast<float>(std::sqrt(sumRight / static_cast<double>(frames)));
    }
    return levels;
}

} // namespace

PacketSampleFormat PacketSampleFormatFor(bool isFloat, uint32_t bitsPerSample) {
    if (isFloat) {
        return bitsPerSample == 32 ? PacketSampleFormat::Float32 : PacketSampleFormat::Unsupported;
    }
    switch (bitsPerSample) {
    case 16:
        return PacketSampleFormat::Int16;
    case 24:
        return PacketSampleFormat::Int24;
    case 32:
        return PacketSampleFormat::Int32;
    default:
        return PacketSampleFormat::Unsupported;
    }
}

size_t IdleSilenceFrames(float sampleRate, uint32_t milliseconds, size_t maxFrames) {
    if (!(sampleRate > 0.0f)) {
        return 0;
    }
    const double frames = std::round(static_cast<double>(sampleRate) * milliseconds / 1000.0);
    return frames >= static_cast<double>(maxFrames) ? maxFrames : static_cast<size_t>(frames);
}

PacketLevels ConvertLoopbackPacket(const void* data, size_t frames, uint32_t channels,
                                   PacketSampleFormat format, bool silent, float* mono) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!silent && bytes != nullptr && channels > 0) {
        switch (format) {
        case PacketSampleFormat::Float32:
            return Convert<Float32Reader>(bytes, frames, channels, mono);
        case PacketSampleFormat::Int16:
            return Convert<Int16Reader>(bytes, frames, channels, mono);
        case PacketSampleFormat::Int24:
            return Convert<Int24Reader>(bytes, frames, channels, mono);
        case PacketSampleFormat::Int32:
            return Convert<Int32Reader>(bytes, frames, channels, mono);
        case PacketSampleFormat::Unsupported:
            break;
        }
    }
    std::fill(mono, mono + frames, 0.0f);
    return {};
}

} // namespace Quve

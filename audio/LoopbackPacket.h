#pragma once

#include <cstddef>
#include <cstdint>

namespace Quve {

// How the samples of a captured packet are stored (little-endian, interleaved).
enum class PacketSampleFormat {
    Float32,
    Int16,
    Int24, // packed in 3 bytes
    Int32,
    Unsupported, // anything else is delivered as silence rather than misread
};

// The sample format of a mix format: IEEE float or integer PCM with the container size in
// bits. Integer PCM with a container other than 16, 24 or 32 bits is Unsupported.
PacketSampleFormat PacketSampleFormatFor(bool isFloat, uint32_t bitsPerSample);

struct PacketLevels {
    float left = 0.0f;  // RMS of channel 0 over the packet
    float right = 0.0f; // RMS of channel 1; both 0 for a one-channel packet
};

// Converts one packet of `frames` interleaved frames of `channels` channels into `frames`
// mono samples (the mean of the channels, integers scaled to -1..1) and returns the
// per-channel levels. A packet flagged silent, without data, without channels or of an
// unsupported format yields zeros and levels of 0. Samples that are not finite count as 0,
// so one broken value cannot turn the levels into NaN.
PacketLevels ConvertLoopbackPacket(const void* data, size_t frames, uint32_t channels,
                                   PacketSampleFormat format, bool silent, float* mono);

// An idle render endpoint (nothing playing) delivers no packets at all, not even silent ones.
// The frames of silence that stand for `milliseconds` of such a pause at sampleRate, so that
// what listens downstream hears the quiet rather than the last sound forever; at most
// maxFrames, and none for a rate that is not a positive number.
size_t IdleSilenceFrames(float sampleRate, uint32_t milliseconds, size_t maxFrames);

} // namespace Quve

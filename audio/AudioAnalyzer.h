#pragma once

#include <cstddef>
#include <memory>

#include "audio/AudioFeatures.h"
#include "common/KernelBuild.h"
#include "settings/Settings.h"

namespace Quve {

struct AudioAnalyzerState;

// Turns the mono system-audio samples of one frame into AudioFeatures: six band levels from
// one FFT over the newest fftSize samples, a spectral-flux onset, the block level and a
// silence gate, smoothed with attack/release time constants and brought into 0..1 by an
// automatic gain. Main thread only; Process allocates nothing.
class AudioAnalyzer {
public:
    // fftSize is a power of two (the application passes 2048); anything else is rounded up to
    // one, and 32 is the least. sampleRate is the mix rate of the samples handed to Process.
    // The FFT runs the given build of its kernels where this processor can (RealFft::Runs),
    // the baseline one elsewhere.
    AudioAnalyzer(size_t fftSize, float sampleRate, KernelBuild build = FastestKernelBuild());
    ~AudioAnalyzer();
    AudioAnalyzer(const AudioAnalyzer&) = delete;
    AudioAnalyzer& operator=(const AudioAnalyzer&) = delete;

    // The mix rate of the samples from now on (the stream's, after a device change). From
    // 88.2 kHz the samples are first brought down by 2, from 176.4 kHz by 4, through an
    // anti-alias filter, so every FFT still spans about 43 ms; the band bins are derived from
    // the resulting rate, so each band keeps its edges in hertz. An unchanged rate changes
    // nothing; a rate that is not finite or below 1 Hz is ignored. Allocates nothing.
    void SetSampleRate(float sampleRate);

    // Analyses one block and publishes a new record. Ignores a null pointer or an empty block.
    // Of the settings only tauAttack and tauRelease are read. Samples that are not finite
    // count as silence, and magnitudes are limited far above full scale, so a broken packet
    // cannot leave the smoothers or the gain stuck at infinity or NaN.
    void Process(const float* samples, size_t count, float dt, const LightingSettings& settings);

    // A copy of the last published record (the initial record before any Process).
    AudioFeatures Features() const;

    size_t FftSize() const;
    float SampleRate() const;
    // 1, 2 or 4: how far the samples are brought down before the FFT.
    unsigned Decimation() const;
    // The build of the kernels that runs.
    KernelBuild Build() const;

private:
    std::unique_ptr<AudioAnalyzerState> state;
};

} // namespace Quve

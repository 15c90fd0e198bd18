#pragma once

#include <array>
#include <cstddef>

namespace Quve {

// One halving of the sample rate: a linear-phase half-band low-pass filter (every other tap is
// zero, so it costs half its length) evaluated at every second input sample. The taps are a
// Kaiser-windowed sinc, derived once from the tap count and window shape below: flat within
// 0.01 dB up to 18 % of the input rate and at least 58 dB down from 32 %, so nothing that
// folds back below 16 kHz at 88.2 kHz and above is heard in the bands. Blocks of any length
// stream through; an odd sample waits for its partner in the next block.
class HalfbandDecimator {
public:
    static constexpr size_t TapPairs = 9;                 // non-zero taps on each side of the centre
    static constexpr size_t History = 2 * TapPairs - 1;   // earlier input pairs an output reads
    static constexpr size_t ChunkPairs = 512;             // input pairs filtered per pass

    HalfbandDecimator();

    // Forgets the signal so far (as if preceded by silence).
    void Reset();

    // Filters count samples and writes one output per completed input pair to out, which has
    // room for (count + 1) / 2 values. Returns the number written.
    size_t Process(const float* in, size_t count, float* out);

    // Tap k of the filter (k = 0 .. 4 * TapPairs - 2), for tests.
    double Tap(size_t k) const;

private:
    size_t FilterPairs(size_t pairs, float* out);

    float centre = 0.5f;                        // the middle tap
    std::array<float, TapPairs> side{};         // tap centre +- (2j + 1), j = 0 .. TapPairs - 1
    // Input pairs, split into even and odd samples; the first History slots hold the previous
    // pass's last pairs.
    std::array<float, History + ChunkPairs> evens{};
    std::array<float, History + ChunkPairs> odds{};
    float pending = 0.0f; // an even sample waiting for its odd partner
    bool hasPending = false;
};

// Brings a mono stream down by 1, 2 or 4 (cascaded half-band stages). Allocates nothing.
class Decimator {
public:
    static constexpr unsigned LargestFactor = 4;

    // The factor that brings a mix rate close to 48 kHz but not below 44.1 kHz: 2 from 88.2 kHz
    // and 4 from 176.4 kHz; 1 below 88.2 kHz.
    static unsigned FactorFor(float sampleRate);

    // Takes a new factor (1, 2 or 4; others count as the nearest lower one) and forgets the
    // signal so far.
    void SetFactor(unsigned factor);
    unsigned Factor() const { return factor; }

    // Writes count / factor values (one more or less, depending on what earlier blocks left
    // over) to out, which has room for count / factor + 1. Returns the number written.
    size_t Process(const float* in, size_t count, float* out);

private:
    unsigned factor = 1;
    HalfbandDecimator first;
    HalfbandDecimator second;
    std::array<float, HalfbandDecimator::ChunkPairs> between{}; // first stage's output, per pass
};

} // namespace Quve

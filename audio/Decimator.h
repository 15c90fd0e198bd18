#pragma once

#include <array>
#include <cstddef>

namespace Quve {

// One halving of the sample rate: a linear-phase half-band low-pass filter (every other tap is
// zero, so it costs half its length) evaluated at every second input sample. The taps are a
// Kaiser-windowed sinc, derived once from the tap count and the window's shape. Blocks of any
// length stream through; an odd sample waits for its partner in the next block.
template <size_t Pairs>
class HalfbandDecimator {
public:
    static constexpr size_t TapPairs = Pairs;         // non-zero taps on each side of the centre
    static constexpr size_t TapCount = 4 * Pairs - 1; // the whole filter, zeros included
    static constexpr size_t History = 2 * Pairs - 1;  // earlier input pairs an output reads
    static constexpr size_t ChunkPairs = 512;         // input pairs filtered per pass

    explicit HalfbandDecimator(double kaiserBeta);

    // Forgets the signal so far (as if preceded by silence).
    void Reset();

    // Filters count samples and writes one output per completed input pair to out, which has
    // room for (count + 1) / 2 values. Returns the number written.
    size_t Process(const float* in, size_t count, float* out);

    // Tap k of the filter (k < TapCount), for tests.
    double Tap(size_t k) const;

private:
    size_t FilterPairs(size_t pairs, float* out);

    float centre = 0.5f;             // the middle tap
    std::array<float, Pairs> side{}; // tap centre +- (2j + 1), j = 0 .. Pairs - 1
    // Input pairs, split into even and odd samples; the first History slots hold the previous
    // pass's last pairs.
    std::array<float, History + ChunkPairs> evens{};
    std::array<float, History + ChunkPairs> odds{};
    float pending = 0.0f; // an even sample waiting for its odd partner
    bool hasPending = false;
};

// The halving that feeds the analyzer: flat within 0.02 dB up to 16 kHz at 88.2 kHz (18 % of
// the input rate) and at least 55 dB down from 32 %, so nothing that folds back below 16 kHz,
// where the bands end, is heard in them.
struct FineHalfband : HalfbandDecimator<9> {
    FineHalfband();
};

// The first of two halvings from 176.4 kHz and up, whose output the fine one filters again:
// it only has to stop what would fold below 16 kHz after both (from 41 % of its input rate on,
// at least 60 dB down), so it does with less than half the taps.
struct CoarseHalfband : HalfbandDecimator<4> {
    CoarseHalfband();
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
    CoarseHalfband coarse;                                   // the first halving of four
    FineHalfband fine;                                       // the only halving of two, the second of four
    std::array<float, CoarseHalfband::ChunkPairs> between{}; // the coarse halving's output, per pass
};

} // namespace Quve

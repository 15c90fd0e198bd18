#include "audio/Decimator.h"

#include <algorithm>
#include <cmath>

#include "common/Simd4.h"

namespace Quve {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Kaiser window shapes: each trades its filter's stop-band depth against the flatness of its
// pass band about evenly.
constexpr double FineKaiserBeta = 8.0;
constexpr double CoarseKaiserBeta = 6.0;

// The lowest rate a halving may produce; a hair below 44.1 kHz so that 88.2 kHz halves.
constexpr float LowestDecimatedRate = 44100.0f * 0.999f;

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; term > 1e-15 * sum; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// term(Lo) + ... + term(Hi - 1), added as a balanced tree: the additions of one output do not
// wait for each other in a chain, and the four-lane and the one-lane paths add in the same
// order, so they agree to the bit.
template <size_t Lo, size_t Hi, typename Term>
auto TreeSum(const Term& term) {
    if constexpr (Hi - Lo == 1) {
        return term(Lo);
    } else {
        constexpr size_t Mid = (Lo + Hi) / 2;
        return TreeSum<Lo, Mid>(term) + TreeSum<Mid, Hi>(term);
    }
}

} // namespace

template <size_t Pairs>
HalfbandDecimator<Pairs>::HalfbandDecimator(double kaiserBeta) {
    // h[n] = sinc(n / 2) / 2 under the window, for the odd offsets n = 2j + 1 from the centre;
    // the even offsets are exactly 0. Scaled so that the gain at 0 Hz is exactly 1.
    const double span = static_cast<double>(History); // the outermost tap's offset
    double taps[TapPairs];
    double sum = 0.5;
    for (size_t j = 0; j < TapPairs; ++j) {
        const double offset = 2.0 * static_cast<double>(j) + 1.0;
        const double sinc = std::sin(0.5 * Pi * offset) / (0.5 * Pi * offset);
        const double r = offset / span;
        const double window =
            BesselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(kaiserBeta);
        taps[j] = 0.5 * sinc * window;
        sum += 2.0 * taps[j];
    }
    centre = static_cast<float>(0.5 / sum);
    for (size_t j = 0; j < TapPairs; ++j) {
        side[j] = static_cast<float>(taps[j] / sum);
    }
}

template <size_t Pairs>
void HalfbandDecimator<Pairs>::Reset() {
    evens.fill(0.0f);
    odds.fill(0.0f);
    pending = 0.0f;
    hasPending = false;
}

template <size_t Pairs>
double HalfbandDecimator<Pairs>::Tap(size_t k) const {
    const size_t middle = History;
    const size_t offset = k > middle ? k - middle : middle - k;
    if (offset == 0) {
        return centre;
    }
    return offset % 2 == 1 && offset <= History ? side[(offset - 1) / 2] : 0.0;
}

template <size_t Pairs>
size_t HalfbandDecimator<Pairs>::Process(const float* in, size_t count, float* out) {
    size_t written = 0;
    size_t i = 0;
    for (;;) {
        size_t pairs = 0;
        if (hasPending && i < count) {
            evens[History] = pending;
            odds[History] = in[i++];
            hasPending = false;
            pairs = 1;
        }
        const size_t room = ChunkPairs - pairs;
        const size_t take = std::min(room, (count - i) / 2);
        float* e = evens.data() + History + pairs;
        float* o = odds.data() + History + pairs;
        size_t p = 0;
        for (; p + 4 <= take; p += 4) {
            Simd4 even;
            Simd4 odd;
            Deinterleave4(Load4(in + i + 2 * p), Load4(in + i + 2 * p + 4), even, odd);
            Store4(e + p, even);
            Store4(o + p, odd);
        }
        for (; p < take; ++p) {
            e[p] = in[i + 2 * p];
            o[p] = in[i + 2 * p + 1];
        }
        i += 2 * take;
        pairs += take;
        if (pairs == 0) {
            break;
        }
        written += FilterPairs(pairs, out + written);
        if (take < room) {
            break;
        }
    }
    if (i < count) {
        pending = in[i];
        hasPending = true;
    }
    return written;
}

// Output n reads the even samples of pairs n - History .. n and the odd one of pair
// n - Pairs: with the pass's pairs at slot History + i, that is evens[i .. i + History] and
// odds[i + Pairs - 1].
template <size_t Pairs>
size_t HalfbandDecimator<Pairs>::FilterPairs(size_t pairs, float* out) {
    constexpr size_t Middle = Pairs - 1;
    const float* e = evens.data();
    const float* o = odds.data();
    Simd4 sideTaps[Pairs];
    for (size_t j = 0; j < Pairs; ++j) {
        sideTaps[j] = Splat4(side[j]);
    }
    const Simd4 centreTap = Splat4(centre);
    size_t i = 0;
    for (; i + 4 <= pairs; i += 4) {
        const float* at = e + i;
        const Simd4 sides = TreeSum<0, Pairs>(
            [&](size_t j) { return (Load4(at + Middle - j) + Load4(at + Pairs + j)) * sideTaps[j]; });
        Store4(out + i, Load4(o + i + Middle) * centreTap + sides);
    }
    for (; i < pairs; ++i) {
        const float* at = e + i;
        const float sides =
            TreeSum<0, Pairs>([&](size_t j) { return (at[Middle - j] + at[Pairs + j]) * side[j]; });
        out[i] = o[i + Middle] * centre + sides;
    }
    // The last History pairs become the next pass's history (ranges may overlap; the copy
    // runs forward, from higher slots to lower ones).
    std::copy(evens.begin() + static_cast<std::ptrdiff_t>(pairs),
              evens.begin() + static_cast<std::ptrdiff_t>(pairs + History), evens.begin());
    std::copy(odds.begin() + static_cast<std::ptrdiff_t>(pairs),
              odds.begin() + static_cast<std::ptrdiff_t>(pairs + History), odds.begin());
    return pairs;
}

template class HalfbandDecimator<9>;
template class HalfbandDecimator<4>;

FineHalfband::FineHalfband() : HalfbandDecimator<9>(FineKaiserBeta) {}

CoarseHalfband::CoarseHalfband() : HalfbandDecimator<4>(CoarseKaiserBeta) {}

unsigned Decimator::FactorFor(float sampleRate) {
    unsigned factor = 1;
    while (factor < LargestFactor && sampleRate / static_cast<float>(2 * factor) >= LowestDecimatedRate) {
        factor *= 2;
    }
    return factor;
}

void Decimator::SetFactor(unsigned requested) {
    factor = requested >= 4 ? 4u : requested >= 2 ? 2u : 1u;
    coarse.Reset();
    fine.Reset();
}

size_t Decimator::Process(const float* in, size_t count, float* out) {
    if (factor == 1) {
        std::copy(in, in + count, out);
        return count;
    }
    if (factor == 2) {
        return fine.Process(in, count, out);
    }
    size_t written = 0;
    const size_t piece = 2 * CoarseHalfband::ChunkPairs;
    for (size_t i = 0; i < count; i += piece) {
        const size_t halved = coarse.Process(in + i, std::min(piece, count - i), between.data());
        written += fine.Process(between.data(), halved, out + written);
    }
    return written;
}

} // namespace Quve

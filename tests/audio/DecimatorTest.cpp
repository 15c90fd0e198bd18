#include "audio/Decimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/audio/ReferenceDft.h"

namespace Quve {
namespace {

using QuveTest::Pi;

// Gain of a filter at a frequency (a fraction of the input rate), from its taps in double.
template <typename Filter>
double GainDb(const Filter& filter, double frequency) {
    double re = 0.0;
    double im = 0.0;
    for (size_t k = 0; k < Filter::TapCount; ++k) {
        re += filter.Tap(k) * std::cos(2.0 * Pi * frequency * static_cast<double>(k));
        im -= filter.Tap(k) * std::sin(2.0 * Pi * frequency * static_cast<double>(k));
    }
    return 20.0 * std::log10(std::hypot(re, im));
}

// A half-band filter: the taps mirror, and every other one but the middle one is zero.
template <typename Filter>
void ExpectHalfBand(const Filter& filter) {
    for (size_t k = 0; k < Filter::TapCount; ++k) {
        EXPECT_EQ(filter.Tap(k), filter.Tap(Filter::TapCount - 1 - k));
        if (k != Filter::TapCount / 2 && (k - Filter::TapCount / 2) % 2 == 0) {
            EXPECT_EQ(filter.Tap(k), 0.0) << k;
        }
    }
    EXPECT_NEAR(GainDb(filter, 0.0), 0.0, 1e-6);
}

TEST(HalfbandDecimator, FinePassesTheBandsAndStopsWhatWouldFoldIntoThem) {
    const FineHalfband filter;
    ExpectHalfBand(filter);
    // Up to 16 kHz at 88.2 kHz (the treble band's top at the lowest rate that is halved).
    for (double f = 0.0; f <= 16000.0 / 88200.0; f += 0.002) {
        EXPECT_NEAR(GainDb(filter, f), 0.0, 0.02) << f;
    }
    // What lands below 16 kHz after halving.
    for (double f = 0.5 - 16000.0 / 88200.0; f <= 0.5; f += 0.002) {
        EXPECT_LT(GainDb(filter, f), -55.0) << f;
    }
}

TEST(HalfbandDecimator, CoarseStopsWhatTheFineOneCouldNotStopAfterIt) {
    const CoarseHalfband filter;
    ExpectHalfBand(filter);
    // From 176.4 kHz: flat up to 16 kHz; after both halvings, 176.4 kHz - f lands below 16 kHz
    // for f above 72.2 kHz at the fine one's input (88.2 kHz), which the fine one then passes.
    for (double f = 0.0; f <= 16000.0 / 176400.0; f += 0.002) {
        EXPECT_NEAR(GainDb(filter, f), 0.0, 0.02) << f;
    }
    for (double f = 72200.0 / 176400.0; f <= 0.5; f += 0.002) {
        EXPECT_LT(GainDb(filter, f), -60.0) << f;
    }
}

// A decimated stream is the same however it was cut into blocks, and it is the filter's
// convolution taken at every second sample.
TEST(Decimator, StreamsBlocksOfAnyLengthAsOneSignal) {
    QuveTest::Noise noise(7);
    std::vector<float> signal(20000);
    for (float& x : signal) {
        x = noise.Next();
    }
    for (const unsigned factor : {2u, 4u}) {
        SCOPED_TRACE(factor);
        Decimator whole;
        whole.SetFactor(factor);
        std::vector<float> expected(signal.size() / factor + 1);
        expected.resize(whole.Process(signal.data(), signal.size(), expected.data()));
        EXPECT_EQ(expected.size(), signal.size() / factor);

        Decimator pieces;
        pieces.SetFactor(factor);
        std::vector<float> got;
        const size_t lengths[] = {1, 3, 800, 4096, 0, 7, 1023, 2, 3200, 1025};
        size_t position = 0;
        for (size_t i = 0; position < signal.size(); ++i) {
            const size_t n = std::min(lengths[i % std::size(lengths)], signal.size() - position);
            std::vector<float> out(n / factor + 1);
            out.resize(pieces.Process(signal.data() + position, n, out.data()));
            got.insert(got.end(), out.begin(), out.end());
            position += n;
        }
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_NEAR(got[i], expected[i], 1e-6) << i;
        }
    }

    // By 2: output n is the filter on the input up to sample 2n (earlier ones count as 0).
    const FineHalfband taps;
    const size_t length = FineHalfband::TapCount;
    Decimator halving;
    halving.SetFactor(2);
    std::vector<float> out(signal.size() / 2 + 1);
    out.resize(halving.Process(signal.data(), signal.size(), out.data()));
    for (size_t n = 0; n < out.size(); n += 97) {
        double sum = 0.0;
        for (size_t k = 0; k < length; ++k) {
            if (2 * n + k + 1 >= length) {
                sum += taps.Tap(k) * signal[2 * n + k + 1 - length];
            }
        }
        EXPECT_NEAR(out[n], sum, 1e-5) << n;
    }
}

TEST(Decimator, FactorBringsTheRateCloseTo48KilohertzButNotBelow44Point1) {
    struct Case {
        float rate;
        unsigned factor;
    };
    const Case cases[] = {{8000.0f, 1},  {44100.0f, 1},  {48000.0f, 1},  {64000.0f, 1},  {88200.0f, 2},
                          {96000.0f, 2}, {176400.0f, 4}, {192000.0f, 4}, {384000.0f, 4}, {0.0f, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Decimator::FactorFor(c.rate), c.factor) << c.rate;
    }
}

} // namespace
} // namespace Quve

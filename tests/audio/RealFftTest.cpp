#include "audio/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/audio/KernelBuilds.h"
#include "tests/audio/ReferenceDft.h"

namespace Quve {
namespace {

using QuveTest::Noise;
using QuveTest::ReferenceDft;

class RealFftBuild : public QuveTest::EachKernelBuild {};
QUVE_FOR_EACH_KERNEL_BUILD(RealFftBuild);

// Every bin of every size the transform supports, as complex values and as scaled magnitudes,
// against the direct double-precision DFT.
// Noise excites all bins; the impulse and the pure tone check the phase convention and that
// nothing leaks into other bins.
TEST_P(RealFftBuild, MatchesDirectDftForEverySize) {
    for (size_t size = RealFft::SmallestSize; size <= 4096; size *= 2) {
        Noise noise(static_cast<uint32_t>(size));
        std::vector<std::vector<float>> inputs;
        std::vector<float> random(size);
        for (float& x : random) {
            x = noise.Next();
        }
        inputs.push_back(random);
        std::vector<float> impulse(size, 0.0f);
        impulse[size / 2 + 1] = 1.0f;
        inputs.push_back(impulse);
        std::vector<float> tone(size);
        for (size_t i = 0; i < size; ++i) {
            tone[i] = static_cast<float>(
                std::cos(2.0 * QuveTest::Pi * 3.0 * static_cast<double>(i) / static_cast<double>(size)));
        }
        inputs.push_back(tone);

        RealFft fft(size, GetParam());
        ASSERT_EQ(fft.Size(), size);
        ASSERT_EQ(fft.Build(), GetParam());
        const ReferenceDft reference(size);
        std::vector<float> re(size / 2 + 1);
        std::vector<float> im(size / 2 + 1);
        std::vector<float> magnitudes(size / 2);
        // Magnitudes can apply a window as it reads; any weights will do, these differ everywhere.
        std::vector<float> window(size);
        for (size_t i = 0; i < size; ++i) {
            window[i] = 0.25f + 0.75f * static_cast<float>(i % 7) / 6.0f;
        }
        std::vector<float> windowedMagnitudes(size / 2);
        // Rounding grows with the signal's energy and the number of stages.
        const double tolerance =
            2e-7 * std::sqrt(static_cast<double>(size)) * std::log2(static_cast<double>(size));
        for (size_t input = 0; input < inputs.size(); ++input) {
            fft.Transform(inputs[input].data(), re.data(), im.data());
            fft.Magnitudes(inputs[input].data(), magnitudes.data(), 0.5f);
            fft.Magnitudes(inputs[input].data(), windowedMagnitudes.data(), 0.5f, window.data());
            std::vector<float> windowed(size);
            for (size_t i = 0; i < size; ++i) {
                windowed[i] = inputs[input][i] * window[i];
            }
            for (size_t k = 0; k <= size / 2; ++k) {
                const std::complex<double> expected = reference.Bin(inputs[input].data(), k);
                if (k < size / 2) {
                    ASSERT_NEAR(magnitudes[k], 0.5 * std::abs(expected), tolerance)
                        << "size " << size << " bin " << k;
                    ASSERT_NEAR(windowedMagnitudes[k], 0.5 * std::abs(reference.Bin(windowed.data(), k)),
                                tolerance)
                        << "size " << size << " windowed bin " << k;
                }
                ASSERT_NEAR(re[k], expected.real(), tolerance)
                    << "size " << size << " input " << input << " bin " << k;
                ASSERT_NEAR(im[k], expected.imag(), tolerance)
                    << "size " << size << " input " << input << " bin " << k;
            }
        }
    }
}

TEST_P(RealFftBuild, RepeatedTransformsGiveIdenticalResults) {
    RealFft fft(2048, GetParam());
    Noise noise(7);
    std::vector<float> input(2048);
    for (float& x : input) {
        x = noise.Next();
    }
    std::vector<float> firstRe(1025), firstIm(1025), secondRe(1025), secondIm(1025);
    fft.Transform(input.data(), firstRe.data(), firstIm.data());
    fft.Transform(input.data(), secondRe.data(), secondIm.data());
    EXPECT_EQ(firstRe, secondRe);
    EXPECT_EQ(firstIm, secondIm);
}

// Asking for fewer bins changes none of those asked for, whichever end of the unpack they come
// from.
TEST_P(RealFftBuild, MagnitudesOfFewerBinsMatchTheFullSet) {
    for (size_t size : {size_t{32}, size_t{64}, size_t{2048}}) {
        RealFft fft(size, GetParam());
        Noise noise(static_cast<uint32_t>(size) + 1);
        std::vector<float> input(size);
        std::vector<float> window(size);
        for (size_t i = 0; i < size; ++i) {
            input[i] = noise.Next();
            window[i] = 0.5f + 0.5f * static_cast<float>(i % 5) / 4.0f;
        }
        std::vector<float> all(size / 2);
        fft.Magnitudes(input.data(), all.data(), 0.25f, window.data());
        for (size_t bins : {size_t{1}, size_t{7}, size / 4 + 1, size / 3, size / 2 - 1}) {
            std::vector<float> some(size / 2, -1.0f);
            fft.Magnitudes(input.data(), some.data(), 0.25f, window.data(), bins);
            for (size_t k = 0; k < bins; ++k) {
                ASSERT_EQ(some[k], all[k]) << "size " << size << " bins " << bins << " bin " << k;
            }
        }
    }
}

} // namespace
} // namespace Quve

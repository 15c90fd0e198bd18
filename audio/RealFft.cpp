#include "audio/RealFft.h"

#include <cmath>

#include "audio/RealFftKernels.inl"

namespace Quve {

const RealFftKernels::Entry RealFftKernels::Baseline = {Transform, Magnitudes};

namespace {

using RealFftKernels::Lanes;
using RealFftKernels::PassTwiddleBlock;

constexpr double Pi = 3.14159265358979323846;
// The passes load the butterfly after their last, never used: at most one group of 16 beyond
// the end of the work arrays.
constexpr size_t WorkPadding = 4 * Lanes;

// e^(-2 pi i k / n), computed in double so the tables carry no accumulated error.
void Twiddle(size_t k, size_t n, float& re, float& im) {
    const double angle = -2.0 * Pi * static_cast<double>(k) / static_cast<double>(n);
    re = static_cast<float>(std::cos(angle));
    im = static_cast<float>(std::sin(angle));
}

} // namespace

bool RealFft::Runs(KernelBuild kernelBuild) {
#if defined(QUVE_AVX2_FMA_KERNELS) && defined(QUVE_SIMD4_SSE2)
    return kernelBuild == KernelBuild::Baseline || CpuHasAvx2Fma();
#else
    return kernelBuild == KernelBuild::Baseline;
#endif
}

RealFft::RealFft(size_t fftSize, KernelBuild kernelBuild)
    : size(fftSize), half(fftSize / 2), build(Runs(kernelBuild) ? kernelBuild : KernelBuild::Baseline),
      kernels(&RealFftKernels::Baseline) {
#if defined(QUVE_AVX2_FMA_KERNELS) && defined(QUVE_SIMD4_SSE2)
    if (build == KernelBuild::Avx2Fma) {
        kernels = &RealFftKernels::Avx2Fma;
    }
#endif
    // The first pass takes four butterflies at a time in bit-reversed order of their groups.
    const size_t groups = half / 4;
    unsigned groupBits = 0;
    while ((size_t{1} << groupBits) < groups) {
        ++groupBits;
    }
    groupOrder.resize(groups);
    for (size_t i = 0; i < groups; ++i) {
        uint32_t reversed = 0;
        for (unsigned b = 0; b < groupBits; ++b) {
            reversed |= static_cast<uint32_t>((i >> b) & 1u) << (groupBits - 1 - b);
        }
        groupOrder[i] = reversed;
    }

    // After the first pass (quarter 1, no twiddles) each radix-4 pass is four times wider.
    size_t quarter = 4;
    for (; quarter * 4 <= half; quarter *= 4) {
        const size_t offset = passTwiddles.size();
        passes.push_back({quarter, offset});
        passTwiddles.resize(offset + 6 * quarter);
        for (size_t k = 0; k < quarter; ++k) {
            float* block = passTwiddles.data() + offset + (k / Lanes) * PassTwiddleBlock + k % Lanes;
            for (size_t power = 1; power <= 3; ++power) {
                Twiddle(power * k, 4 * quarter, block[(2 * power - 2) * Lanes],
                        block[(2 * power - 1) * Lanes]);
            }
        }
    }
    // The passes so far complete the stages up to span `quarter`.
    finalRadixTwo = quarter * 2 == half;
    if (finalRadixTwo) {
        radixTwoTwiddleRe.resize(half / 2);
        radixTwoTwiddleIm.resize(half / 2);
        for (size_t k = 0; k < half / 2; ++k) {
            Twiddle(k, half, radixTwoTwiddleRe[k], radixTwoTwiddleIm[k]);
        }
    }

    // Unpack pairs bin k with bin half - k, so it needs W_N^k only up to k = half/2.
    unpackTwiddleRe.resize(half / 2 + 1 + Lanes);
    unpackTwiddleIm.resize(half / 2 + 1 + Lanes);
    for (size_t k = 0; k <= half / 2; ++k) {
        Twiddle(k, size, unpackTwiddleRe[k], unpackTwiddleIm[k]);
    }
    // The passes and the unpack load one block beyond their last, never used: the tables and
    // the work arrays have room for it.
    passTwiddles.resize(passTwiddles.size() + PassTwiddleBlock);
    workRe.assign(half + WorkPadding, 0.0f);
    workIm.assign(half + WorkPadding, 0.0f);
}

RealFftKernels::Plan RealFft::KernelPlan() {
    return {half,
            groupOrder.data(),
            passes.data(),
            passes.size(),
            passTwiddles.data(),
            finalRadixTwo,
            radixTwoTwiddleRe.data(),
            radixTwoTwiddleIm.data(),
            unpackTwiddleRe.data(),
            unpackTwiddleIm.data(),
            workRe.data(),
            workIm.data()};
}

void RealFft::Transform(const float* input, float* outRe, float* outIm) {
    kernels->transform(KernelPlan(), input, outRe, outIm);
}

void RealFft::Magnitudes(const float* input, float* out, float scale, const float* window, size_t bins) {
    kernels->magnitudes(KernelPlan(), input, out, scale, window, bins);
}

} // namespace Quve

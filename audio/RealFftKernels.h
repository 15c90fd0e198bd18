#pragma once

#include <cstddef>
#include <cstdint>

namespace Quve::RealFftKernels {

inline constexpr size_t Lanes = 4;
// One block of four k in a radix-4 pass's table: W^k, W^2k, W^3k, each as four real parts and
// four imaginary parts.
inline constexpr size_t PassTwiddleBlock = 6 * Lanes;

struct RadixFourPass {
    size_t quarter;       // distance between the four inputs of a butterfly
    size_t twiddleOffset; // per block of four k: W^k, W^2k, W^3k, real parts then imaginary
};

// A RealFft's tables and work arrays, as its kernels see them.
struct Plan {
    size_t half;
    const uint32_t* groupOrder; // half/4 entries: the bit-reversed order of the first pass
    const RadixFourPass* passes;
    size_t passCount;
    const float* passTwiddles;
    bool finalRadixTwo;
    const float* radixTwoTwiddleRe; // W_half^k, k < half/2
    const float* radixTwoTwiddleIm;
    const float* unpackTwiddleRe; // W_N^k, k <= half/2
    const float* unpackTwiddleIm;
    float* workRe;
    float* workIm;
};

// RealFft::Transform and RealFft::Magnitudes, built from audio/RealFftKernels.inl once for the
// baseline (RealFft.cpp) and once for AVX2 and FMA (RealFftAvx2.cpp).
struct Entry {
    void (*transform)(const Plan& plan, const float* input, float* outRe, float* outIm);
    void (*magnitudes)(const Plan& plan, const float* input, float* out, float scale, const float* window,
                       size_t bins);
};

extern const Entry Baseline;
extern const Entry Avx2Fma;

} // namespace Quve::RealFftKernels

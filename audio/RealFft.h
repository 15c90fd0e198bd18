#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/RealFftKernels.h"
#include "common/KernelBuild.h"

namespace Quve {

// Forward DFT of a real signal, X[k] = sum x[n] e^(-2 pi i k n / N), for a power-of-two N of
// at least 32. The N real samples are packed into N/2 complex values (even samples real, odd
// samples imaginary), transformed by an iterative decimation-in-time FFT over bit-reversed
// input (radix-4 passes, each two radix-2 stages fused, and one radix-2 pass when log2(N/2) is
// odd) and unpacked into the N/2 + 1 non-redundant bins. All tables are built once; neither
// Transform nor Magnitudes allocates. The kernels come in two builds, for the baseline and for
// AVX2 with FMA; each transform keeps the one it was made with.
class RealFft {
public:
    static constexpr size_t SmallestSize = 32;

    // A build this program lacks or this processor cannot run gives the baseline one.
    explicit RealFft(size_t size, KernelBuild build = FastestKernelBuild());

    // Whether this program has that build of the kernels and this processor runs it.
    static bool Runs(KernelBuild build);

    size_t Size() const { return size; }
    KernelBuild Build() const { return build; }

    // Writes bins 0..N/2 (N/2 + 1 values each) to outRe and outIm.
    void Transform(const float* input, float* outRe, float* outIm);

    // Writes |X[k]| * scale for k = 0..N/2 - 1 to out (N/2 values); with a window (N values), X
    // is the transform of input[n] * window[n]. With bins less than N/2 only k < bins are sure
    // to be written, which spares the square roots of the rest.
    void Magnitudes(const float* input, float* out, float scale, const float* window = nullptr,
                    size_t bins = SIZE_MAX);

private:
    RealFftKernels::Plan KernelPlan();

    size_t size;
    size_t half;
    KernelBuild build;
    const RealFftKernels::Entry* kernels;
    std::vector<uint32_t> groupOrder; // half/4 entries: the bit-reversed order of the first pass
    std::vector<RealFftKernels::RadixFourPass> passes;
    std::vector<float> passTwiddles;
    bool finalRadixTwo = false;
    std::vector<float> radixTwoTwiddleRe; // W_half^k, k < half/2
    std::vector<float> radixTwoTwiddleIm;
    std::vector<float> unpackTwiddleRe; // W_N^k, k <= half/2
    std::vector<float> unpackTwiddleIm;
    std::vector<float> workRe;
    std::vector<float> workIm;
};

} // namespace Quve

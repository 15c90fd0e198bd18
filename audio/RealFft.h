#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quve {

// Forward DFT of a real signal, X[k] = sum x[n] e^(-2 pi i k n / N), for a power-of-two N of
// at least 32. The N real samples are packed into N/2 complex values (even samples real, odd
// samples imaginary), transformed by an iterative decimation-in-time FFT over bit-reversed
// input (radix-4 passes, each two radix-2 stages fused, and one radix-2 pass when log2(N/2) is
// odd) and unpacked into the N/2 + 1 non-redundant bins. All tables are built once; neither
// Transform nor Magnitudes allocates.
class RealFft {
public:
    static constexpr size_t SmallestSize = 32;

    explicit RealFft(size_t size);

    size_t Size() const { return size; }

    // Writes bins 0..N/2 (N/2 + 1 values each) to outRe and outIm.
    void Transform(const float* input, float* outRe, float* outIm);

    // Writes |X[k]| * scale for k = 0..N/2 - 1 to out (N/2 values); with a window (N values), X
    // is the transform of input[n] * window[n]. With bins less than N/2 only k < bins are sure
    // to be written, which spares the square roots of the rest.
    void Magnitudes(const float* input, float* out, float scale, const float* window = nullptr,
                    size_t bins = SIZE_MAX);

private:
    struct RadixFourPass {
        size_t quarter;       // distance between the four inputs of a butterfly
        size_t twiddleOffset; // per block of four k: W^k, W^2k, W^3k, real parts then imaginary
    };

    void Forward(const float* input, const float* window);
    template <bool Windowed>
    void FirstPassFromInput(const float* input, const float* window);
    void RadixFourPasses();
    void FinalRadixTwoPass();
    template <typename Sink>
    void Unpack(Sink sink);

    size_t size;
    size_t half;
    std::vector<uint32_t> groupOrder; // half/4 entries: the bit-reversed order of the first pass
    std::vector<RadixFourPass> passes;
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

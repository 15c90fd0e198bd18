#include "audio/RealFft.h"

#include <cmath>

#include "common/Simd4.h"

namespace Quve {

namespace {

constexpr double Pi = 3.14159265358979323846;

// e^(-2 pi i k / n), computed in double so the tables carry no accumulated error.
void Twiddle(size_t k, size_t n, float& re, float& im) {
    const double angle = -2.0 * Pi * static_cast<double>(k) / static_cast<double>(n);
    re = static_cast<float>(std::cos(angle));
    im = static_cast<float>(std::sin(angle));
}

struct Complex4 {
    Simd4 re;
    Simd4 im;
};

inline Complex4 Load(const float* re, const float* im, size_t i) {
    return {Load4(re + i), Load4(im + i)};
}
inline void Store(float* re, float* im, size_t i, Complex4 z) {
    Store4(re + i, z.re);
    Store4(im + i, z.im);
}
inline Complex4 operator+(Complex4 a, Complex4 b) {
    return {a.re + b.re, a.im + b.im};
}
inline Complex4 operator-(Complex4 a, Complex4 b) {
    return {a.re - b.re, a.im - b.im};
}
inline Complex4 operator*(Complex4 a, Complex4 b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// z * (-i)
inline Complex4 TimesMinusI(Complex4 z) {
    return {z.im, Splat4(0.0f) - z.re};
}

} // namespace

RealFft::RealFft(size_t fftSize) : size(fftSize), half(fftSize / 2) {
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
        const size_t offset = passTwiddleRe.size();
        passes.push_back({quarter, offset});
        passTwiddleRe.resize(offset + 3 * quarter);
        passTwiddleIm.resize(offset + 3 * quarter);
        for (size_t power = 1; power <= 3; ++power) {
            for (size_t k = 0; k < quarter; ++k) {
                const size_t slot = offset + (power - 1) * quarter + k;
                Twiddle(power * k, 4 * quarter, passTwiddleRe[slot], passTwiddleIm[slot]);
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
    unpackTwiddleRe.resize(half / 2 + 1);
    unpackTwiddleIm.resize(half / 2 + 1);
    for (size_t k = 0; k <= half / 2; ++k) {
        Twiddle(k, size, unpackTwiddleRe[k], unpackTwiddleIm[k]);
    }
    workRe.assign(half, 0.0f);
    workIm.assign(half, 0.0f);
}

void RealFft::Transform(const float* input, float* outRe, float* outIm) {
    Forward(input, nullptr);
    Unpack([outRe, outIm](size_t k, Simd4 re, Simd4 im) {
        Store4(outRe + k, re);
        Store4(outIm + k, im);
    });
    outRe[0] = workRe[0] + workIm[0];
    outIm[0] = 0.0f;
    outRe[half] = workRe[0] - workIm[0];
    outIm[half] = 0.0f;
}

void RealFft::Magnitudes(const float* input, float* out, float scale, const float* window) {
    Forward(input, window);
    const Simd4 factor = Splat4(scale);
    Unpack(
        [out, factor](size_t k, Simd4 re, Simd4 im) { Store4(out + k, Sqrt4(re * re + im * im) * factor); });
    out[0] = std::fabs(workRe[0] + workIm[0]) * scale;
}

void RealFft::Forward(const float* input, const float* window) {
    if (window != nullptr) {
        FirstPassFromInput<true>(input, window);
    } else {
        FirstPassFromInput<false>(input, nullptr);
    }
    RadixFourPasses();
    if (finalRadixTwo) {
        FinalRadixTwoPass();
    }
}

// Reads the packed complex input in bit-reversed order and runs the stages of span 2 and 4
// on it (every twiddle is 1 or -i), four butterflies at a time. With G = half/4, butterfly
// group g takes z[rev(g) + {0, 2G, G, 3G}] (rev over log2 G bits), so four consecutive rev(g)
// read four consecutive complex values from each of the four quarters of the input. Named
// values rather than small arrays keep everything in registers. A window is applied as the
// samples are read.
template <bool Windowed>
void RealFft::FirstPassFromInput(const float* input, const float* window) {
    float* re = workRe.data();
    float* im = workIm.data();
    const size_t groups = half / 4;
    // Four interleaved complex values (re, im, re, im, ..) from sample offset on.
    const auto read = [input, window](size_t offset) {
        Simd4 low = Load4(input + offset);
        Simd4 high = Load4(input + offset + 4);
        if constexpr (Windowed) {
            low = low * Load4(window + offset);
            high = high * Load4(window + offset + 4);
        }
        Complex4 z;
        Deinterleave4(low, high, z.re, z.im);
        return z;
    };
    for (size_t r = 0; r < groups; r += 4) {
        const Complex4 x0 = read(2 * r);
        const Complex4 x1 = read(2 * (2 * groups + r));
        const Complex4 x2 = read(2 * (groups + r));
        const Complex4 x3 = read(2 * (3 * groups + r));
        const Complex4 a1 = x0 + x1;
        const Complex4 b1 = x0 - x1;
        const Complex4 c1 = x2 + x3;
        const Complex4 d1 = TimesMinusI(x2 - x3);
        Complex4 out0 = a1 + c1;
        Complex4 out1 = b1 + d1;
        Complex4 out2 = a1 - c1;
        Complex4 out3 = b1 - d1;
        Transpose4(out0.re, out1.re, out2.re, out3.re);
        Transpose4(out0.im, out1.im, out2.im, out3.im);
        const uint32_t* order = groupOrder.data() + r;
        Store(re, im, 4 * size_t{order[0]}, out0);
        Store(re, im, 4 * size_t{order[1]}, out1);
        Store(re, im, 4 * size_t{order[2]}, out2);
        Store(re, im, 4 * size_t{order[3]}, out3);
    }
}

// Two radix-2 stages (spans 2q and 4q) in one pass. With W = W_4q, the butterfly on
// a = x[j+k], b = x[j+q+k], c = x[j+2q+k], d = x[j+3q+k] is
//   a' = a + bW^2k, b' = a - bW^2k, s = cW^k + dW^3k, t = (cW^k - dW^3k)(-i)
//   x[j+k] = a' + s, x[j+2q+k] = a' - s, x[j+q+k] = b' + t, x[j+3q+k] = b' - t.
void RealFft::RadixFourPasses() {
    for (const RadixFourPass& pass : passes) {
        const size_t q = pass.quarter;
        const float* w1r = passTwiddleRe.data() + pass.twiddleOffset;
        const float* w1i = passTwiddleIm.data() + pass.twiddleOffset;
        const float* w2r = w1r + q;
        const float* w2i = w1i + q;
        const float* w3r = w2r + q;
        const float* w3i = w2i + q;
        for (size_t j = 0; j < half; j += 4 * q) {
            float* r0 = workRe.data() + j;
            float* i0 = workIm.data() + j;
            float* r1 = r0 + q;
            float* i1 = i0 + q;
            float* r2 = r1 + q;
            float* i2 = i1 + q;
            float* r3 = r2 + q;
            float* i3 = i2 + q;
            for (size_t k = 0; k < q; k += 4) {
                const Complex4 a = Load(r0, i0, k);
                const Complex4 b = Load(r1, i1, k) * Load(w2r, w2i, k);
                const Complex4 c = Load(r2, i2, k) * Load(w1r, w1i, k);
                const Complex4 d = Load(r3, i3, k) * Load(w3r, w3i, k);
                const Complex4 a1 = a + b;
                const Complex4 b1 = a - b;
                const Complex4 s = c + d;
                const Complex4 t = TimesMinusI(c - d);
                Store(r0, i0, k, a1 + s);
                Store(r2, i2, k, a1 - s);
                Store(r1, i1, k, b1 + t);
                Store(r3, i3, k, b1 - t);
            }
        }
    }
}

// The last stage (span half) when log2(half) is odd.
void RealFft::FinalRadixTwoPass() {
    float* re = workRe.data();
    float* im = workIm.data();
    const size_t h = half / 2;
    for (size_t k = 0; k < h; k += 4) {
        const Complex4 a = Load(re, im, k);
        const Complex4 t = Load(re, im, h + k) * Load(radixTwoTwiddleRe.data(), radixTwoTwiddleIm.data(), k);
        Store(re, im, k, a + t);
        Store(re, im, h + k, a - t);
    }
}

// With Z the half-size transform of z[n] = x[2n] + i x[2n+1], A = Z[k] and B = Z[h-k]:
//   E = (A + conj B) / 2, O = (A - conj B) / (2i), X[k] = E + W_N^k O, X[h-k] = conj(E - W_N^k O),
// so one pair of loads and one twiddle product give a bin from each end. Blocks of four start
// at k = 1, 5, .., h/2 - 3 and meet at h/2, which both ends compute alike. Bins 0 and h are
// the caller's (re[0] + im[0] and re[0] - im[0]). Hands bins k..k+3 to the sink.
template <typename Sink>
void RealFft::Unpack(Sink sink) {
    const float* re = workRe.data();
    const float* im = workIm.data();
    const Simd4 halfScale = Splat4(0.5f);
    for (size_t k = 1; k + 3 <= half / 2; k += 4) {
        const size_t mirror = half - k - 3;
        const Simd4 ar = Load4(re + k);
        const Simd4 ai = Load4(im + k);
        const Simd4 br = Reverse4(Load4(re + mirror));
        const Simd4 bi = Reverse4(Load4(im + mirror));
        const Simd4 wr = Load4(unpackTwiddleRe.data() + k);
        const Simd4 wi = Load4(unpackTwiddleIm.data() + k);
        const Simd4 evenRe = ar + br;
        const Simd4 evenIm = ai - bi;
        const Simd4 oddRe = ai + bi;
        const Simd4 oddIm = br - ar;
        // Summed in the order that keeps the rounding of the large bins of a pure tone smallest.
        const Simd4 lowRe = (evenRe + wr * oddRe) - wi * oddIm;
        const Simd4 lowIm = (evenIm + wr * oddIm) + wi * oddRe;
        const Simd4 highRe = (evenRe - wr * oddRe) + wi * oddIm;
        const Simd4 highIm = (wr * oddIm - evenIm) + wi * oddRe;
        sink(k, lowRe * halfScale, lowIm * halfScale);
        sink(mirror, Reverse4(highRe * halfScale), Reverse4(highIm * halfScale));
    }
}

} // namespace Quve

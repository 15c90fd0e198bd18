// The FFT's kernels, included by RealFft.cpp (the baseline build) and RealFftAvx2.cpp (built for
// AVX2 and FMA). Everything here has internal linkage, so the two builds never merge; each file
// names its own Entry.
#include <cmath>

#include "audio/RealFftKernels.h"
#include "common/Simd4.h"

namespace Quve::RealFftKernels {

namespace {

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
    return {MulSub4(a.re, b.re, a.im * b.im), MulAdd4(a.re, b.im, a.im * b.re)};
}

// Reads the packed complex input in bit-reversed order and runs the stages of span 2 and 4
// on it (every twiddle is 1 or -i), four butterflies at a time. With G = half/4, butterfly
// group g takes z[rev(g) + {0, G, 2G, 3G}] (rev over log2 G bits), so four consecutive rev(g)
// read consecutive complex values from each of the four quarters of the input. They stay
// interleaved as read, two groups to a vector, so that one 4 x 4 transpose turns the four
// bins of two groups into their real and imaginary parts. A window is applied as the samples
// are read.
template <bool Windowed>
void FirstPassFromInput(const Plan& plan, const float* input, const float* window) {
    float* re = plan.workRe;
    float* im = plan.workIm;
    const size_t groups = plan.half / 4;
    // Two interleaved complex values (re, im, re, im) from sample offset on.
    const auto read = [input, window](size_t offset) {
        if constexpr (Windowed) {
            return Load4(input + offset) * Load4(window + offset);
        } else {
            return Load4(input + offset);
        }
    };
    // The four-point DFT of the groups whose values start at sample offset first, first + 2G,
    // .., which leaves bin t of both groups in x[t].
    const auto dft = [&read, groups](size_t first, Simd4(&x)[4]) {
        const Simd4 x0 = read(first);
        const Simd4 x1 = read(first + 2 * groups);
        const Simd4 x2 = read(first + 4 * groups);
        const Simd4 x3 = read(first + 6 * groups);
        const Simd4 sum02 = x0 + x2;
        const Simd4 diff02 = x0 - x2;
        const Simd4 sum13 = x1 + x3;
        const Simd4 turned13 = PairsTimesMinusI4(x1 - x3);
        x[0] = sum02 + sum13;
        x[1] = diff02 + turned13;
        x[2] = sum02 - sum13;
        x[3] = diff02 - turned13;
    };
    const uint32_t* order = plan.groupOrder;
    // Two groups at a time.
    for (size_t r = 0; r < groups; r += 2) {
        Simd4 x[4];
        dft(2 * r, x);
        // Rows: re and im of the first group, then of the second.
        Transpose4(x[0], x[1], x[2], x[3]);
        const size_t first = 4 * size_t{order[r]};
        const size_t second = 4 * size_t{order[r + 1]};
        Store4(re + first, x[0]);
        Store4(im + first, x[1]);
        Store4(re + second, x[2]);
        Store4(im + second, x[3]);
    }
}

// Two radix-2 stages (spans 2q and 4q) in one pass. With W = W_4q, the butterfly on
// a = x[j+k], b = x[j+q+k], c = x[j+2q+k], d = x[j+3q+k] is
//   a' = a + bW^2k, b' = a - bW^2k, s = cW^k + dW^3k, t = (cW^k - dW^3k)(-i)
//   x[j+k] = a' + s, x[j+2q+k] = a' - s, x[j+q+k] = b' + t, x[j+3q+k] = b' - t.
// Each iteration loads the next butterfly's values after storing its own: GCC otherwise loads
// every value it multiplies twice rather than copy a register, and the loads, not the
// arithmetic, would set the pace.
void RadixFourPasses(const Plan& plan) {
    struct Butterfly {
        Complex4 a, b, c, d, w1, w2, w3;
    };
    const auto compute = [](const Butterfly& in, float* r0, float* i0, size_t q, size_t k) {
        const Complex4 b = in.b * in.w2;
        const Complex4 c = in.c * in.w1;
        const Complex4 d = in.d * in.w3;
        const Complex4 a1 = in.a + b;
        const Complex4 b1 = in.a - b;
        const Complex4 s = c + d;
        // t = (c - d)(-i) = (u.im, -u.re)
        const Complex4 u = c - d;
        Store(r0, i0, k, a1 + s);
        Store(r0, i0, 2 * q + k, a1 - s);
        Store(r0, i0, q + k, {b1.re + u.im, b1.im - u.re});
        Store(r0, i0, 3 * q + k, {b1.re - u.im, b1.im + u.re});
    };
    float* re = plan.workRe;
    float* im = plan.workIm;
    const size_t half = plan.half;
    for (size_t p = 0; p < plan.passCount; ++p) {
        const RadixFourPass& pass = plan.passes[p];
        const size_t q = pass.quarter;
        const float* table = plan.passTwiddles + pass.twiddleOffset;
        // w: the twiddles of the block of four k.
        const auto load = [q](const float* r0, const float* i0, size_t k, const float* w) {
            return Butterfly{Load(r0, i0, k),
                             Load(r0, i0, q + k),
                             Load(r0, i0, 2 * q + k),
                             Load(r0, i0, 3 * q + k),
                             Load(w, w + Lanes, 0),
                             Load(w, w + Lanes, 2 * Lanes),
                             Load(w, w + Lanes, 4 * Lanes)};
        };
        if (q == Lanes) {
            // One butterfly per group of 16, all with the same twiddles.
            Butterfly next = load(re, im, 0, table);
            for (size_t j = 0; j < half; j += 4 * q) {
                const Butterfly current = next;
                compute(current, re + j, im + j, q, 0);
                // Past the last group this reads the padding, and is never used.
                const size_t following = j + 4 * q;
                next = Butterfly{Load(re, im, following),
                                 Load(re, im, following + q),
                                 Load(re, im, following + 2 * q),
                                 Load(re, im, following + 3 * q),
                                 current.w1,
                                 current.w2,
                                 current.w3};
            }
            continue;
        }
        for (size_t j = 0; j < half; j += 4 * q) {
            float* r0 = re + j;
            float* i0 = im + j;
            // The load after the last butterfly reads past the group, at worst into the
            // padding at the end of the arrays, and is never used.
            Butterfly next = load(r0, i0, 0, table);
            const float* w = table;
            for (size_t k = 0; k < q; k += Lanes) {
                const Butterfly current = next;
                compute(current, r0, i0, q, k);
                w += PassTwiddleBlock;
                next = load(r0, i0, k + Lanes, w);
            }
        }
    }
}

// The last stage (span half) when log2(half) is odd.
void FinalRadixTwoPass(const Plan& plan) {
    float* re = plan.workRe;
    float* im = plan.workIm;
    const size_t h = plan.half / 2;
    for (size_t k = 0; k < h; k += 4) {
        const Complex4 a = Load(re, im, k);
        const Complex4 t = Load(re, im, h + k) * Load(plan.radixTwoTwiddleRe, plan.radixTwoTwiddleIm, k);
        Store(re, im, k, a + t);
        Store(re, im, h + k, a - t);
    }
}

void Forward(const Plan& plan, const float* input, const float* window) {
    if (window != nullptr) {
        FirstPassFromInput<true>(plan, input, window);
    } else {
        FirstPassFromInput<false>(plan, input, nullptr);
    }
    RadixFourPasses(plan);
    if (plan.finalRadixTwo) {
        FinalRadixTwoPass(plan);
    }
}

// With Z the half-size transform of z[n] = x[2n] + i x[2n+1], A = Z[k] and B = Z[h-k]:
//   E = (A + conj B) / 2, O = (A - conj B) / (2i), X[k] = E + W_N^k O, X[h-k] = conj(E - W_N^k O),
// so one pair of loads and one twiddle product give a bin from each end. Blocks of four start
// at k = 1, 5, .., h/2 - 3 and meet at h/2, which both ends compute alike. Bins 0 and h are
// the caller's (re[0] + im[0] and re[0] - im[0]). Hands the sink bins k..k+3 and, in reverse
// lane order, mirror + 3 .. mirror, all without the factor 1/2.
template <typename Sink>
void Unpack(const Plan& plan, Sink sink) {
    const float* re = plan.workRe;
    const float* im = plan.workIm;
    struct Pair {
        Simd4 ar, ai, br, bi, wr, wi;
    };
    // Copies, as the sink's stores might otherwise change them for all the compiler knows.
    const size_t h = plan.half;
    const float* twiddleRe = plan.unpackTwiddleRe;
    const float* twiddleIm = plan.unpackTwiddleIm;
    // As in the passes, the next pair is loaded ahead so each value is loaded once.
    const auto load = [=](size_t k) {
        const size_t mirror = h - k - 3;
        return Pair{Load4(re + k),
                    Load4(im + k),
                    Reverse4(Load4(re + mirror)),
                    Reverse4(Load4(im + mirror)),
                    Load4(twiddleRe + k),
                    Load4(twiddleIm + k)};
    };
    const size_t last = h / 2 - 3;
    Pair next = load(1);
    for (size_t k = 1; k <= last; k += Lanes) {
        const Pair p = next;
        const Simd4 evenRe = p.ar + p.br;
        const Simd4 evenIm = p.ai - p.bi;
        const Simd4 oddRe = p.ai + p.bi;
        const Simd4 oddIm = p.br - p.ar;
        // Summed in the order that keeps the rounding of the large bins of a pure tone smallest.
        const Simd4 lowRe = NegMulAdd4(p.wi, oddIm, MulAdd4(p.wr, oddRe, evenRe));
        const Simd4 lowIm = MulAdd4(p.wi, oddRe, MulAdd4(p.wr, oddIm, evenIm));
        const Simd4 highRe = MulAdd4(p.wi, oddIm, NegMulAdd4(p.wr, oddRe, evenRe));
        const Simd4 highIm = MulAdd4(p.wi, oddRe, MulSub4(p.wr, oddIm, evenIm));
        sink(k, Complex4{lowRe, lowIm}, h - k - 3, Complex4{highRe, highIm});
        // Past the last pair this reads into the padding of the twiddles, and is never used.
        next = load(k + Lanes);
    }
}

void Transform(const Plan& plan, const float* input, float* outRe, float* outIm) {
    Forward(plan, input, nullptr);
    const Simd4 halfScale = Splat4(0.5f);
    Unpack(plan, [outRe, outIm, halfScale](size_t k, Complex4 low, size_t mirror, Complex4 high) {
        Store4(outRe + k, low.re * halfScale);
        Store4(outIm + k, low.im * halfScale);
        Store4(outRe + mirror, Reverse4(high.re * halfScale));
        Store4(outIm + mirror, Reverse4(high.im * halfScale));
    });
    const float* re = plan.workRe;
    const float* im = plan.workIm;
    const size_t half = plan.half;
    outRe[0] = re[0] + im[0];
    outIm[0] = 0.0f;
    outRe[half] = re[0] - im[0];
    outIm[half] = 0.0f;
}

void Magnitudes(const Plan& plan, const float* input, float* out, float scale, const float* window,
                size_t bins) {
    Forward(plan, input, window);
    // Unpack leaves out its factor 1/2, which scales a magnitude exactly.
    const Simd4 factor = Splat4(0.5f * scale);
    const auto magnitude = [factor](Complex4 z) { return Sqrt4(MulAdd4(z.re, z.re, z.im * z.im)) * factor; };
    Unpack(plan, [out, magnitude, bins](size_t k, Complex4 low, size_t mirror, Complex4 high) {
        Store4(out + k, magnitude(low));
        if (mirror < bins) {
            Store4(out + mirror, Reverse4(magnitude(high)));
        }
    });
    out[0] = std::fabs(plan.workRe[0] + plan.workIm[0]) * scale;
}

} // namespace

} // namespace Quve::RealFftKernels

#include "audio/RealFft.h"

#include <cmath>

#include "common/Simd4.h"

namespace Quve {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr size_t Lanes = 4;
// One block of four k in a radix-4 pass's table: W^k, W^2k, W^3k, each as four real parts and
// four imaginary parts.
constexpr size_t PassTwiddleBlock = 6 * Lanes;
// The passes load the butterfly after their last, never used: at most one group of 16 beyond
// the end of the work arrays.
constexpr size_t WorkPadding = 4 * Lanes;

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

void RealFft::Transform(const float* input, float* outRe, float* outIm) {
    Forward(input, nullptr);
    const Simd4 halfScale = Splat4(0.5f);
    Unpack([outRe, outIm, halfScale](size_t k, Complex4 low, size_t mirror, Complex4 high) {
        Store4(outRe + k, low.re * halfScale);
        Store4(outIm + k, low.im * halfScale);
        Store4(outRe + mirror, Reverse4(high.re * halfScale));
        Store4(outIm + mirror, Reverse4(high.im * halfScale));
    });
    outRe[0] = workRe[0] + workIm[0];
    outIm[0] = 0.0f;
    outRe[half] = workRe[0] - workIm[0];
    outIm[half] = 0.0f;
}

void RealFft::Magnitudes(const float* input, float* out, float scale, const float* window, size_t bins) {
    Forward(input, window);
    // Unpack leaves out its factor 1/2, which scales a magnitude exactly.
    const Simd4 factor = Splat4(0.5f * scale);
    const auto magnitude = [factor](Complex4 z) { return Sqrt4(z.re * z.re + z.im * z.im) * factor; };
    Unpack([out, magnitude, bins](size_t k, Complex4 low, size_t mirror, Complex4 high) {
        Store4(out + k, magnitude(low));
        if (mirror < bins) {
            Store4(out + mirror, Reverse4(magnitude(high)));
        }
    });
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
// group g takes z[rev(g) + {0, G, 2G, 3G}] (rev over log2 G bits), so four consecutive rev(g)
// read consecutive complex values from each of the four quarters of the input. They stay
// interleaved as read, two groups to a vector, so that one 4 x 4 transpose turns the four
// bins of two groups into their real and imaginary parts. A window is applied as the samples
// are read.
template <bool Windowed>
void RealFft::FirstPassFromInput(const float* input, const float* window) {
    float* re = workRe.data();
    float* im = workIm.data();
    const size_t groups = half / 4;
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
    const uint32_t* order = groupOrder.data(); // a copy, which the stores cannot touch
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
void RealFft::RadixFourPasses() {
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
    float* re = workRe.data();
    float* im = workIm.data();
    for (const RadixFourPass& pass : passes) {
        const size_t q = pass.quarter;
        const float* table = passTwiddles.data() + pass.twiddleOffset;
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
// the caller's (re[0] + im[0] and re[0] - im[0]). Hands the sink bins k..k+3 and, in reverse
// lane order, mirror + 3 .. mirror, all without the factor 1/2.
template <typename Sink>
void RealFft::Unpack(Sink sink) {
    const float* re = workRe.data();
    const float* im = workIm.data();
    struct Pair {
        Simd4 ar, ai, br, bi, wr, wi;
    };
    // Copies, as the sink's stores might otherwise change them for all the compiler knows.
    const size_t h = half;
    const float* twiddleRe = unpackTwiddleRe.data();
    const float* twiddleIm = unpackTwiddleIm.data();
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
        const Simd4 lowRe = (evenRe + p.wr * oddRe) - p.wi * oddIm;
        const Simd4 lowIm = (evenIm + p.wr * oddIm) + p.wi * oddRe;
        const Simd4 highRe = (evenRe - p.wr * oddRe) + p.wi * oddIm;
        const Simd4 highIm = (p.wr * oddIm - evenIm) + p.wi * oddRe;
        sink(k, Complex4{lowRe, lowIm}, h - k - 3, Complex4{highRe, highIm});
        // Past the last pair this reads into the padding of the twiddles, and is never used.
        next = load(k + Lanes);
    }
}

} // namespace Quve

#include "audio/RealFft.h"

#include <cmath>

#include "audio/Float4.h"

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
    Float4 re;
    Float4 im;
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
    unsigned bits = 0;
    while ((size_t{1} << bits) < half) {
        ++bits;
    }
    bitReverse.resize(half);
    for (size_t i = 0; i < half; ++i) {
        uint32_t reversed = 0;
        for (unsigned b = 0; b < bits; ++b) {
            reversed |= static_cast<uint32_t>((i >> b) & 1u) << (bits - 1 - b);
        }
        bitReverse[i] = reversed;
    }

    // The first radix-4 pass (quarter 1) needs no twiddles; the later ones grow by four.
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

    unpackTwiddleRe.resize(half);
    unpackTwiddleIm.resize(half);
    for (size_t k = 0; k < half; ++k) {
        Twiddle(k, size, unpackTwiddleRe[k], unpackTwiddleIm[k]);
    }
    workRe.assign(half + 4, 0.0f);
    workIm.assign(half + 4, 0.0f);
}

void RealFft::Transform(const float* input, float* outRe, float* outIm) {
    LoadBitReversed(input);
    FirstRadixFourPass();
    RadixFourPasses();
    if (finalRadixTwo) {
        FinalRadixTwoPass();
    }
    Unpack(outRe, outIm);
}

void RealFft::LoadBitReversed(const float* input) {
    float* re = workRe.data();
    float* im = workIm.data();
    for (size_t i = 0; i < half; ++i) {
        const size_t source = 2 * static_cast<size_t>(bitReverse[i]);
        re[i] = input[source];
        im[i] = input[source + 1];
    }
}

// Stages of span 2 and 4 together: every twiddle is 1 or -i.
void RealFft::FirstRadixFourPass() {
    float* re = workRe.data();
    float* im = workIm.data();
    for (size_t j = 0; j < half; j += 4) {
        const float a1r = re[j] + re[j + 1], a1i = im[j] + im[j + 1];
        const float b1r = re[j] - re[j + 1], b1i = im[j] - im[j + 1];
        const float c1r = re[j + 2] + re[j + 3], c1i = im[j + 2] + im[j + 3];
        const float d1r = re[j + 2] - re[j + 3], d1i = im[j + 2] - im[j + 3];
        re[j] = a1r + c1r;
        im[j] = a1i + c1i;
        re[j + 2] = a1r - c1r;
        im[j + 2] = a1i - c1i;
        // d1 * (-i) = (d1i, -d1r)
        re[j + 1] = b1r + d1i;
        im[j + 1] = b1i - d1r;
        re[j + 3] = b1r - d1i;
        im[j + 3] = b1i + d1r;
    }
}

// Two radix-2 stages (spans 2q and 4q) in one pass. With W = W_4q, the butterfly on
// a = x[j+k], b = x[j+q+k], c = x[j+2q+k], d = x[j+3q+k] is
//   a' = a + bW^2k, b' = a - bW^2k, s = cW^k + dW^3k, t = (cW^k - dW^3k)(-i)
//   x[j+k] = a' + s, x[j+2q+k] = a' - s, x[j+q+k] = b' + t, x[j+3q+k] = b' - t.
void RealFft::RadixFourPasses() {
    float* re = workRe.data();
    float* im = workIm.data();
    for (const RadixFourPass& pass : passes) {
        const size_t q = pass.quarter;
        const float* w1r = passTwiddleRe.data() + pass.twiddleOffset;
        const float* w1i = passTwiddleIm.data() + pass.twiddleOffset;
        const float* w2r = w1r + q;
        const float* w2i = w1i + q;
        const float* w3r = w2r + q;
        const float* w3i = w2i + q;
        for (size_t j = 0; j < half; j += 4 * q) {
            for (size_t k = 0; k < q; k += 4) {
                const Complex4 a = Load(re, im, j + k);
                const Complex4 b = Load(re, im, j + q + k) * Load(w2r, w2i, k);
                const Complex4 c = Load(re, im, j + 2 * q + k) * Load(w1r, w1i, k);
                const Complex4 d = Load(re, im, j + 3 * q + k) * Load(w3r, w3i, k);
                const Complex4 a1 = a + b;
                const Complex4 b1 = a - b;
                const Complex4 s = c + d;
                const Complex4 t = TimesMinusI(c - d);
                Store(re, im, j + k, a1 + s);
                Store(re, im, j + 2 * q + k, a1 - s);
                Store(re, im, j + q + k, b1 + t);
                Store(re, im, j + 3 * q + k, b1 - t);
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

// With Z the half-size transform of z[n] = x[2n] + i x[2n+1]:
//   X[k] = (Z[k] + conj Z[h-k]) / 2 + W_N^k (Z[k] - conj Z[h-k]) / (2i),  Z[h] = Z[0].
void RealFft::Unpack(float* outRe, float* outIm) {
    float* re = workRe.data();
    float* im = workIm.data();
    re[half] = re[0];
    im[half] = im[0];
    const Float4 halfScale = Splat4(0.5f);
    for (size_t k = 0; k < half; k += 4) {
        const Float4 a = Load4(re + k);
        const Float4 b = Load4(im + k);
        const Float4 c = Reverse4(Load4(re + half - k - 3));
        const Float4 d = Reverse4(Load4(im + half - k - 3));
        const Float4 wr = Load4(unpackTwiddleRe.data() + k);
        const Float4 wi = Load4(unpackTwiddleIm.data() + k);
        const Float4 sumIm = b + d;
        const Float4 diffRe = c - a;
        Store4(outRe + k, (a + c + wr * sumIm - wi * diffRe) * halfScale);
        Store4(outIm + k, (b - d + wr * diffRe + wi * sumIm) * halfScale);
    }
    outRe[half] = re[0] - im[0];
    outIm[half] = 0.0f;
}

} // namespace Quve

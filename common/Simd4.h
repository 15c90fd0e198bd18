#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/KernelBuild.h"

// QUVE_SIMD4_PORTABLE selects the plain C++ lanes on x86-64 as well, so tests can cover them.
#if !defined(QUVE_SIMD4_PORTABLE) && (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64))
#define QUVE_SIMD4_SSE2 1
// A source file built for AVX2 and FMA (quve_avx2_fma_sources in cmake/Quve.cmake) gets the
// same lanes in VEX encoding, and MulAdd4 and its kin as fused operations. MSVC has no macro
// for FMA; its /arch:AVX2 allows it.
#if defined(__AVX2__)
#if !defined(__FMA__) && !defined(_MSC_VER)
#error "the AVX2 lanes fuse multiplies and adds: build with FMA as well (-mfma)"
#endif
#include <immintrin.h>
#define QUVE_SIMD4_AVX2_FMA 1
#else
#include <emmintrin.h>
#endif
#endif

namespace Quve {

// Each build of the lanes has its own namespace, so the inline functions of a file compiled
// for AVX2 never stand in for the baseline ones of another (the linker keeps one copy of an
// inline function, whichever it likes), which would fault on a processor without AVX2.
#if defined(QUVE_SIMD4_AVX2_FMA)
inline namespace Simd4Avx2 {
#elif defined(QUVE_SIMD4_SSE2)
inline namespace Simd4Baseline {
#else
inline namespace Simd4Portable {
#endif

// Four floats processed together. The FFT, the analyzer's per-frame loops, the decimator, the
// zone sampler's colour conversion and the software overlay's shading and spread are written
// against this type so they run four lanes at a time on x86-64 (SSE2 is part of its baseline)
// and stay plain C++ everywhere else. Loads and stores are unaligned.
//
// Cbrt4 is the real cube root of each lane within 2 ulp from 1e-30 up to 1e30; lanes at or
// below 1e-30 (black, in colour terms) give exactly 0, less than 1e-10 from their true root.
// CbrtStart4 and CbrtFinish4 are its two halves, for loops that run the first over a whole
// list of lanes before the second: each half is a short chain of dependent steps, so the
// processor keeps many lanes in flight, where the whole chain would leave it waiting.
//
// It takes no division, which would hold the lanes up for longer than all the rest together:
// a constant minus a third of the bit pattern guesses v^(-1/3) to within 3.5 %, so
// t = v * guess^3 lies in [0.90, 1.11], and v * guess^2 * t^(-2/3) is the root. t^(-2/3) is
// 1 + u * q(u) with u = t - 1 (exact there) and q a quartic fitted to it on that interval for
// the least largest relative error (1.5e-8, Lawson's weighted least squares on Chebyshev
// nodes), evaluated as two linear halves at once; the rounding of the product it corrects
// dominates what is left. Lanes at or below
// 1e-30 (and NaN) become 0 first, which both halves keep at exactly 0.
inline constexpr int32_t CbrtInverseRootMagic = 0x54A23400;
inline constexpr float CbrtQuartic[5] = {-0.666666522f, 0.55553087f, -0.493886105f, 0.458960433f,
                                         -0.420503544f};

#if defined(QUVE_SIMD4_SSE2)

struct Simd4 {
    __m128 v;
};

inline Simd4 Load4(const float* p) {
    return {_mm_loadu_ps(p)};
}
inline void Store4(float* p, Simd4 a) {
    _mm_storeu_ps(p, a.v);
}
inline Simd4 Splat4(float x) {
    return {_mm_set1_ps(x)};
}
// (0, 1, 2, 3).
inline Simd4 LaneIndices4() {
    return {_mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f)};
}
inline Simd4 operator+(Simd4 a, Simd4 b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline Simd4 operator-(Simd4 a, Simd4 b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline Simd4 operator*(Simd4 a, Simd4 b) {
    return {_mm_mul_ps(a.v, b.v)};
}
// a * b + c, a * b - c and c - a * b: rounded once in the AVX2 build, and as written (the
// product rounded, then the sum) in the baseline one.
#if defined(QUVE_SIMD4_AVX2_FMA)
inline Simd4 MulAdd4(Simd4 a, Simd4 b, Simd4 c) {
    return {_mm_fmadd_ps(a.v, b.v, c.v)};
}
inline Simd4 MulSub4(Simd4 a, Simd4 b, Simd4 c) {
    return {_mm_fmsub_ps(a.v, b.v, c.v)};
}
inline Simd4 NegMulAdd4(Simd4 a, Simd4 b, Simd4 c) {
    return {_mm_fnmadd_ps(a.v, b.v, c.v)};
}
#else
inline Simd4 MulAdd4(Simd4 a, Simd4 b, Simd4 c) {
    return {_mm_add_ps(_mm_mul_ps(a.v, b.v), c.v)};
}
inline Simd4 MulSub4(Simd4 a, Simd4 b, Simd4 c) {
    return {_mm_sub_ps(_mm_mul_ps(a.v, b.v), c.v)};
}
inline Simd4 NegMulAdd4(Simd4 a, Simd4 b, Simd4 c) {
    return {_mm_sub_ps(c.v, _mm_mul_ps(a.v, b.v))};
}
#endif
inline Simd4 Max4(Simd4 a, Simd4 b) {
    return {_mm_max_ps(a.v, b.v)};
}
inline Simd4 Min4(Simd4 a, Simd4 b) {
    return {_mm_min_ps(a.v, b.v)};
}
inline Simd4 Abs4(Simd4 a) {
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)};
}
// value where a < b (false when either is NaN), 0 elsewhere.
inline Simd4 KeepWhereLess4(Simd4 a, Simd4 b, Simd4 value) {
    return {_mm_and_ps(_mm_cmplt_ps(a.v, b.v), value.v)};
}
// Bit i set where lane i of a is less than that of b (clear when either is NaN).
inline unsigned LessMask4(Simd4 a, Simd4 b) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(a.v, b.v)));
}
inline Simd4 Sqrt4(Simd4 a) {
    return {_mm_sqrt_ps(a.v)};
}
struct CbrtParts4 {
    Simd4 rough; // v * guess^2
    Simd4 u;     // v * guess^3 - 1
};

inline CbrtParts4 CbrtStart4(Simd4 x) {
    const __m128 v = _mm_and_ps(x.v, _mm_cmpgt_ps(x.v, _mm_set1_ps(1e-30f)));
    // The bit pattern goes through f32 to be divided; the rounding moves the guess by a few
    // ulp, far less than its error.
    const __m128i thirdBits =
        _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_castps_si128(v)), _mm_set1_ps(1.0f / 3.0f)));
    const __m128 guess = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(CbrtInverseRootMagic), thirdBits));
    const __m128 rough = _mm_mul_ps(v, _mm_mul_ps(guess, guess));
    return {{rough}, {_mm_sub_ps(_mm_mul_ps(rough, guess), _mm_set1_ps(1.0f))}};
}
inline Simd4 CbrtFinish4(CbrtParts4 parts) {
    const __m128 u = parts.u.v;
    const __m128 u2 = _mm_mul_ps(u, u);
    const __m128 low = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(CbrtQuartic[1]), u), _mm_set1_ps(CbrtQuartic[0]));
    const __m128 high = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(CbrtQuartic[3]), u), _mm_set1_ps(CbrtQuartic[2]));
    const __m128 q = _mm_add_ps(_mm_add_ps(low, _mm_mul_ps(u2, high)),
                                _mm_mul_ps(_mm_mul_ps(u2, u2), _mm_set1_ps(CbrtQuartic[4])));
    return {_mm_add_ps(parts.rough.v, _mm_mul_ps(_mm_mul_ps(parts.rough.v, u), q))};
}
inline Simd4 Cbrt4(Simd4 x) {
    return CbrtFinish4(CbrtStart4(x));
}
inline float Sum4(Simd4 a) {
    const __m128 pairs = _mm_add_ps(a.v, _mm_movehl_ps(a.v, a.v));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}
// Lanes in the opposite order: (a3, a2, a1, a0).
inline Simd4 Reverse4(Simd4 a) {
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 1, 2, 3))};
}
// (e0, o0, e1, o1) and (e2, o2, e3, o3) into (e0..e3) and (o0..o3).
inline void Deinterleave4(Simd4 low, Simd4 high, Simd4& evens, Simd4& odds) {
    evens.v = _mm_shuffle_ps(low.v, high.v, _MM_SHUFFLE(2, 0, 2, 0));
    odds.v = _mm_shuffle_ps(low.v, high.v, _MM_SHUFFLE(3, 1, 3, 1));
}
// The lanes as two complex numbers, a0 + i a1 and a2 + i a3, each times -i: (a1, -a0, a3, -a2).
inline Simd4 PairsTimesMinusI4(Simd4 a) {
    return {
        _mm_xor_ps(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 3, 0, 1)), _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f))};
}
// The four rows become the four columns.
inline void Transpose4(Simd4& r0, Simd4& r1, Simd4& r2, Simd4& r3) {
    _MM_TRANSPOSE4_PS(r0.v, r1.v, r2.v, r3.v);
}

// The four bytes of a word as lanes, byte 0 in lane 0 (an 8-bit B, G, R, A pixel as four
// floats).
inline Simd4 BytesToLanes4(uint32_t bytes) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero);
    return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero))};
}
// Each lane, within 0 .. 255, cut to its integer part and packed as one byte of a word, lane 0
// in byte 0.
inline uint32_t LanesToBytes4(Simd4 a) {
    const __m128i ints = _mm_cvttps_epi32(a.v);
    const __m128i words = _mm_packs_epi32(ints, ints);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
// Lane 3 in every lane.
inline Simd4 BroadcastLane3(Simd4 a) {
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 3, 3))};
}
// Each lane, within 0 .. 255, cut to its integer part: a's lanes become bytes 0..3 of out, b's
// bytes 4..7, c's 8..11 and d's 12..15 (four B, G, R, A pixels in one store).
inline void LanesToBytes16(uint8_t* out, Simd4 a, Simd4 b, Simd4 c, Simd4 d) {
    const __m128i low = _mm_packs_epi32(_mm_cvttps_epi32(a.v), _mm_cvttps_epi32(b.v));
    const __m128i high = _mm_packs_epi32(_mm_cvttps_epi32(c.v), _mm_cvttps_epi32(d.v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
}

// The perimeter shading's branches as lane masks (all bits set where true). Comparisons with a
// NaN are false, as in scalar code; Min4(b, a) and Max4(b, a) are std::min(a, b) and
// std::max(a, b), ties and NaNs included.
struct Mask4 {
    __m128 v;
};

inline Simd4 operator/(Simd4 a, Simd4 b) {
    return {_mm_div_ps(a.v, b.v)};
}
// Four floats as lanes, lane 0 first: for values computed one at a time, which a vector load
// of their just-written array would wait on.
inline Simd4 Lanes4(float lane0, float lane1, float lane2, float lane3) {
    return {_mm_setr_ps(lane0, lane1, lane2, lane3)};
}
inline Mask4 Less4(Simd4 a, Simd4 b) {
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline Mask4 LessEqual4(Simd4 a, Simd4 b) {
    return {_mm_cmple_ps(a.v, b.v)};
}
inline Mask4 Equal4(Simd4 a, Simd4 b) {
    return {_mm_cmpeq_ps(a.v, b.v)};
}
inline Mask4 operator&(Mask4 a, Mask4 b) {
    return {_mm_and_ps(a.v, b.v)};
}
inline Mask4 operator|(Mask4 a, Mask4 b) {
    return {_mm_or_ps(a.v, b.v)};
}
// a where b is false.
inline Mask4 AndNot4(Mask4 a, Mask4 b) {
    return {_mm_andnot_ps(b.v, a.v)};
}
// Bit i set where lane i is true.
inline unsigned LaneBits4(Mask4 a) {
    return static_cast<unsigned>(_mm_movemask_ps(a.v));
}
inline Simd4 Select4(Mask4 mask, Simd4 whereTrue, Simd4 whereFalse) {
    return {_mm_or_ps(_mm_and_ps(mask.v, whereTrue.v), _mm_andnot_ps(mask.v, whereFalse.v))};
}
// std::floor of each lane, signed zeros, infinities and NaNs included. Floats from 2^23 up are
// whole numbers already; below, the truncated value is one too high for negative fractions.
inline Simd4 Floor4(Simd4 a) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(a.v));
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, a.v), _mm_set1_ps(1.0f)));
    const __m128 whole = _mm_cmpnlt_ps(_mm_andnot_ps(sign, a.v), _mm_set1_ps(8388608.0f));
    const __m128 result = _mm_or_ps(_mm_and_ps(whole, a.v), _mm_andnot_ps(whole, floored));
    return {_mm_or_ps(result, _mm_and_ps(sign, a.v))};
}

// Four 64-bit words: lane i's bit pattern in the high half, firstIndex + i in the low half (for
// lanes that are never negative, words that order by value, then by index).
inline void StoreIndexedBits4(uint64_t* out, Simd4 a, uint32_t firstIndex) {
    const __m128i index =
        _mm_add_epi32(_mm_set1_epi32(static_cast<int>(firstIndex)), _mm_set_epi32(3, 2, 1, 0));
    const __m128i bits = _mm_castps_si128(a.v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(index, bits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi32(index, bits));
}

// Load4 from an address that is a multiple of 16, which an SSE2 arithmetic instruction can
// then read straight from memory (unaligned reads need a load of their own before AVX).
inline Simd4 LoadAligned4(const float* p) {
    return {_mm_load_ps(p)};
}
// Bit i set where byte i of the sixteen at p (unaligned) equals value.
inline unsigned EqualBytesMask16(const uint8_t* p, uint8_t value) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)))));
}
// CbrtStart4 for lanes that are each 0 or above 1e-30 (no NaN, negative or tiny lane), which
// need not be cleared first: 0 gives a rough root of exactly 0, which CbrtFinish4 keeps.
inline CbrtParts4 CbrtStartZeroOrAbove4(Simd4 x) {
    const __m128i thirdBits =
        _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_castps_si128(x.v)), _mm_set1_ps(1.0f / 3.0f)));
    const __m128 guess = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(CbrtInverseRootMagic), thirdBits));
    const __m128 rough = _mm_mul_ps(x.v, _mm_mul_ps(guess, guess));
    return {{rough}, {_mm_sub_ps(_mm_mul_ps(rough, guess), _mm_set1_ps(1.0f))}};
}

#else

struct Simd4 {
    float v[4];
};

template <typename Operation>
Simd4 EachLane4(Operation operation) {
    return {{operation(0), operation(1), operation(2), operation(3)}};
}

inline Simd4 Load4(const float* p) {
    return EachLane4([p](size_t i) { return p[i]; });
}
inline void Store4(float* p, Simd4 a) {
    for (size_t i = 0; i < 4; ++i) {
        p[i] = a.v[i];
    }
}
inline Simd4 Splat4(float x) {
    return {{x, x, x, x}};
}
inline Simd4 LaneIndices4() {
    return {{0.0f, 1.0f, 2.0f, 3.0f}};
}
inline Simd4 operator+(Simd4 a, Simd4 b) {
    return EachLane4([&](size_t i) { return a.v[i] + b.v[i]; });
}
inline Simd4 operator-(Simd4 a, Simd4 b) {
    return EachLane4([&](size_t i) { return a.v[i] - b.v[i]; });
}
inline Simd4 operator*(Simd4 a, Simd4 b) {
    return EachLane4([&](size_t i) { return a.v[i] * b.v[i]; });
}
// The product rounded before the sum, as in the baseline SSE2 lanes.
inline Simd4 MulAdd4(Simd4 a, Simd4 b, Simd4 c) {
    return a * b + c;
}
inline Simd4 MulSub4(Simd4 a, Simd4 b, Simd4 c) {
    return a * b - c;
}
inline Simd4 NegMulAdd4(Simd4 a, Simd4 b, Simd4 c) {
    return c - a * b;
}
inline Simd4 Max4(Simd4 a, Simd4 b) {
    return EachLane4([&](size_t i) { return a.v[i] > b.v[i] ? a.v[i] : b.v[i]; });
}
inline Simd4 Min4(Simd4 a, Simd4 b) {
    return EachLane4([&](size_t i) { return a.v[i] < b.v[i] ? a.v[i] : b.v[i]; });
}
inline Simd4 Abs4(Simd4 a) {
    return EachLane4([&](size_t i) { return std::fabs(a.v[i]); });
}
inline Simd4 KeepWhereLess4(Simd4 a, Simd4 b, Simd4 value) {
    return EachLane4([&](size_t i) { return a.v[i] < b.v[i] ? value.v[i] : 0.0f; });
}
inline unsigned LessMask4(Simd4 a, Simd4 b) {
    unsigned mask = 0;
    for (size_t i = 0; i < 4; ++i) {
        mask |= (a.v[i] < b.v[i] ? 1u : 0u) << i;
    }
    return mask;
}
inline Simd4 Sqrt4(Simd4 a) {
    return EachLane4([&](size_t i) { return std::sqrt(a.v[i]); });
}
struct CbrtParts4 {
    Simd4 rough;
    Simd4 u;
};

// The same steps as the SSE2 lanes, one lane at a time.
inline CbrtParts4 CbrtStart4(Simd4 x) {
    CbrtParts4 parts{};
    for (size_t i = 0; i < 4; ++i) {
        const float v = x.v[i] > 1e-30f ? x.v[i] : 0.0f;
        const float bits = static_cast<float>(std::bit_cast<int32_t>(v));
        const float guess =
            std::bit_cast<float>(CbrtInverseRootMagic - static_cast<int32_t>(bits * (1.0f / 3.0f)));
        parts.rough.v[i] = v * (guess * guess);
        parts.u.v[i] = parts.rough.v[i] * guess - 1.0f;
    }
    return parts;
}
inline Simd4 CbrtFinish4(CbrtParts4 parts) {
    return EachLane4([&](size_t i) {
        const float u = parts.u.v[i];
        const float u2 = u * u;
        const float q = (CbrtQuartic[1] * u + CbrtQuartic[0] + u2 * (CbrtQuartic[3] * u + CbrtQuartic[2])) +
                        u2 * u2 * CbrtQuartic[4];
        return parts.rough.v[i] + parts.rough.v[i] * u * q;
    });
}
inline Simd4 Cbrt4(Simd4 x) {
    return CbrtFinish4(CbrtStart4(x));
}
inline float Sum4(Simd4 a) {
    return (a.v[0] + a.v[2]) + (a.v[1] + a.v[3]);
}
inline Simd4 Reverse4(Simd4 a) {
    return EachLane4([&](size_t i) { return a.v[3 - i]; });
}
inline void Deinterleave4(Simd4 low, Simd4 high, Simd4& evens, Simd4& odds) {
    evens = {{low.v[0], low.v[2], high.v[0], high.v[2]}};
    odds = {{low.v[1], low.v[3], high.v[1], high.v[3]}};
}
inline Simd4 PairsTimesMinusI4(Simd4 a) {
    return {{a.v[1], -a.v[0], a.v[3], -a.v[2]}};
}
inline void Transpose4(Simd4& r0, Simd4& r1, Simd4& r2, Simd4& r3) {
    const Simd4 rows[4] = {r0, r1, r2, r3};
    Simd4* columns[4] = {&r0, &r1, &r2, &r3};
    for (size_t c = 0; c < 4; ++c) {
        *columns[c] = EachLane4([&](size_t r) { return rows[r].v[c]; });
    }
}

inline Simd4 BytesToLanes4(uint32_t bytes) {
    return EachLane4([&](size_t i) { return static_cast<float>((bytes >> (8 * i)) & 0xFFu); });
}
inline uint32_t LanesToBytes4(Simd4 a) {
    uint32_t bytes = 0;
    for (size_t i = 0; i < 4; ++i) {
        bytes |= static_cast<uint32_t>(static_cast<int>(a.v[i]) & 0xFF) << (8 * i);
    }
    return bytes;
}
inline Simd4 BroadcastLane3(Simd4 a) {
    return Splat4(a.v[3]);
}
inline void LanesToBytes16(uint8_t* out, Simd4 a, Simd4 b, Simd4 c, Simd4 d) {
    const Simd4 words[4] = {a, b, c, d};
    for (size_t w = 0; w < 4; ++w) {
        for (size_t i = 0; i < 4; ++i) {
            out[4 * w + i] = static_cast<uint8_t>(static_cast<int>(words[w].v[i]));
        }
    }
}

struct Mask4 {
    bool v[4];
};

template <typename Operation>
Mask4 EachMaskLane4(Operation operation) {
    return {{operation(0), operation(1), operation(2), operation(3)}};
}

inline Simd4 operator/(Simd4 a, Simd4 b) {
    return EachLane4([&](size_t i) { return a.v[i] / b.v[i]; });
}
inline Simd4 Lanes4(float lane0, float lane1, float lane2, float lane3) {
    return {{lane0, lane1, lane2, lane3}};
}
inline Mask4 Less4(Simd4 a, Simd4 b) {
    return EachMaskLane4([&](size_t i) { return a.v[i] < b.v[i]; });
}
inline Mask4 LessEqual4(Simd4 a, Simd4 b) {
    return EachMaskLane4([&](size_t i) { return a.v[i] <= b.v[i]; });
}
inline Mask4 Equal4(Simd4 a, Simd4 b) {
    return EachMaskLane4([&](size_t i) { return a.v[i] == b.v[i]; });
}
inline Mask4 operator&(Mask4 a, Mask4 b) {
    return EachMaskLane4([&](size_t i) { return a.v[i] && b.v[i]; });
}
inline Mask4 operator|(Mask4 a, Mask4 b) {
    return EachMaskLane4([&](size_t i) { return a.v[i] || b.v[i]; });
}
inline Mask4 AndNot4(Mask4 a, Mask4 b) {
    return EachMaskLane4([&](size_t i) { return a.v[i] && !b.v[i]; });
}
inline unsigned LaneBits4(Mask4 a) {
    return (a.v[0] ? 1u : 0u) | (a.v[1] ? 2u : 0u) | (a.v[2] ? 4u : 0u) | (a.v[3] ? 8u : 0u);
}
inline Simd4 Select4(Mask4 mask, Simd4 whereTrue, Simd4 whereFalse) {
    return EachLane4([&](size_t i) { return mask.v[i] ? whereTrue.v[i] : whereFalse.v[i]; });
}
inline Simd4 Floor4(Simd4 a) {
    return EachLane4([&](size_t i) { return std::floor(a.v[i]); });
}

inline void StoreIndexedBits4(uint64_t* out, Simd4 a, uint32_t firstIndex) {
    for (uint32_t i = 0; i < 4; ++i) {
        out[i] = static_cast<uint64_t>(std::bit_cast<uint32_t>(a.v[i])) << 32 | (firstIndex + i);
    }
}

inline Simd4 LoadAligned4(const float* p) {
    return Load4(p);
}
inline unsigned EqualBytesMask16(const uint8_t* p, uint8_t value) {
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i) {
        mask |= (p[i] == value ? 1u : 0u) << i;
    }
    return mask;
}
inline CbrtParts4 CbrtStartZeroOrAbove4(Simd4 x) {
    return CbrtStart4(x);
}

#endif

} // namespace Simd4Avx2, Simd4Baseline or Simd4Portable
} // namespace Quve

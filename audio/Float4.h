#pragma once

#include <cmath>
#include <cstddef>

// QUVE_FLOAT4_PORTABLE selects the plain C++ lanes on x86-64 as well, so tests can cover them.
#if !defined(QUVE_FLOAT4_PORTABLE) && (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64))
#include <emmintrin.h>
#define QUVE_FLOAT4_SSE2 1
#endif

namespace Quve {

// Four floats processed together. The FFT and the analyzer's per-frame loops are written
// against this type so they run four lanes at a time on x86-64 (SSE2 is part of its baseline)
// and stay plain C++ everywhere else. Loads and stores are unaligned.
#if defined(QUVE_FLOAT4_SSE2)

struct Float4 {
    __m128 v;
};

inline Float4 Load4(const float* p) {
    return {_mm_loadu_ps(p)};
}
inline void Store4(float* p, Float4 a) {
    _mm_storeu_ps(p, a.v);
}
inline Float4 Splat4(float x) {
    return {_mm_set1_ps(x)};
}
inline Float4 operator+(Float4 a, Float4 b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline Float4 operator-(Float4 a, Float4 b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline Float4 operator*(Float4 a, Float4 b) {
    return {_mm_mul_ps(a.v, b.v)};
}
inline Float4 Max4(Float4 a, Float4 b) {
    return {_mm_max_ps(a.v, b.v)};
}
inline Float4 Min4(Float4 a, Float4 b) {
    return {_mm_min_ps(a.v, b.v)};
}
inline Float4 Abs4(Float4 a) {
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)};
}
// value where a < b (false when either is NaN), 0 elsewhere.
inline Float4 KeepWhereLess4(Float4 a, Float4 b, Float4 value) {
    return {_mm_and_ps(_mm_cmplt_ps(a.v, b.v), value.v)};
}
inline Float4 Sqrt4(Float4 a) {
    return {_mm_sqrt_ps(a.v)};
}
inline float Sum4(Float4 a) {
    const __m128 pairs = _mm_add_ps(a.v, _mm_movehl_ps(a.v, a.v));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}
// Lanes in the opposite order: (a3, a2, a1, a0).
inline Float4 Reverse4(Float4 a) {
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 1, 2, 3))};
}
// (e0, o0, e1, o1) and (e2, o2, e3, o3) into (e0..e3) and (o0..o3).
inline void Deinterleave4(Float4 low, Float4 high, Float4& evens, Float4& odds) {
    evens.v = _mm_shuffle_ps(low.v, high.v, _MM_SHUFFLE(2, 0, 2, 0));
    odds.v = _mm_shuffle_ps(low.v, high.v, _MM_SHUFFLE(3, 1, 3, 1));
}
// The four rows become the four columns.
inline void Transpose4(Float4& r0, Float4& r1, Float4& r2, Float4& r3) {
    _MM_TRANSPOSE4_PS(r0.v, r1.v, r2.v, r3.v);
}

#else

struct Float4 {
    float v[4];
};

template <typename Operation>
Float4 EachLane4(Operation operation) {
    return {{operation(0), operation(1), operation(2), operation(3)}};
}

inline Float4 Load4(const float* p) {
    return EachLane4([p](size_t i) { return p[i]; });
}
inline void Store4(float* p, Float4 a) {
    for (size_t i = 0; i < 4; ++i) {
        p[i] = a.v[i];
    }
}
inline Float4 Splat4(float x) {
    return {{x, x, x, x}};
}
inline Float4 operator+(Float4 a, Float4 b) {
    return EachLane4([&](size_t i) { return a.v[i] + b.v[i]; });
}
inline Float4 operator-(Float4 a, Float4 b) {
    return EachLane4([&](size_t i) { return a.v[i] - b.v[i]; });
}
inline Float4 operator*(Float4 a, Float4 b) {
    return EachLane4([&](size_t i) { return a.v[i] * b.v[i]; });
}
inline Float4 Max4(Float4 a, Float4 b) {
    return EachLane4([&](size_t i) { return a.v[i] > b.v[i] ? a.v[i] : b.v[i]; });
}
inline Float4 Min4(Float4 a, Float4 b) {
    return EachLane4([&](size_t i) { return a.v[i] < b.v[i] ? a.v[i] : b.v[i]; });
}
inline Float4 Abs4(Float4 a) {
    return EachLane4([&](size_t i) { return std::fabs(a.v[i]); });
}
inline Float4 KeepWhereLess4(Float4 a, Float4 b, Float4 value) {
    return EachLane4([&](size_t i) { return a.v[i] < b.v[i] ? value.v[i] : 0.0f; });
}
inline Float4 Sqrt4(Float4 a) {
    return EachLane4([&](size_t i) { return std::sqrt(a.v[i]); });
}
inline float Sum4(Float4 a) {
    return (a.v[0] + a.v[2]) + (a.v[1] + a.v[3]);
}
inline Float4 Reverse4(Float4 a) {
    return EachLane4([&](size_t i) { return a.v[3 - i]; });
}
inline void Deinterleave4(Float4 low, Float4 high, Float4& evens, Float4& odds) {
    evens = {{low.v[0], low.v[2], high.v[0], high.v[2]}};
    odds = {{low.v[1], low.v[3], high.v[1], high.v[3]}};
}
inline void Transpose4(Float4& r0, Float4& r1, Float4& r2, Float4& r3) {
    const Float4 rows[4] = {r0, r1, r2, r3};
    Float4* columns[4] = {&r0, &r1, &r2, &r3};
    for (size_t c = 0; c < 4; ++c) {
        *columns[c] = EachLane4([&](size_t r) { return rows[r].v[c]; });
    }
}

#endif

} // namespace Quve

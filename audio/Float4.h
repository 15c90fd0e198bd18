#pragma once

#include <cmath>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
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

#else

struct Float4 {
    float v[4];
};

inline Float4 Load4(const float* p) {
    return {{p[0], p[1], p[2], p[3]}};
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
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline Float4 operator-(Float4 a, Float4 b) {
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline Float4 operator*(Float4 a, Float4 b) {
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
inline Float4 Max4(Float4 a, Float4 b) {
    return {{a.v[0] > b.v[0] ? a.v[0] : b.v[0], a.v[1] > b.v[1] ? a.v[1] : b.v[1],
             a.v[2] > b.v[2] ? a.v[2] : b.v[2], a.v[3] > b.v[3] ? a.v[3] : b.v[3]}};
}
inline float Sum4(Float4 a) {
    return (a.v[0] + a.v[2]) + (a.v[1] + a.v[3]);
}
inline Float4 Sqrt4(Float4 a) {
    return {{std::sqrt(a.v[0]), std::sqrt(a.v[1]), std::sqrt(a.v[2]), std::sqrt(a.v[3])}};
}
inline Float4 Reverse4(Float4 a) {
    return {{a.v[3], a.v[2], a.v[1], a.v[0]}};
}

#endif

} // namespace Quve

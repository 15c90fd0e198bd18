#pragma once

#include <array>

#include <emmintrin.h>

// The sampler converts a few thousand pixels per frame and display, so it carries its own
// per-pixel forms of the sRGB decode and the OKLab transform: a table of the 256 linear values
// and a cube root without a library call, four colours at a time in SSE2 lanes (SSE2 is part
// of x86-64, the only architecture Quvela builds for). Both agree with the engine's std::pow /
// std::cbrt conversions (engine/ColorSpace.h) to a few units in the last place.
namespace Quve {

// Linear-light value of every 8-bit sRGB code, each the f32 nearest to the exact value.
const std::array<float, 256>& SrgbDecodeTable();

// Real cube root of each lane, within 2 ulp from 1e-30 up to 1e30; lanes at or below 1e-30
// (black, in colour terms) give exactly 0, less than 1e-10 from their true root.
inline __m128 FastCbrt4(__m128 x) {
    const __m128 third = _mm_set1_ps(1.0f / 3.0f);
    // Near 0 the iteration would overflow or, worse for speed, pass through subnormal
    // numbers; such lanes work on 1e-30 instead and are masked to 0 at the end.
    const __m128 tiny = _mm_set1_ps(1e-30f);
    const __m128 v = _mm_max_ps(x, tiny);
    // A third of the bit pattern subtracted from a constant divides the exponent by -3, which
    // lands within a few per cent of v^(-1/3). (The bit pattern goes through f32 to be divided;
    // the rounding moves the guess by a few ulp, far less than its error.)
    const __m128i thirdBits = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_castps_si128(v)), third));
    __m128 r = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(0x54A2FA8C), thirdBits));
    // Two Newton steps for the reciprocal root and one for the root itself (with r^2 standing
    // in for 1/y^2) reach full f32 precision with multiplications only.
    for (int step = 0; step < 2; ++step) {
        const __m128 r3 = _mm_mul_ps(_mm_mul_ps(r, r), r);
        r = _mm_mul_ps(_mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(4.0f), _mm_mul_ps(v, r3))), third);
    }
    const __m128 r2 = _mm_mul_ps(r, r);
    const __m128 y = _mm_mul_ps(v, r2);
    const __m128 y3 = _mm_mul_ps(_mm_mul_ps(y, y), y);
    const __m128 root = _mm_sub_ps(y, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(y3, v), r2), third));
    return _mm_and_ps(root, _mm_cmpgt_ps(x, tiny));
}

// Four linear-light sRGB colours, one per lane, to OKLab; LMS values below 0 count as 0.
inline void LinearSrgbToOklab4(__m128 red, __m128 green, __m128 blue, __m128& lightness, __m128& a,
                               __m128& b) {
    const auto mix = [](__m128 x, float cx, __m128 y, float cy, __m128 z, float cz) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(cx)), _mm_mul_ps(y, _mm_set1_ps(cy))),
                          _mm_mul_ps(z, _mm_set1_ps(cz)));
    };
    const __m128 l = FastCbrt4(mix(red, 0.41222146f, green, 0.53633255f, blue, 0.051445995f));
    const __m128 m = FastCbrt4(mix(red, 0.2119035f, green, 0.6806995f, blue, 0.10739696f));
    const __m128 s = FastCbrt4(mix(red, 0.08830246f, green, 0.28171885f, blue, 0.6299787f));
    lightness = mix(l, 0.21045426f, m, 0.7936178f, s, -0.004072047f);
    a = mix(l, 1.9779985f, m, -2.4285922f, s, 0.4505937f);
    b = mix(l, 0.025904037f, m, 0.78277177f, s, -0.80867577f);
}

} // namespace Quve

#pragma once

#include <array>

#include "common/Simd4.h"

// The sampler converts a few thousand pixels per frame and display, so it carries its own
// per-pixel forms of the sRGB decode and the OKLab transform: a table of the 256 linear values
// and a cube root without a library call (Cbrt4), four colours at a time. Both agree with the
// engine's std::pow / std::cbrt conversions (engine/ColorSpace.h) to a few units in the last
// place.
namespace Quve {

// Linear-light value of every 8-bit sRGB code, each the f32 nearest to the exact value.
const std::array<float, 256>& SrgbDecodeTable();

// Four linear-light sRGB colours, one per lane, to OKLab; LMS values below 0 count as 0.
inline void LinearSrgbToOklab4(Simd4 red, Simd4 green, Simd4 blue, Simd4& lightness, Simd4& a, Simd4& b) {
    const auto mix = [](Simd4 x, float cx, Simd4 y, float cy, Simd4 z, float cz) {
        return x * Splat4(cx) + y * Splat4(cy) + z * Splat4(cz);
    };
    const Simd4 l = Cbrt4(mix(red, 0.41222146f, green, 0.53633255f, blue, 0.051445995f));
    const Simd4 m = Cbrt4(mix(red, 0.2119035f, green, 0.6806995f, blue, 0.10739696f));
    const Simd4 s = Cbrt4(mix(red, 0.08830246f, green, 0.28171885f, blue, 0.6299787f));
    lightness = mix(l, 0.21045426f, m, 0.7936178f, s, -0.004072047f);
    a = mix(l, 1.9779985f, m, -2.4285922f, s, 0.4505937f);
    b = mix(l, 0.025904037f, m, 0.78277177f, s, -0.80867577f);
}

} // namespace Quve

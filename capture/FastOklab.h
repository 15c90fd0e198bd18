#pragma once

#include <array>

#include "common/Simd4.h"

// The sampler converts a few thousand pixels per frame and display, so it carries its own
// per-pixel forms of the sRGB decode and the OKLab transform: tables of the 256 linear values
// and of their LMS contributions, and a cube root without a library call (Cbrt4), four colours
// at a time. They agree with the engine's std::pow / std::cbrt conversions (engine/ColorSpace.h)
// to a few units in the last place.
namespace Quve {

// OKLab's two matrices: linear sRGB to LMS, and the cube roots of LMS to (L, a, b); one row per
// output.
inline constexpr float LinearSrgbToLms[3][3] = {{0.41222146f, 0.53633255f, 0.051445995f},
                                                {0.2119035f, 0.6806995f, 0.10739696f},
                                                {0.08830246f, 0.28171885f, 0.6299787f}};
inline constexpr float LmsRootsToOklab[3][3] = {{0.21045426f, 0.7936178f, -0.004072047f},
                                                {1.9779985f, -2.4285922f, 0.4505937f},
                                                {0.025904037f, 0.78277177f, -0.80867577f}};

// Linear-light value of every 8-bit sRGB code, each the f32 nearest to the exact value.
const std::array<float, 256>& SrgbDecodeTable();

// What each 8-bit code of one channel adds to (l, m, s, 0): its linear value times that
// channel's column of LinearSrgbToLms, each product rounded to f32 as a multiplication would.
// red[r] + green[g] + blue[b], added in that order, is bit for bit the LMS colour that
// LinearSrgbToOklab4 mixes from the decoded channels, for the price of three loads.
struct SrgbLmsTable {
    alignas(16) float red[256][4];
    alignas(16) float green[256][4];
    alignas(16) float blue[256][4];
};

const SrgbLmsTable& SrgbToLmsTable();

// The cube roots of four LMS colours, one per lane, to OKLab. An AVX2 build fuses the
// multiply-adds; the baseline rounds them as lRoot * w0 + mRoot * w1 + sRoot * w2.
inline void LmsRootsToOklab4(Simd4 lRoot, Simd4 mRoot, Simd4 sRoot, Simd4& lightness, Simd4& a, Simd4& b) {
    const auto row = [&](const float(&weights)[3]) {
        return MulAdd4(sRoot, Splat4(weights[2]),
                       MulAdd4(mRoot, Splat4(weights[1]), lRoot * Splat4(weights[0])));
    };
    lightness = row(LmsRootsToOklab[0]);
    a = row(LmsRootsToOklab[1]);
    b = row(LmsRootsToOklab[2]);
}

// Four LMS colours, one per lane, to OKLab; values below 0 count as 0.
inline void LmsToOklab4(Simd4 l, Simd4 m, Simd4 s, Simd4& lightness, Simd4& a, Simd4& b) {
    LmsRootsToOklab4(Cbrt4(l), Cbrt4(m), Cbrt4(s), lightness, a, b);
}

// Four linear-light sRGB colours, one per lane, to OKLab; LMS values below 0 count as 0.
inline void LinearSrgbToOklab4(Simd4 red, Simd4 green, Simd4 blue, Simd4& lightness, Simd4& a, Simd4& b) {
    const auto row = [&](const float(&weights)[3]) {
        return red * Splat4(weights[0]) + green * Splat4(weights[1]) + blue * Splat4(weights[2]);
    };
    LmsToOklab4(row(LinearSrgbToLms[0]), row(LinearSrgbToLms[1]), row(LinearSrgbToLms[2]), lightness, a, b);
}

} // namespace Quve

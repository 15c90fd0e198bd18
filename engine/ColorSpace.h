#pragma once

#include <cstdint>

#include "common/VectorTypes.h"

// Colour conversions of the CPU side, in single precision. OKLab colours are Float3 with
// x = L, y = a, z = b. The perimeter shader carries the same transforms, so CPU and GPU agree.
namespace Quve {

inline constexpr float TwoPi = 6.2831855f;

// The sRGB transfer function and its inverse, for one channel in 0..1.
float SrgbToLinear(float encoded);
float LinearToSrgb(float linear);

// 8-bit sRGB as 0x00RRGGBB to OKLab.
Float3 SrgbToOklab(uint32_t rgb);

// Linear-light sRGB to OKLab; negative LMS values are clamped to 0 before the cube root.
Float3 LinearSrgbToOklab(Float3 linear);

// OKLab to linear-light sRGB, unclamped: callers clamp or gamut-map.
Float3 OklabToLinearSrgb(Float3 lab);

// Scales chroma by k and rotates the hue by hueShift radians through OKLCh; L is untouched.
Float3 ScaleChroma(Float3 lab, float k, float hueShift);

} // namespace Quve

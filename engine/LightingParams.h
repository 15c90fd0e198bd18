/*
 * Carries the constants that the perimeter shading reads, both in the shader and in its C++
 * mirror, and pins their byte offsets at compile time. The fields are grouped so that each 16-byte
 * register is full and no padding arises, so adding, moving or resizing one means changing the
 * HLSL block too.
 */
#pragma once

#include <cstddef>

#include "common/VectorTypes.h"

namespace Quve {

inline constexpr int ControlPointCount = 52;

// The perimeter shader's constant block (register b0). The layout follows the 16-byte
// register packing of HLSL and must match the GPU's view byte for byte.
struct LightingParams {
    Float2 u_Resolution;
    float u_Thickness = 0.0f;
    float u_GlobalIntensity = 0.0f;
    float u_CornerRadius = 0.0f;
    float u_PulseModulation = 0.0f;
    int u_ProfileType = 0;
    // Only 1 makes the shading take the control points as OKLab; otherwise it clamps them to 0..1
    // and converts from linear sRGB.
    int u_UseOKLab = 0;
    Float2 u_Origin;
    float u_Vibrance = 0.0f;
    float u_Lift = 0.0f;
    Float4 u_WavePhase;
    Float4 u_WaveAmp;
    float u_Rotation = 0.0f;
    float u_Shimmer = 0.0f;
    float u_ShimmerPhase = 0.0f;
    float u_SpectrumMix = 0.0f;
    Float4 u_Bands;
    // For each ripple x is the origin, y the distance travelled, z the strength and w the width;
    // the light fades out as y goes from 0.32 to 0.5.
    Float4 u_Ripples[4];
    Float4 u_Comet;
    Float4 u_Stereo;
};

static_assert(sizeof(LightingParams) == 208);
static_assert(offsetof(LightingParams, u_Resolution) == 0);
static_assert(offsetof(LightingParams, u_Thickness) == 8);
static_assert(offsetof(LightingParams, u_GlobalIntensity) == 12);
static_assert(offsetof(LightingParams, u_CornerRadius) == 16);
static_assert(offsetof(LightingParams, u_PulseModulation) == 20);
static_assert(offsetof(LightingParams, u_ProfileType) == 24);
static_assert(offsetof(LightingParams, u_UseOKLab) == 28);
static_assert(offsetof(LightingParams, u_Origin) == 32);
static_assert(offsetof(LightingParams, u_Vibrance) == 40);
static_assert(offsetof(LightingParams, u_Lift) == 44);
static_assert(offsetof(LightingParams, u_WavePhase) == 48);
static_assert(offsetof(LightingParams, u_WaveAmp) == 64);
static_assert(offsetof(LightingParams, u_Rotation) == 80);
static_assert(offsetof(LightingParams, u_Shimmer) == 84);
static_assert(offsetof(LightingParams, u_ShimmerPhase) == 88);
static_assert(offsetof(LightingParams, u_SpectrumMix) == 92);
static_assert(offsetof(LightingParams, u_Bands) == 96);
static_assert(offsetof(LightingParams, u_Ripples) == 112);
static_assert(offsetof(LightingParams, u_Comet) == 176);
static_assert(offsetof(LightingParams, u_Stereo) == 192);

} // namespace Quve

#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "common/VectorTypes.h"
#include "engine/ColorSpace.h"
#include "engine/LightingParams.h"

// Parameter blocks and control-point sets shared by the tests of the shading model and of the
// shader itself.
namespace QuveTest {

using Points = std::array<Quve::Float4, Quve::ControlPointCount>;

inline constexpr Quve::Float4 InactiveRipple = {0.0f, 0.0f, 0.0f, 1.0f};

// Quiet parameters in the shape the engine produces: Scene, Bloom, nothing animated.
inline Quve::LightingParams StillParams(float width, float height, float thickness = 130.0f) {
    Quve::LightingParams params;
    params.u_Resolution = {width, height};
    params.u_Thickness = thickness;
    params.u_GlobalIntensity = 0.8f;
    params.u_CornerRadius = 6.0f;
    params.u_UseOKLab = 1;
    params.u_Vibrance = 0.6f;
    params.u_Lift = 0.45f * 0.35f;
    for (Quve::Float4& slot : params.u_Ripples) {
        slot = InactiveRipple;
    }
    params.u_Comet = {0.0f, 0.0f, 0.035f, 0.16f};
    return params;
}

// The Calm motion caught mid-flow.
inline Quve::LightingParams CalmParams(float width, float height) {
    Quve::LightingParams params = StillParams(width, height);
    params.u_WavePhase = {1.3f, -2.1f, 4.4f, -0.7f};
    params.u_WaveAmp = {0.16f, 0.11f, 0.065f, 0.03f};
    params.u_Rotation = 0.37f;
    return params;
}

// Music with the Neon look: a pulse, shimmer, the bands shaping the halo, two ripples and the
// sound on the right.
inline Quve::LightingParams MusicNeonParams(float width, float height) {
    Quve::LightingParams params = CalmParams(width, height);
    params.u_ProfileType = 1;
    params.u_PulseModulation = 0.3f;
    params.u_Shimmer = 0.5f;
    params.u_ShimmerPhase = 2.5f;
    params.u_SpectrumMix = 0.55f;
    params.u_Bands = {0.9f, 0.4f, 0.6f, 0.2f};
    params.u_Ripples[0] = {0.82f, 0.1f, 0.8f, 0.055f};
    params.u_Ripples[2] = {0.32f, 0.4f, 0.5f, 0.045f};
    params.u_Stereo = {0.6f, 0.75f, 0.0f, 0.0f};
    return params;
}

// Orbit with the Soft look, control points in linear sRGB and the full lift of screen colours.
inline Quve::LightingParams OrbitSoftLinearParams(float width, float height) {
    Quve::LightingParams params = CalmParams(width, height);
    params.u_ProfileType = 2;
    params.u_UseOKLab = 0;
    params.u_Lift = 0.45f;
    params.u_Comet = {0.4f, 0.8f, 0.035f, 0.16f};
    return params;
}

// OKLab points of random lightness in [lightLow, lightHigh] and chroma up to maxChroma.
inline Points RandomLabPoints(uint32_t seed, float lightLow, float lightHigh, float maxChroma) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> light(lightLow, lightHigh), chroma(0.0f, maxChroma),
        hue(0.0f, Quve::TwoPi);
    Points points;
    for (Quve::Float4& point : points) {
        const float c = chroma(rng), h = hue(rng);
        point = {light(rng), c * std::cos(h), c * std::sin(h), 1.0f};
    }
    return points;
}

// Linear sRGB points, some beyond [0, 1], which the shader clamps before converting.
inline Points RandomLinearPoints(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> channel(-0.2f, 1.3f);
    Points points;
    for (Quve::Float4& point : points) {
        point = {channel(rng), channel(rng), channel(rng), 1.0f};
    }
    return points;
}

} // namespace QuveTest

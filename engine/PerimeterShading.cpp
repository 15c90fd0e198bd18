#include "engine/PerimeterShading.h"

#include <algorithm>
#include <cmath>

#include "engine/ColorSpace.h"

// Mirrors engine/shaders/PerimeterLighting.hlsl: the same steps in the same order with the same
// names, in single precision. The helpers below have the semantics of their HLSL namesakes.
namespace Quve {

namespace {

constexpr float WaveCycles[4] = {3.0f, 5.0f, 9.0f, 14.0f};

// HLSL's saturate; a NaN becomes 0 as on the GPU, which keeps the byte conversion defined.
inline float Saturate(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

inline float Clamp(float v, float lowest, float highest) {
    return std::min(std::max(v, lowest), highest);
}

inline float Lerp(float a, float b, float t) {
    return a + t * (b - a);
}

inline float Smoothstep(float edge0, float edge1, float v) {
    const float t = Saturate((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

inline float Frac(float v) {
    return v - std::floor(v);
}

inline bool AllWithin(Float3 c, float lowest, float highest) {
    return c.x >= lowest && c.y >= lowest && c.z >= lowest && c.x <= highest && c.y <= highest &&
           c.z <= highest;
}

inline float CatmullRom(float p0, float p1, float p2, float p3, float u, float u2, float u3) {
    return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3);
}

// Step 2. The band renderer derives its early-out bound from the same expression.
inline float BaseReach(const LightingParams& params) {
    return params.u_Thickness * (1.0f + 0.35f * params.u_PulseModulation);
}

// Step 10's inward distance from the rounded-rectangle boundary, for v = |p - half| - (half - r).
// Shared with the band renderer so its early-out test sees exactly the shader's d.
inline float RoundedEdgeDistance(float vx, float vy, float r) {
    const float mx = std::max(vx, 0.0f);
    const float my = std::max(vy, 0.0f);
    const float outside = std::sqrt(mx * mx + my * my) + std::min(std::max(vx, vy), 0.0f);
    return std::max(r - outside, 0.0f);
}

inline uint8_t ToUnorm8(float v) {
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

Float4 Shade(const LightingParams& params, ControlPointSpan controlPoints, Float2 fragCoord,
             PerimeterPixelTrace& trace) {
    const Float2 res = params.u_Resolution;
    const float W = res.x;
    const float H = res.y;

    // 1. Screen position of the pixel centre.
    const Float2 p = {fragCoord.x + params.u_Origin.x, fragCoord.y + params.u_Origin.y};

    // 2.
    const float baseReach = BaseReach(params);

    // 3. Perimeter coordinate s and height, on the inset rectangle.
    const float inset = 0.6f * baseReach;
    const Float2 lo = {inset, inset};
    const Float2 hi = {res.x - inset, res.y - inset};
    const Float2 c = {Clamp(p.x, lo.x, hi.x), Clamp(p.y, lo.y, hi.y)};
    const float P = 2.0f * (W + H);
    const float fx = (c.x - lo.x) / std::max(hi.x - lo.x, 1.0f);
    const float fy = (c.y - lo.y) / std::max(hi.y - lo.y, 1.0f);
    const float height = 1.0f - fy;
    const float top = c.y - lo.y;
    const float bottom = hi.y - c.y;
    const float left = c.x - lo.x;
    const float right = hi.x - c.x;
    const float m = std::min(std::min(top, right), std::min(bottom, left));
    const float edgeX = W * fx;
    const float edgeY = H * fy;
    float s;
    if (m == top) {
        s = edgeX / P;
    } else if (m == right) {
        s = (W + edgeY) / P;
    } else if (m == bottom) {
        s = (W + H + (W - edgeX)) / P;
    } else {
        s = (2.0f * W + H + (H - edgeY)) / P;
    }

    // 4. Travelling waves and the treble shimmer.
    const float wavePhase[4] = {params.u_WavePhase.x, params.u_WavePhase.y, params.u_WavePhase.z,
                                params.u_WavePhase.w};
    const float waveAmp[4] = {params.u_WaveAmp.x, params.u_WaveAmp.y, params.u_WaveAmp.z, params.u_WaveAmp.w};
    float wave = 0.0f;
    for (int k = 0; k < 4; ++k) {
        wave += std::sin(TwoPi * WaveCycles[k] * s + wavePhase[k]) * waveAmp[k];
    }
    wave += std::sin(TwoPi * 31.0f * s + params.u_ShimmerPhase) *
            std::sin(TwoPi * 7.0f * s - 0.6f * params.u_ShimmerPhase) * params.u_Shimmer * 0.04f;

    // 5. Ripples.
    float ripple = 0.0f;
    for (int j = 0; j < 4; ++j) {
        const Float4 slot = params.u_Ripples[j];
        const float ds = std::abs(Frac(s - slot.x + 0.5f) - 0.5f);
        const float q = (ds - slot.y) / slot.w;
        ripple += slot.z * std::exp(-(q * q)) * (1.0f - Smoothstep(0.32f, 0.5f, slot.y));
    }

    // 6. Band levels by height.
    const float h = 3.0f * Saturate(height);
    float band;
    if (h < 1.0f) {
        band = Lerp(params.u_Bands.x, params.u_Bands.y, Saturate(h));
    } else if (h < 2.0f) {
        band = Lerp(params.u_Bands.y, params.u_Bands.z, Saturate(h - 1.0f));
    } else {
        band = Lerp(params.u_Bands.z, params.u_Bands.w, Saturate(h - 2.0f));
    }
    const float spectrum = params.u_SpectrumMix * (band - 0.35f);

    // 7. Comet.
    float comet = 0.0f;
    if (params.u_Comet.y > 0.0f) {
        const float delta = Frac(s - params.u_Comet.x + 0.5f) - 0.5f;
        const float head = std::exp(-(delta * delta) / (params.u_Comet.z * params.u_Comet.z));
        const float tail = delta < 0.0f ? 0.8f * std::exp(delta / params.u_Comet.w) : 0.0f;
        comet = params.u_Comet.y * std::max(head, tail);
    }

    // 8. Stereo.
    const float side = 2.0f * p.x / W - 1.0f;
    const float pan = 1.0f + params.u_Stereo.y * params.u_Stereo.x * side;

    // 9. Reach of the light here.
    const float reach = std::min(
        baseReach * Clamp((1.0f + wave + 0.55f * ripple + spectrum + 0.75f * comet) * Lerp(1.0f, pan, 0.5f),
                          0.35f, 1.9f),
        330.0f);

    // 10. Inward distance from the rounded edge.
    const float r = 0.9f * baseReach;
    const Float2 halfRes = {res.x * 0.5f, res.y * 0.5f};
    const Float2 v = {std::abs(p.x - halfRes.x) - (halfRes.x - r),
                      std::abs(p.y - halfRes.y) - (halfRes.y - r)};
    const float d = RoundedEdgeDistance(v.x, v.y, r);

    trace.s = s;
    trace.height = height;
    trace.wave = wave;
    trace.ripple = ripple;
    trace.spectrum = spectrum;
    trace.comet = comet;
    trace.pan = pan;
    trace.reach = reach;
    trace.d = d;
    trace.shaded = false;

    // 11. Beyond the reach: exactly transparent, without dither.
    if (d > reach) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }

    // 12.
    const Float3 colour = SamplePerimeterSpline(controlPoints, s + params.u_Rotation);

    // 13.
    Float3 lab;
    if (params.u_UseOKLab == 1) {
        lab = colour;
    } else {
        lab = LinearSrgbToOklab({Saturate(colour.x), Saturate(colour.y), Saturate(colour.z)});
    }
    const Float3 sampledLab = lab;

    // 14.
    const float energy = Smoothstep(0.04f, 0.42f, lab.x);

    // 15. Vibrance.
    const float chroma = std::sqrt(lab.y * lab.y + lab.z * lab.z);
    const float vibranceGain = 1.0f + params.u_Vibrance * (1.0f - Saturate(chroma / 0.22f)) * 0.9f;
    lab.y *= vibranceGain;
    lab.z *= vibranceGain;

    // 16.
    lab.x = Lerp(lab.x, std::max(lab.x, 0.74f), params.u_Lift);

    // 17. Ripple heat.
    lab.x = std::min(lab.x + 0.10f * ripple, 0.97f);

    // 18.
    const Float3 rgb = GamutMapToLinearSrgb(lab);

    // 19. Pooling.
    float pool =
        Clamp((1.0f + 0.6f * wave + 0.9f * ripple + 0.5f * spectrum + 0.9f * comet) * pan, 0.25f, 2.2f);
    pool *= Lerp(1.0f, 0.35f + comet, Saturate(params.u_Comet.y));

    // 20. Falloff.
    const float x = Saturate(d / std::max(reach, 1.0f));
    const float t = 1.0f - x;
    const float t2 = t * t;
    const float taper = t2 * (3.0f - 2.0f * t);
    float falloff;
    if (params.u_ProfileType == 1) {
        falloff = Saturate(0.85f * std::exp(-16.0f * x) + 0.55f * (t2 * t2)) * taper;
    } else if (params.u_ProfileType == 2) {
        falloff = 0.8f * std::pow(t, 1.6f) * taper;
    } else {
        falloff = Saturate(0.45f * std::exp(-8.0f * x) * taper + 0.72f * std::pow(t, 1.7f));
    }

    // 21.
    const float alpha = Saturate(falloff * params.u_GlobalIntensity * (1.0f + params.u_PulseModulation) *
                                 Lerp(0.35f, 1.0f, energy) * pool);

    // 22.
    const Float3 encoded = {LinearToSrgb(rgb.x), LinearToSrgb(rgb.y), LinearToSrgb(rgb.z)};

    // 23. Interleaved gradient noise in render-target pixels.
    const float n =
        (Frac(52.9829189f * Frac(0.06711056f * fragCoord.x + 0.00583715f * fragCoord.y)) - 0.5f) / 255.0f;

    trace.shaded = true;
    trace.sampledLab = sampledLab;
    trace.energy = energy;
    trace.lab = lab;
    trace.rgb = rgb;
    trace.pool = pool;
    trace.falloff = falloff;
    trace.alpha = alpha;
    trace.dither = n;

    // 24. Premultiplied colour and alpha, each with the same dither.
    return {Saturate(encoded.x * alpha + n), Saturate(encoded.y * alpha + n), Saturate(encoded.z * alpha + n),
            Saturate(alpha + n)};
}

} // namespace

Float3 SamplePerimeterSpline(ControlPointSpan controlPoints, float sPrime) {
    constexpr unsigned Count = ControlPointCount;
    const float sK = Frac(sPrime) * static_cast<float>(Count);
    const float i = std::floor(sK);
    const float u = sK - i;
    // Frac can round up to exactly 1, which makes index 52: the modulo folds it back to 0.
    const auto k = static_cast<unsigned>(i);
    const Float4& p0 = controlPoints[(k + Count - 1) % Count];
    const Float4& p1 = controlPoints[k % Count];
    const Float4& p2 = controlPoints[(k + 1) % Count];
    const Float4& p3 = controlPoints[(k + 2) % Count];
    const float u2 = u * u;
    const float u3 = u2 * u;
    return {CatmullRom(p0.x, p1.x, p2.x, p3.x, u, u2, u3), CatmullRom(p0.y, p1.y, p2.y, p3.y, u, u2, u3),
            CatmullRom(p0.z, p1.z, p2.z, p3.z, u, u2, u3)};
}

Float3 GamutMapToLinearSrgb(Float3 lab) {
    const Float3 rgb = OklabToLinearSrgb(lab);
    if (AllWithin(rgb, -0.0001f, 1.0001f)) {
        return rgb;
    }
    float chromaLo = 0.0f;
    float chromaHi = 1.0f;
    for (int step = 0; step < 6; ++step) {
        const float mid = 0.5f * (chromaLo + chromaHi);
        if (AllWithin(OklabToLinearSrgb({lab.x, lab.y * mid, lab.z * mid}), 0.0f, 1.0f)) {
            chromaLo = mid;
        } else {
            chromaHi = mid;
        }
    }
    const Float3 mapped = OklabToLinearSrgb({lab.x, lab.y * chromaLo, lab.z * chromaLo});
    return {Saturate(mapped.x), Saturate(mapped.y), Saturate(mapped.z)};
}

Float4 ShadePerimeterPixel(const LightingParams& params, ControlPointSpan controlPoints, Float2 fragCoord) {
    PerimeterPixelTrace trace;
    return Shade(params, controlPoints, fragCoord, trace);
}

Float4 ShadePerimeterPixel(const LightingParams& params, ControlPointSpan controlPoints, Float2 fragCoord,
                           PerimeterPixelTrace& trace) {
    return Shade(params, controlPoints, fragCoord, trace);
}

void RenderPerimeterBand(const LightingParams& params, ControlPointSpan controlPoints, int width,
                         int rowBegin, int rowEnd, uint8_t* destination, size_t pitch) {
    RenderPerimeterSamples(params, controlPoints, 1, width, rowBegin, rowEnd, destination, pitch);
}

void RenderPerimeterSamples(const LightingParams& params, ControlPointSpan controlPoints, int step,
                            int columns, int rowBegin, int rowEnd, uint8_t* destination, size_t pitch) {
    // The shader's reach never exceeds baseReach times the largest factor of its clamp, nor 330 px,
    // so a pixel whose edge distance lies beyond this bound is transparent without the full model.
    const float baseReach = BaseReach(params);
    const float reachBound = std::min(std::max(baseReach * 1.9f, baseReach * 0.35f), 330.0f);
    const float r = 0.9f * baseReach;
    const Float2 halfRes = {params.u_Resolution.x * 0.5f, params.u_Resolution.y * 0.5f};
    PerimeterPixelTrace trace;
    for (int row = rowBegin; row < rowEnd; ++row) {
        uint8_t* out = destination + static_cast<size_t>(row) * pitch;
        const float fragY = static_cast<float>(row * step) + 0.5f;
        const float py = fragY + params.u_Origin.y;
        const float vy = std::abs(py - halfRes.y) - (halfRes.y - r);
        for (int column = 0; column < columns; ++column, out += 4) {
            const float fragX = static_cast<float>(column * step) + 0.5f;
            const float px = fragX + params.u_Origin.x;
            const float vx = std::abs(px - halfRes.x) - (halfRes.x - r);
            if (RoundedEdgeDistance(vx, vy, r) > reachBound) {
                out[0] = 0;
                out[1] = 0;
                out[2] = 0;
                out[3] = 0;
                continue;
            }
            const Float4 colour = Shade(params, controlPoints, {fragX, fragY}, trace);
            out[0] = ToUnorm8(colour.z);
            out[1] = ToUnorm8(colour.y);
            out[2] = ToUnorm8(colour.x);
            out[3] = ToUnorm8(colour.w);
        }
    }
}

} // namespace Quve

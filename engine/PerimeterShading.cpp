#include "engine/PerimeterShading.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// How far a colour lies inside the unit cube: negative when any channel is outside.
inline float CubeMargin(Float3 c) {
    return std::min(std::min(std::min(c.x, 1.0f - c.x), std::min(c.y, 1.0f - c.y)),
                    std::min(c.z, 1.0f - c.z));
}

inline float CatmullRom(float p0, float p1, float p2, float p3, float u, float u2, float u3) {
    return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3);
}

// Step 2.
inline float BaseReach(const LightingParams& params) {
    return params.u_Thickness * (1.0f + 0.35f * params.u_PulseModulation);
}

// Step 3: perimeter coordinate s in [0, 1) and height, on the inset rectangle whose corner
// pockets collapse onto their corners (ties go top, right, bottom, left); where a corner's two
// sides are almost equally near, the coordinates along both meet halfway.
inline float PerimeterCoordinate(const LightingParams& params, Float2 p, float baseReach, float& height) {
    const Float2 res = params.u_Resolution;
    const float W = res.x;
    const float H = res.y;
    const float inset = 0.6f * baseReach;
    const Float2 lo = {inset, inset};
    const Float2 hi = {res.x - inset, res.y - inset};
    const Float2 c = {Clamp(p.x, lo.x, hi.x), Clamp(p.y, lo.y, hi.y)};
    const float P = 2.0f * (W + H);
    const float fx = (c.x - lo.x) / std::max(hi.x - lo.x, 1.0f);
    const float fy = (c.y - lo.y) / std::max(hi.y - lo.y, 1.0f);
    height = 1.0f - fy;
    const float top = c.y - lo.y;
    const float bottom = hi.y - c.y;
    const float left = c.x - lo.x;
    const float right = hi.x - c.x;
    const float m = std::min(std::min(top, right), std::min(bottom, left));
    const float edgeX = W * fx;
    const float edgeY = H * fy;
    const float sTop = edgeX / P;
    const float sRight = (W + edgeY) / P;
    const float sBottom = (W + H + (W - edgeX)) / P;
    const float sLeft = (2.0f * W + H + (H - edgeY)) / P;
    // The nearest side's coordinate, and the coordinate along the nearer of its two neighbours
    // (n away), taken across the seam at s = 0 where that is nearer.
    float s;
    float sNext;
    float n;
    if (m == top) {
        s = sTop;
        sNext = right <= left ? sRight : sLeft - 1.0f;
        n = std::min(right, left);
    } else if (m == right) {
        s = sRight;
        sNext = top <= bottom ? sTop : sBottom;
        n = std::min(top, bottom);
    } else if (m == bottom) {
        s = sBottom;
        sNext = right <= left ? sRight : sLeft;
        n = std::min(right, left);
    } else {
        s = sLeft;
        sNext = bottom <= top ? sBottom : sTop + 1.0f;
        n = std::min(bottom, top);
    }
    const float blend = n > 0.0f ? 0.5f * Smoothstep(0.25f, 1.0f, m / n) : 0.0f;
    s = Lerp(s, sNext, blend);
    return s - std::floor(s);
}

// Step 4: travelling waves and the treble shimmer.
inline float Waves(const LightingParams& params, float s) {
    const float wavePhase[4] = {params.u_WavePhase.x, params.u_WavePhase.y, params.u_WavePhase.z,
                                params.u_WavePhase.w};
    const float waveAmp[4] = {params.u_WaveAmp.x, params.u_WaveAmp.y, params.u_WaveAmp.z, params.u_WaveAmp.w};
    float wave = 0.0f;
    for (int k = 0; k < 4; ++k) {
        wave += std::sin(TwoPi * WaveCycles[k] * s + wavePhase[k]) * waveAmp[k];
    }
    wave += std::sin(TwoPi * 31.0f * s + params.u_ShimmerPhase) *
            std::sin(TwoPi * 7.0f * s - 0.6f * params.u_ShimmerPhase) * params.u_Shimmer * 0.04f;
    return wave;
}

// Step 5: ripples.
inline float Ripples(const LightingParams& params, float s) {
    float ripple = 0.0f;
    for (int j = 0; j < 4; ++j) {
        const Float4 slot = params.u_Ripples[j];
        const float ds = std::abs(Frac(s - slot.x + 0.5f) - 0.5f);
        const float q = (ds - slot.y) / slot.w;
        ripple += slot.z * std::exp(-(q * q)) * (1.0f - Smoothstep(0.32f, 0.5f, slot.y));
    }
    return ripple;
}

// Step 6: band levels by height.
inline float Spectrum(const LightingParams& params, float height) {
    const float h = 3.0f * Saturate(height);
    float band;
    if (h < 1.0f) {
        band = Lerp(params.u_Bands.x, params.u_Bands.y, Saturate(h));
    } else if (h < 2.0f) {
        band = Lerp(params.u_Bands.y, params.u_Bands.z, Saturate(h - 1.0f));
    } else {
        band = Lerp(params.u_Bands.z, params.u_Bands.w, Saturate(h - 2.0f));
    }
    return params.u_SpectrumMix * (band - 0.35f);
}

// Step 7: comet.
inline float Comet(const LightingParams& params, float s) {
    if (params.u_Comet.y <= 0.0f) {
        return 0.0f;
    }
    const float delta = Frac(s - params.u_Comet.x + 0.5f) - 0.5f;
    const float head = std::exp(-(delta * delta) / (params.u_Comet.z * params.u_Comet.z));
    const float tail = delta < 0.0f ? 0.8f * std::exp(delta / params.u_Comet.w) : 0.0f;
    return params.u_Comet.y * std::max(head, tail);
}

// Step 8: stereo.
inline float Pan(const LightingParams& params, float px) {
    const float side = 2.0f * px / params.u_Resolution.x - 1.0f;
    return 1.0f + params.u_Stereo.y * params.u_Stereo.x * side;
}

// Step 9: reach of the light here.
inline float Reach(float baseReach, float wave, float ripple, float spectrum, float comet, float pan) {
    return std::min(
        baseReach * Clamp((1.0f + wave + 0.55f * ripple + spectrum + 0.75f * comet) * Lerp(1.0f, pan, 0.5f),
                          0.35f, 1.9f),
        330.0f);
}

// Step 10 for v = |p - half| - (half - r), apart so the band renderer can hoist v.y per row.
inline float RoundedEdgeDistance(float vx, float vy, float r) {
    const float mx = std::max(vx, 0.0f);
    const float my = std::max(vy, 0.0f);
    const float outside = std::sqrt(mx * mx + my * my) + std::min(std::max(vx, vy), 0.0f);
    return std::max(r - outside, 0.0f);
}

// Step 10: inward distance from the rounded edge.
inline float EdgeDistance(const LightingParams& params, Float2 p, float baseReach) {
    const float r = 0.9f * baseReach;
    const Float2 halfRes = {params.u_Resolution.x * 0.5f, params.u_Resolution.y * 0.5f};
    return RoundedEdgeDistance(std::abs(p.x - halfRes.x) - (halfRes.x - r),
                               std::abs(p.y - halfRes.y) - (halfRes.y - r), r);
}

struct LightColourSteps {
    Float3 sampledLab; // after step 13
    float energy = 0.0f;
    Float3 lab; // after step 17
    Float3 rgb; // after step 18
};

// Steps 12 to 18: the light's colour at s, which depends on nothing but s and the ripple there.
inline LightColourSteps LightColour(const LightingParams& params, ControlPointSpan controlPoints, float s,
                                    float ripple) {
    LightColourSteps steps;

    // 12.
    const Float3 colour = SamplePerimeterSpline(controlPoints, s + params.u_Rotation);

    // 13.
    Float3 lab;
    if (params.u_UseOKLab == 1) {
        lab = colour;
    } else {
        lab = LinearSrgbToOklab({Saturate(colour.x), Saturate(colour.y), Saturate(colour.z)});
    }
    steps.sampledLab = lab;

    // 14.
    steps.energy = Smoothstep(0.04f, 0.42f, lab.x);

    // 15. Vibrance.
    const float chroma = std::sqrt(lab.y * lab.y + lab.z * lab.z);
    const float vibranceGain = 1.0f + params.u_Vibrance * (1.0f - Saturate(chroma / 0.22f)) * 0.9f;
    lab.y *= vibranceGain;
    lab.z *= vibranceGain;

    // 16.
    lab.x = Lerp(lab.x, std::max(lab.x, 0.74f), params.u_Lift);

    // 17. Ripple heat.
    lab.x = std::min(lab.x + 0.10f * ripple, 0.97f);
    steps.lab = lab;

    // 18.
    steps.rgb = GamutMapToLinearSrgb(lab);
    return steps;
}

// Step 19: pooling.
inline float Pool(const LightingParams& params, float wave, float ripple, float spectrum, float comet,
                  float pan) {
    const float pool =
        Clamp((1.0f + 0.6f * wave + 0.9f * ripple + 0.5f * spectrum + 0.9f * comet) * pan, 0.25f, 2.2f);
    return pool * Lerp(1.0f, 0.35f + comet, Saturate(params.u_Comet.y));
}

// Step 20: falloff.
inline float Falloff(const LightingParams& params, float d, float reach) {
    const float x = Saturate(d / std::max(reach, 1.0f));
    const float t = 1.0f - x;
    const float t2 = t * t;
    const float taper = t2 * (3.0f - 2.0f * t);
    if (params.u_ProfileType == 1) {
        return Saturate(0.85f * std::exp(-16.0f * x) + 0.55f * (t2 * t2)) * taper; // Neon
    }
    if (params.u_ProfileType == 2) {
        return 0.8f * std::pow(t, 1.6f) * taper; // Soft
    }
    return Saturate(0.45f * std::exp(-8.0f * x) * taper + 0.72f * std::pow(t, 1.7f)); // Bloom
}

// Step 21.
inline float Alpha(const LightingParams& params, float falloff, float energy, float pool) {
    return Saturate(falloff * params.u_GlobalIntensity * (1.0f + params.u_PulseModulation) *
                    Lerp(0.35f, 1.0f, energy) * pool);
}

// Step 22.
inline Float3 EncodeSrgb(Float3 rgb) {
    return {LinearToSrgb(rgb.x), LinearToSrgb(rgb.y), LinearToSrgb(rgb.z)};
}

// Step 23: interleaved gradient noise in render-target pixels.
inline float Dither(Float2 fragCoord) {
    return (Frac(52.9829189f * Frac(0.06711056f * fragCoord.x + 0.00583715f * fragCoord.y)) - 0.5f) / 255.0f;
}

// Step 24.
inline Float4 Premultiplied(Float3 encoded, float alpha, float n) {
    return {Saturate(encoded.x * alpha + n), Saturate(encoded.y * alpha + n), Saturate(encoded.z * alpha + n),
            Saturate(alpha + n)};
}

inline uint8_t ToUnorm8(float v) {
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

inline void StoreBgra(uint8_t* out, Float4 colour) {
    out[0] = ToUnorm8(colour.z);
    out[1] = ToUnorm8(colour.y);
    out[2] = ToUnorm8(colour.x);
    out[3] = ToUnorm8(colour.w);
}

inline void StoreTransparent(uint8_t* out) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;
    out[3] = 0;
}

// The shader's main entry.
Float4 Shade(const LightingParams& params, ControlPointSpan controlPoints, Float2 fragCoord,
             PerimeterPixelTrace& trace) {
    // 1. Screen position of the pixel centre.
    const Float2 p = {fragCoord.x + params.u_Origin.x, fragCoord.y + params.u_Origin.y};

    // 2.
    const float baseReach = BaseReach(params);

    // 3. to 7.
    float height;
    const float s = PerimeterCoordinate(params, p, baseReach, height);
    const float wave = Waves(params, s);
    const float ripple = Ripples(params, s);
    const float spectrum = Spectrum(params, height);
    const float comet = Comet(params, s);

    // 8. and 9.
    const float pan = Pan(params, p.x);
    const float reach = Reach(baseReach, wave, ripple, spectrum, comet, pan);

    // 10.
    const float d = EdgeDistance(params, p, baseReach);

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

    // 12. to 18.
    const LightColourSteps light = LightColour(params, controlPoints, s, ripple);

    // 19. to 21.
    const float pool = Pool(params, wave, ripple, spectrum, comet, pan);
    const float falloff = Falloff(params, d, reach);
    const float alpha = Alpha(params, falloff, light.energy, pool);

    // 22. to 24.
    const Float3 encoded = EncodeSrgb(light.rgb);
    const float n = Dither(fragCoord);

    trace.shaded = true;
    trace.sampledLab = light.sampledLab;
    trace.energy = light.energy;
    trace.lab = light.lab;
    trace.rgb = light.rgb;
    trace.pool = pool;
    trace.falloff = falloff;
    trace.alpha = alpha;
    trace.dither = n;
    return Premultiplied(encoded, alpha, n);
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
    // Six bisection steps bracket the largest chroma factor that fits; one secant step between
    // the bracket's ends keeps the result continuous as the colour changes (the lower end alone
    // moves in steps of 1/64 of the chroma, which shows as stripes).
    float chromaLo = 0.0f;
    float chromaHi = 1.0f;
    float marginLo = CubeMargin(OklabToLinearSrgb({lab.x, 0.0f, 0.0f}));
    float marginHi = CubeMargin(rgb);
    for (int halving = 0; halving < 6; ++halving) {
        const float mid = 0.5f * (chromaLo + chromaHi);
        const Float3 trial = OklabToLinearSrgb({lab.x, lab.y * mid, lab.z * mid});
        if (AllWithin(trial, 0.0f, 1.0f)) {
            chromaLo = mid;
            marginLo = CubeMargin(trial);
        } else {
            chromaHi = mid;
            marginHi = CubeMargin(trial);
        }
    }
    const float k = chromaLo + (chromaHi - chromaLo) * Saturate(marginLo / (marginLo - marginHi));
    const Float3 mapped = OklabToLinearSrgb({lab.x, lab.y * k, lab.z * k});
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
    // The same steps as Shade, in the same helpers, so every byte equals the model's pixel; what
    // changes is how much is recomputed. The shader's reach never exceeds baseReach times the
    // largest factor of its clamp, nor 330 px, so a pixel whose edge distance lies beyond this
    // bound is transparent without the rest of the work.
    const float baseReach = BaseReach(params);
    const float reachBound = std::min(std::max(baseReach * 1.9f, baseReach * 0.35f), 330.0f);
    const float r = 0.9f * baseReach;
    const Float2 halfRes = {params.u_Resolution.x * 0.5f, params.u_Resolution.y * 0.5f};

    // Waves, ripples, the comet and the whole colour path depend on s alone, and s is constant
    // down a column along the top and bottom edges and along a row at the sides. So the band is
    // walked in column tiles, remembering per column (and for the pixel to the left) what was
    // computed for which s; the colour part only once a pixel at that s is actually lit.
    constexpr int TileWidth = 128;
    struct AlongPerimeter {
        float s;
        float wave;
        float ripple;
        float comet;
        bool lit;
        float energy;
        Float3 encoded;
    };
    // An entry holds nothing but functions of its s, so it stays valid wherever that s recurs.
    AlongPerimeter seen[TileWidth];
    for (AlongPerimeter& column : seen) {
        column.s = std::numeric_limits<float>::quiet_NaN(); // equal to nothing
    }

    for (int tileBegin = 0; tileBegin < columns; tileBegin += TileWidth) {
        const int tileEnd = std::min(tileBegin + TileWidth, columns);
        for (int row = rowBegin; row < rowEnd; ++row) {
            uint8_t* out =
                destination + static_cast<size_t>(row) * pitch + static_cast<size_t>(tileBegin) * 4;
            const float fragY = static_cast<float>(row * step) + 0.5f;
            const float py = fragY + params.u_Origin.y;
            const float vy = std::abs(py - halfRes.y) - (halfRes.y - r);
            AlongPerimeter* previous = nullptr;
            for (int column = tileBegin; column < tileEnd; ++column, out += 4) {
                const Float2 fragCoord = {static_cast<float>(column * step) + 0.5f, fragY};
                const Float2 p = {fragCoord.x + params.u_Origin.x, py};
                const float d = RoundedEdgeDistance(std::abs(p.x - halfRes.x) - (halfRes.x - r), vy, r);
                if (d > reachBound) {
                    StoreTransparent(out);
                    continue;
                }
                float height;
                const float s = PerimeterCoordinate(params, p, baseReach, height);
                AlongPerimeter* here =
                    previous != nullptr && previous->s == s ? previous : &seen[column - tileBegin];
                if (here->s != s) {
                    *here = {s, Waves(params, s), Ripples(params, s), Comet(params, s), false, 0.0f, {}};
                }
                previous = here;
                const float spectrum = Spectrum(params, height);
                const float pan = Pan(params, p.x);
                const float reach = Reach(baseReach, here->wave, here->ripple, spectrum, here->comet, pan);
                if (d > reach) {
                    StoreTransparent(out);
                    continue;
                }
                if (!here->lit) {
                    const LightColourSteps light = LightColour(params, controlPoints, s, here->ripple);
                    here->lit = true;
                    here->energy = light.energy;
                    here->encoded = EncodeSrgb(light.rgb);
                }
                const float pool = Pool(params, here->wave, here->ripple, spectrum, here->comet, pan);
                const float alpha = Alpha(params, Falloff(params, d, reach), here->energy, pool);
                StoreBgra(out, Premultiplied(here->encoded, alpha, Dither(fragCoord)));
            }
        }
    }
}

} // namespace Quve

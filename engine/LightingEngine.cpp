#include "engine/LightingEngine.h"

#include <algorithm>
#include <cmath>

#include "capture/ZoneSampler.h"
#include "engine/ColorSpace.h"
#include "engine/Motion.h"
#include "engine/Palette.h"

namespace Quve {

namespace {

constexpr float SceneCutThreshold = 0.35f;
constexpr float SceneCutSeconds = 0.12f;
// The shape assumed for a zone record that does not say which frame it was sampled from: the
// sampler's frame of a 16:9 display.
constexpr uint32_t DefaultZoneFrameWidth = 480;
constexpr uint32_t DefaultZoneFrameHeight = 270;

float PointPosition(int k) {
    return static_cast<float>(k) / static_cast<float>(ControlPointCount);
}

Float3 Saturated(Float3 lab, float saturation) {
    // Exactly 1 must leave the colour bit for bit as it is, so skip the polar round trip.
    return saturation == 1.0f ? lab : ScaleChroma(lab, saturation, 0.0f);
}

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

Float4 ToFloat4(const std::array<float, 4>& values) {
    return {values[0], values[1], values[2], values[3]};
}

} // namespace

LightingEngine::LightingEngine() {
    const Float3 first = PaletteColorAt(0, 0.0f);
    composition_.modePoints.fill(first);
    composition_.smoothedZones.fill(first);
    composition_.zonePoints.fill(first);
    composition_.outputPoints.fill(Float4{0.0f, 0.0f, 0.0f, 1.0f});
}

void LightingEngine::SetPalette(uint32_t paletteIndex) {
    if (paletteIndex < static_cast<uint32_t>(PaletteCount)) {
        composition_.paletteIndex = paletteIndex;
    }
}

void LightingEngine::SmoothZones(float dt, const LightingSettings& settings, const ZoneColors& zones) {
    if (!zones.valid) {
        return;
    }
    CompositionState& c = composition_;
    if (!c.zonesPrimed) {
        std::copy(std::begin(zones.zones), std::end(zones.zones), c.smoothedZones.begin());
        c.lastMeanLightness = zones.meanLightness;
        c.zonesPrimed = true;
    }
    if (std::fabs(zones.meanLightness - c.lastMeanLightness) > SceneCutThreshold) {
        c.cutTimer = SceneCutSeconds;
    }
    c.lastMeanLightness = zones.meanLightness;

    float tau = std::max(settings.screenResponse, 0.01f);
    if (c.cutTimer > 0.0f) {
        // A hard cut is cross-faded at half speed instead of flashed.
        c.cutTimer -= dt;
        tau *= 2.0f;
    }
    const float alpha = 1.0f - std::exp(-dt / tau);
    for (int k = 0; k < ControlPointCount; ++k) {
        Float3& smoothed = c.smoothedZones[k];
        const Float3& target = zones.zones[k];
        smoothed.x += alpha * (target.x - smoothed.x);
        smoothed.y += alpha * (target.y - smoothed.y);
        smoothed.z += alpha * (target.z - smoothed.z);
    }
    ResampleZones(zones);
}

// The zones sit where their picture is: along the short edges of a wide display they are
// crowded, along its long edges spread out, and each colour belongs to its zone's centre. The
// control points sit evenly at s = k / 52 whatever the shape. Between the zone centres the
// colour ring runs linearly (in OKLab, around the corner at s = 0 as well), and each point
// takes the mean of that ring over its own 1/52 of the perimeter: a point sampled at its
// place alone would show an edge in the picture up to half a point's spacing off, the mean
// keeps the edge where it is.
void LightingEngine::ResampleZones(const ZoneColors& zones) {
    ZoneResampling& r = resampling_;
    uint32_t width = zones.frameWidth;
    uint32_t height = zones.frameHeight;
    const ZoneGeometry geometry = ComputeZoneGeometry(width, height);
    if (geometry.zoneWidth == 0 || geometry.zoneHeight == 0) {
        width = DefaultZoneFrameWidth;
        height = DefaultZoneFrameHeight;
    }
    if (r.frameWidth != width || r.frameHeight != height) {
        r.frameWidth = width;
        r.frameHeight = height;
        float centres[ZoneCount];
        ComputeZoneCentres(width, height, centres);
        // The centres unrolled around the ring: extended zone e lies at centres[e mod 52] plus
        // the number of whole turns.
        const auto centre = [&](int e) {
            const int turn = (e + 2 * ZoneCount) / ZoneCount - 2;
            return static_cast<double>(centres[e - turn * ZoneCount]) + turn;
        };
        const double halfCell = 0.5 / ControlPointCount;
        for (int k = 0; k < ControlPointCount; ++k) {
            const double a = PointPosition(k) - halfCell;
            const double b = PointPosition(k) + halfCell;
            int first = -ZoneCount;
            while (centre(first + 1) <= a) {
                ++first;
            }
            std::array<double, ZoneResampling::MaxZones> weights{};
            for (int e = first; centre(e) < b && e - first + 1 < ZoneResampling::MaxZones; ++e) {
                const double lo = std::max(a, centre(e));
                const double hi = std::min(b, centre(e + 1));
                const double length = centre(e + 1) - centre(e);
                if (hi > lo && length > 0.0) {
                    // The linear segment's mean over [lo, hi] is its value at the middle.
                    const double t = (0.5 * (lo + hi) - centre(e)) / length;
                    weights[e - first] += (hi - lo) * (1.0 - t);
                    weights[e - first + 1] += (hi - lo) * t;
                }
            }
            double total = 0.0;
            for (double w : weights) {
                total += w;
            }
            // Only the zones with a share, so a frame costs a few multiplications per point.
            uint8_t used = 0;
            for (int t = 0; t < ZoneResampling::MaxZones; ++t) {
                if (weights[t] > 0.0) {
                    r.zones[k][used] = static_cast<uint8_t>((first + t + 2 * ZoneCount) % ZoneCount);
                    r.weights[k][used] = static_cast<float>(weights[t] / total);
                    ++used;
                }
            }
            r.zoneCount[k] = used;
        }
    }
    CompositionState& c = composition_;
    for (int k = 0; k < ControlPointCount; ++k) {
        Float3 sum;
        for (int t = 0; t < r.zoneCount[k]; ++t) {
            const float w = r.weights[k][t];
            const Float3& zone = c.smoothedZones[r.zones[k][t]];
            sum.x += w * zone.x;
            sum.y += w * zone.y;
            sum.z += w * zone.z;
        }
        c.zonePoints[k] = sum;
    }
}

void LightingEngine::Update(float dt, const LightingSettings& settings, const AudioFeatures& features,
                            const ZoneColors& zones) {
    CompositionState& c = composition_;
    c.elapsed += dt;
    const int palette = static_cast<int>(c.paletteIndex);

    switch (settings.mode) {
    case Mode::Scene:
        c.pulse = 0.0f;
        for (int k = 0; k < ControlPointCount; ++k) {
            c.modePoints[k] = Saturated(PaletteColorAt(palette, PointPosition(k)), settings.saturation);
        }
        break;
    case Mode::Ambient:
        c.pulse = 0.0f;
        SmoothZones(dt, settings, zones);
        for (int k = 0; k < ControlPointCount; ++k) {
            c.modePoints[k] = Saturated(c.zonePoints[k], settings.saturation);
        }
        break;
    case Mode::Music: {
        c.pulse = (0.4f * features.onset + 0.25f * features.bass) * features.presence;
        // The hue offset accumulates without bound; only its effect on the hue wraps.
        const float sway = std::fmod(
            0.4f * features.mid * static_cast<float>(std::sin(1.5 * c.elapsed)) + drop_.hueOffset, TwoPi);
        const float chromaScale = settings.saturation * (1.0f + 0.3f * features.treble);
        const float bassLift = 1.0f + 0.25f * features.subBass;
        for (int k = 0; k < ControlPointCount; ++k) {
            const Float3 lab = PaletteColorAt(palette, PointPosition(k));
            Float3 point = ScaleChroma(lab, chromaScale, sway);
            point.x = std::clamp(lab.x * bassLift * features.presence, 0.02f, 0.95f);
            c.modePoints[k] = point;
        }
        break;
    }
    case Mode::Sync: {
        c.pulse = (0.35f * features.onset + 0.2f * features.bass) * features.presence;
        SmoothZones(dt, settings, zones);
        const float chromaScale = settings.saturation * (1.0f + 0.15f * features.lowMid * features.presence);
        for (int k = 0; k < ControlPointCount; ++k) {
            c.modePoints[k] = ScaleChroma(c.zonePoints[k], chromaScale, 0.0f);
        }
        break;
    }
    default:
        break; // an unknown mode keeps last frame's points
    }

    AdvanceMotion(animation_, beat_, drop_, c.paletteIndex, dt, settings, features);

    for (int k = 0; k < ControlPointCount; ++k) {
        const Float3& lab = c.modePoints[k];
        if (settings.useOKLab != 0) {
            c.outputPoints[k] = {lab.x, lab.y, lab.z, 1.0f};
        } else {
            const Float3 rgb = OklabToLinearSrgb(lab);
            c.outputPoints[k] = {Clamp01(rgb.x), Clamp01(rgb.y), Clamp01(rgb.z), 1.0f};
        }
    }
}

void LightingEngine::BuildLightingParams(LightingParams& params, float width, float height,
                                         const LightingSettings& settings) const {
    const AnimationState& a = animation_;
    const bool screenMode = settings.mode == Mode::Ambient || settings.mode == Mode::Sync;

    params.u_Resolution = {width, height};
    params.u_Thickness = settings.thickness;
    params.u_GlobalIntensity = drop_.dropGain * settings.intensity * a.breathLevel;
    params.u_CornerRadius = settings.cornerRadius;
    params.u_PulseModulation = composition_.pulse;
    params.u_ProfileType = static_cast<int>(settings.diffusionProfile);
    params.u_UseOKLab = settings.useOKLab != 0 ? 1 : 0;
    params.u_Origin = {0.0f, 0.0f};
    params.u_Vibrance = settings.vibrance;
    // Screen colours are lifted more than palette colours, which are chosen to read as light.
    params.u_Lift = screenMode ? settings.lift : settings.lift * 0.35f;
    params.u_WavePhase = ToFloat4(a.wavePhase);
    params.u_WaveAmp = ToFloat4(a.waveAmp);
    params.u_Rotation = a.rotation;
    params.u_Shimmer = a.shimmer;
    params.u_ShimmerPhase = a.shimmerPhase;
    params.u_SpectrumMix = a.spectrumMix;
    params.u_Bands = ToFloat4(a.bands);
    for (int i = 0; i < RippleSlotCount; ++i) {
        const RippleSlot& ripple = a.ripples[i];
        // An idle slot keeps width 1 so the shader never divides by zero.
        params.u_Ripples[i] = ripple.active != 0 ? Float4{ripple.origin, 0.42f * ripple.age,
                                                          ripple.strength * std::exp(-ripple.age / 0.55f),
                                                          0.035f + 0.02f * ripple.strength}
                                                 : Float4{0.0f, 0.0f, 0.0f, 1.0f};
    }
    params.u_Comet = {a.cometPosition, a.cometStrength, 0.035f, 0.16f};
    params.u_Stereo = {a.stereoBalance, a.stereoAmount, 0.0f, 0.0f};
}

} // namespace Quve

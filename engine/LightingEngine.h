#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "audio/AudioFeatures.h"
#include "capture/ZoneColors.h"
#include "common/VectorTypes.h"
#include "engine/EngineState.h"
#include "engine/LightingParams.h"
#include "settings/Settings.h"

namespace Quve {

// The light of one display: turns the settings of the moment, the audio features and the
// screen's zone colours into 52 control points and the shader's constant block, once per
// frame. Only the main thread touches it; Update and BuildLightingParams allocate nothing.
class LightingEngine {
public:
    LightingEngine();

    // Takes the index when it names a palette; any other value leaves the palette as it is.
    void SetPalette(uint32_t paletteIndex);

    // One frame. zones is the all-zero record with valid false when the screen was not sampled.
    void Update(float dt, const LightingSettings& settings, const AudioFeatures& features,
                const ZoneColors& zones);

    // Fills every field of the block; u_Origin is (0, 0), each overlay band sets its own.
    void BuildLightingParams(LightingParams& params, float width, float height,
                             const LightingSettings& settings) const;

    // This frame's control points, OKLab or linear sRGB as useOKLab says, w = 1.
    std::span<const Float4, ControlPointCount> ControlPoints() const { return composition_.outputPoints; }

    const CompositionState& Composition() const { return composition_; }
    const AnimationState& Animation() const { return animation_; }
    const BeatTrackerState& BeatTracker() const { return beat_; }
    const DropDetectorState& DropDetector() const { return drop_; }

private:
    // Each control point's share of the zone colours: the mean, over the point's own stretch
    // of the perimeter, of the colour ring through the zone centres.
    struct ZoneResampling {
        static constexpr int MaxZones = 8; // consecutive zones one point may draw on
        uint32_t frameWidth = 0;           // the frame the weights were made for; 0 before the first
        uint32_t frameHeight = 0;
        std::array<uint8_t, ControlPointCount> zoneCount{}; // zones with a share, at most MaxZones
        std::array<std::array<uint8_t, MaxZones>, ControlPointCount> zones{};
        std::array<std::array<float, MaxZones>, ControlPointCount> weights{};
    };

    void SmoothZones(float dt, const LightingSettings& settings, const ZoneColors& zones);
    void ResampleZones(const ZoneColors& zones);

    CompositionState composition_;
    AnimationState animation_;
    BeatTrackerState beat_;
    DropDetectorState drop_;
    ZoneResampling resampling_;
};

} // namespace Quve

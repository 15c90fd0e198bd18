#pragma once

#include <cstdint>

#include "audio/AudioFeatures.h"
#include "capture/ZoneColors.h"
#include "engine/LightingEngine.h"
#include "settings/Settings.h"

// Small builders shared by the engine tests.
namespace QuveTest {

inline constexpr float FrameDt = 1.0f / 60.0f;

inline Quve::LightingSettings SettingsFor(uint32_t mode, int32_t motion) {
    Quve::LightingSettings settings;
    settings.mode = mode;
    settings.motion = motion;
    return settings;
}

// Music playing at full presence with every band at the same level.
inline Quve::AudioFeatures Sound(float level) {
    Quve::AudioFeatures features;
    features.subBass = level;
    features.bass = level;
    features.lowMid = level;
    features.mid = level;
    features.highMid = level;
    features.treble = level;
    features.rms = level * 0.3f;
    features.presence = 1.0f;
    features.silent = false;
    return features;
}

// A valid zone frame with every zone the same colour.
inline Quve::ZoneColors UniformZones(Quve::Float3 lab) {
    Quve::ZoneColors zones;
    for (Quve::Float3& zone : zones.zones) {
        zone = lab;
    }
    zones.meanLightness = lab.x;
    zones.valid = true;
    return zones;
}

inline void RunFrames(Quve::LightingEngine& engine, int frames, float dt,
                      const Quve::LightingSettings& settings, const Quve::AudioFeatures& features = {},
                      const Quve::ZoneColors& zones = {}) {
    for (int i = 0; i < frames; ++i) {
        engine.Update(dt, settings, features, zones);
    }
}

} // namespace QuveTest

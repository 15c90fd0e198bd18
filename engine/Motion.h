#pragma once

#include <array>
#include <cstdint>

#include "audio/AudioFeatures.h"
#include "engine/EngineState.h"
#include "settings/Settings.h"

namespace Quve {

// The resting character of one motion setting.
struct MotionPreset {
    const wchar_t* name;
    const wchar_t* description; // shown under the motion choice in the settings window
    std::array<float, WaveCount> waveAmp;
    float flowSpeed;
    float rotationSpeed; // perimeter turns per second
    float audioGain;     // how strongly audio adds to the wave amplitudes and the rotation
};

inline constexpr int MotionPresetCount = 7;

// Indexed by the motion setting (Motion::Still .. Motion::Breathe).
inline constexpr MotionPreset MotionPresets[MotionPresetCount] = {
    {L"Still", L"No motion. Lowest power.", {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.6f},
    {L"Calm", L"A slow, breathing drift.", {0.16f, 0.11f, 0.065f, 0.03f}, 1.0f, 0.01f, 1.0f},
    {L"Lively", L"Bigger waves, faster flow.", {0.24f, 0.17f, 0.11f, 0.06f}, 1.6f, 0.018f, 1.8f},
    {L"Aurora", L"Long ribbons sliding past.", {0.04f, 0.07f, 0.14f, 0.11f}, 0.6f, 0.022f, 1.0f},
    {L"Tide", L"Deep, rolling swells.", {0.32f, 0.12f, 0.03f, 0.0f}, 0.5f, 0.006f, 1.2f},
    {L"Orbit", L"A comet circling the screen.", {0.06f, 0.04f, 0.02f, 0.0f}, 0.7f, 0.0f, 1.0f},
    {L"Breathe", L"Six slow breaths a minute.", {0.05f, 0.03f, 0.0f, 0.0f}, 0.4f, 0.004f, 0.8f},
};

// One exponential smoothing step with time constant tau; lands exactly on the target once
// within 0.0001 of it, so settled values compare equal and unchanged frames can be skipped.
float ApproachExp(float value, float target, float dt, float tau);

// Starts a ripple in the first free slot or, when all four run, in the oldest one.
void AddRipple(AnimationState& animation, float origin, float strength);

// Advances the animation by one frame. In Music and Sync it also runs the beat tracker and
// the drop detector; elsewhere it eases the drop gain and flash back to rest.
void AdvanceMotion(AnimationState& animation, BeatTrackerState& beat, DropDetectorState& drop,
                   uint32_t paletteIndex, float dt, const LightingSettings& settings,
                   const AudioFeatures& features);

} // namespace Quve

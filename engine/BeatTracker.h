#pragma once

#include "audio/AudioFeatures.h"
#include "engine/EngineState.h"

namespace Quve {

// An onset rising through 0.35 since the previous frame: what both the beat alignment and the
// ripple trigger count as a hit.
inline bool OnsetRises(float previousOnset, float onset) {
    return onset > 0.35f && previousOnset <= 0.35f;
}

// Feeds one frame's presence-weighted onset into the tempo tracker: onset history, a tempo
// estimate every 0.5 s, the beat phase with onset alignment and the beat pulse.
// previousOnset is last frame's onset, for the upward-crossing test.
void TrackTempo(BeatTrackerState& beat, float previousOnset, float dt, float onset);

// Follows the low end for build-ups and drops and the loudness for section changes; a drop
// starts four ripples in the animation. With enabled false nothing dims, drops or shifts hue,
// but the levels and the hue smoothing keep running.
void DetectDrops(DropDetectorState& drop, AnimationState& animation, float dt, const AudioFeatures& features,
                 bool enabled);

} // namespace Quve

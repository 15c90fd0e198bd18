#pragma once

namespace Quve {

// The analyzer's per-frame record. Bands and onset are normalised to 0..1 and already
// multiplied by presence; the channel levels are filled in by the main loop from the
// loopback capture.
struct AudioFeatures {
    float subBass = 0.0f;
    float bass = 0.0f;
    float lowMid = 0.0f;
    float mid = 0.0f;
    float highMid = 0.0f;
    float treble = 0.0f;
    float onset = 0.0f;
    float rms = 0.0f; // raw level of the last block, not normalised
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;
    float presence = 1.0f; // 1 while sound plays, sinks towards 0.05 after a silence
    bool silent = true;
};

} // namespace Quve

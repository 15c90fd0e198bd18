#include "engine/BeatTracker.h"

#include <algorithm>
#include <cmath>

#include "engine/Motion.h"

namespace Quve {

namespace {

constexpr float HistoryStep = 1.0f / 60.0f;
constexpr float TempoInterval = 0.5f;
constexpr int MinLag = 20; // 180 beats per minute
constexpr int MaxLag = 52; // about 69 beats per minute
constexpr int LagCount = MaxLag - MinLag + 1;
constexpr int DefaultLag = 30; // 120 beats per minute

// Autocorrelation of the onset history over the beat-sized lags, weighted by a log-normal
// preference for 120 beats per minute (spread 0.6 octave), so that half and double tempo
// lose against the tempo people tap to.
void EstimateTempo(BeatTrackerState& beat) {
    float sum = 0.0f;
    for (const float sample : beat.onsetHistory) {
        sum += sample;
    }
    const float mean = sum / static_cast<float>(OnsetHistoryLength);

    // Oldest first and centred, so the lag loop runs without index wrapping.
    std::array<float, OnsetHistoryLength> centred;
    for (int k = 0; k < OnsetHistoryLength; ++k) {
        centred[k] =
            beat.onsetHistory[(beat.historyIndex + static_cast<uint32_t>(k)) % OnsetHistoryLength] - mean;
    }

    int bestLag = DefaultLag;
    float best = 0.0f;
    float positiveSum = 0.0f;
    for (int lag = MinLag; lag <= MaxLag; ++lag) {
        float acf = 0.0f;
        for (int k = 0; k < OnsetHistoryLength - lag; ++k) {
            acf += centred[k] * centred[k + lag];
        }
        const float z = std::log2((3600.0f / static_cast<float>(lag)) / 120.0f);
        const float score = acf * std::exp(-z * z / 0.72f);
        if (score > best) {
            best = score;
            bestLag = lag;
        }
        positiveSum += std::max(score, 0.0f);
    }
    const float positiveMean = positiveSum / static_cast<float>(LagCount);
    const float ratio = positiveMean > 0.00001f ? best / positiveMean : 0.0f;
    beat.tempoConfidence += (ratio - beat.tempoConfidence) * 0.4f;
    if (ratio > 1.5f) {
        beat.beatPeriod += (static_cast<float>(bestLag) / 60.0f - beat.beatPeriod) * 0.5f;
    }
}

} // namespace

void TrackTempo(BeatTrackerState& beat, float previousOnset, float dt, float onset) {
    beat.historyClock += dt;
    if (beat.historyClock >= HistoryStep * static_cast<float>(OnsetHistoryLength)) {
        // A frame longer than the whole history replaces all of it; filling the ring once
        // keeps the loop below bounded however long the frame was.
        beat.onsetHistory.fill(onset);
        beat.historyClock = std::fmod(beat.historyClock, HistoryStep);
    }
    while (beat.historyClock >= HistoryStep) {
        beat.historyClock -= HistoryStep;
        beat.onsetHistory[beat.historyIndex] = onset;
        beat.historyIndex = (beat.historyIndex + 1) % OnsetHistoryLength;
    }

    beat.tempoClock += dt;
    if (beat.tempoClock >= TempoInterval) {
        beat.tempoClock = 0.0f;
        EstimateTempo(beat);
    }

    beat.beatPhase += dt / std::max(beat.beatPeriod, 0.25f);

    // An onset close to a beat pulls the phase halfway towards it.
    if (OnsetRises(previousOnset, onset)) {
        const float offset = beat.beatPhase - std::round(beat.beatPhase);
        if (std::fabs(offset) < 0.25f) {
            beat.beatPhase -= 0.5f * offset;
        }
    }

    beat.beatEvent = false;
    if (beat.beatPhase >= 1.0f) {
        beat.beatCount += 1;
        beat.beatPhase -= std::floor(beat.beatPhase);
        beat.beatPulse = 1.0f;
        beat.beatEvent = true;
    }

    beat.beatPulse *= std::exp(-dt / 0.12f);
    if (beat.beatPulse < 0.001f) {
        beat.beatPulse = 0.0f;
    }
}

void DetectDrops(DropDetectorState& drop, AnimationState& animation, float dt, const AudioFeatures& features,
                 bool enabled) {
    const float level = std::max(features.subBass, features.bass) * features.presence;
    drop.fastLevel = ApproachExp(drop.fastLevel, level, dt, 0.35f);
    drop.slowLevel = ApproachExp(drop.slowLevel, level, dt, 6.0f);

    // A build-up: the low end has fallen below 45 % of its long-term level in loud material.
    if (drop.slowLevel > 0.12f && 0.45f * drop.slowLevel > drop.fastLevel) {
        drop.buildUpTime += dt;
    } else {
        drop.buildUpTime = std::max(drop.buildUpTime - 2.0f * dt, 0.0f);
    }

    const bool armed = enabled && drop.buildUpTime > 2.0f;
    const float gainTarget = armed ? 0.72f : 1.0f;

    if (armed && level > 1.1f * drop.slowLevel && features.onset > 0.3f) {
        for (const float origin : {0.125f, 0.375f, 0.625f, 0.875f}) {
            AddRipple(animation, origin, 1.0f);
        }
        drop.hueOffsetTarget += 0.6f;
        drop.dropGain = 1.45f;
        drop.flash = 0.3f;
        drop.buildUpTime = 0.0f;
    }

    // Falling (a burst fading, or the dimming as a build-up arms) takes 0.45 s; rising back takes 1.2 s.
    drop.dropGain = ApproachExp(drop.dropGain, gainTarget, dt, drop.dropGain > gainTarget ? 0.45f : 1.2f);
    drop.flash = ApproachExp(drop.flash, 0.0f, dt, 1.2f);

    drop.sectionLevel = ApproachExp(drop.sectionLevel, features.rms * features.presence, dt, 3.0f);
    drop.sectionTime += dt;
    if (drop.sectionReference <= 0.0f) {
        drop.sectionReference = drop.sectionLevel;
    }
    if (enabled && drop.sectionTime > 12.0f) {
        if (drop.sectionReference > 0.002f) {
            const bool louder = drop.sectionLevel > 1.35f * drop.sectionReference;
            const bool quieter = drop.sectionLevel < 0.65f * drop.sectionReference;
            if (louder || quieter) {
                drop.hueOffsetTarget += louder ? 0.35f : -0.25f;
                drop.sectionReference = drop.sectionLevel;
                drop.sectionTime = 0.0f;
            }
        } else {
            // The reference was taken while the smoothed level was still rising from zero (or
            // in silence) and is too quiet to judge by; without a fresh one no section would
            // ever change. The current level starts the next section, without a shift.
            drop.sectionReference = drop.sectionLevel;
            drop.sectionTime = 0.0f;
        }
    }

    drop.hueOffset = ApproachExp(drop.hueOffset, drop.hueOffsetTarget, dt, 1.5f);
}

} // namespace Quve

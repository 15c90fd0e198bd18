#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "engine/BeatTracker.h"
#include "engine/EngineState.h"

namespace {

using Quve::AnimationState;
using Quve::AudioFeatures;
using Quve::BeatTrackerState;
using Quve::DetectDrops;
using Quve::DropDetectorState;
using Quve::TrackTempo;

constexpr float FrameDt = 1.0f / 60.0f;

// The tempo estimate in double precision, straight from its definition.
struct TempoReference {
    int bestLag = 30;
    double best = 0.0;
    double secondBest = 0.0; // of the other lags, to know when the float result may differ
    double ratio = 0.0;
};

TempoReference ReferenceEstimate(const BeatTrackerState& beat) {
    double x[360];
    double mean = 0.0;
    for (int k = 0; k < 360; ++k) {
        x[k] = beat.onsetHistory[(beat.historyIndex + k) % 360];
        mean += x[k];
    }
    mean /= 360.0;
    TempoReference result;
    double positive = 0.0;
    for (int lag = 20; lag <= 52; ++lag) {
        double acf = 0.0;
        for (int k = 0; k + lag < 360; ++k) {
            acf += (x[k] - mean) * (x[k + lag] - mean);
        }
        const double z = std::log2((3600.0 / lag) / 120.0);
        const double score = acf * std::exp(-z * z / 0.72);
        if (score > result.best) {
            result.secondBest = result.best;
            result.best = score;
            result.bestLag = lag;
        } else {
            result.secondBest = std::max(result.secondBest, score);
        }
        positive += std::max(score, 0.0);
    }
    positive /= 33.0;
    result.ratio = positive > 0.00001 ? result.best / positive : 0.0;
    return result;
}

// Runs exactly one tempo estimate on the given history without writing a new sample.
void EstimateOnce(BeatTrackerState& beat) {
    beat.historyClock = 0.0f;
    beat.tempoClock = 0.4995f;
    TrackTempo(beat, 0.0f, 0.001f, 0.0f);
    ASSERT_EQ(beat.tempoClock, 0.0f);
}

TEST(TrackTempo, EstimateMatchesTheDoubleReferenceOnRandomHistories) {
    std::mt19937 random(42u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> periods(18, 56);
    int compared = 0;
    for (int trial = 0; trial < 200; ++trial) {
        BeatTrackerState beat;
        beat.historyIndex = static_cast<uint32_t>(trial * 37 % 360);
        const int period = periods(random);
        const float noise = unit(random) * 0.6f;
        for (int k = 0; k < 360; ++k) {
            const float pulse = k % period == 0 ? 1.0f : 0.0f;
            beat.onsetHistory[k] = std::clamp(pulse + noise * (unit(random) - 0.3f), 0.0f, 1.0f);
        }
        beat.beatPeriod = 0.8f;
        beat.tempoConfidence = 1.0f;
        const TempoReference expected = ReferenceEstimate(beat);
        EstimateOnce(beat);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " period " << period);
        EXPECT_NEAR(beat.tempoConfidence, 1.0 + (expected.ratio - 1.0) * 0.4, 1e-4 * (1.0 + expected.ratio));
        // Near-ties and ratios at the threshold may legitimately go either way in single precision.
        const bool clearWinner = expected.best - expected.secondBest > 1e-4 * expected.best;
        if (clearWinner && std::fabs(expected.ratio - 1.5) > 1e-3) {
            const double period_s = expected.ratio > 1.5 ? 0.8 + (expected.bestLag / 60.0 - 0.8) * 0.5 : 0.8;
            EXPECT_NEAR(beat.beatPeriod, period_s, 1e-6);
            ++compared;
        }
    }
    EXPECT_GT(compared, 150);
}

TEST(TrackTempo, FlatHistoriesCarryNoTempo) {
    for (const float level : {0.0f, 0.1f, 0.7f, 1.0f}) {
        BeatTrackerState beat;
        beat.onsetHistory.fill(level);
        beat.tempoConfidence = 2.0f;
        beat.beatPeriod = 0.42f;
        EstimateOnce(beat);
        EXPECT_NEAR(beat.tempoConfidence, 1.2f, 1e-6) << level; // decays by 40 % towards 0
        EXPECT_EQ(beat.beatPeriod, 0.42f) << level;
    }
}

TEST(TrackTempo, PulsesEveryHalfSecondPullThePeriodHalfwayPerEstimate) {
    BeatTrackerState beat;
    beat.beatPeriod = 0.9f;
    for (int k = 0; k < 360; ++k) {
        beat.onsetHistory[k] = k % 30 == 0 ? 1.0f : 0.0f;
    }
    double expected = 0.9;
    float previous = 0.0f;
    int estimates = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        const float onset = frame % 30 == 0 ? 1.0f : 0.0f;
        const float before = beat.beatPeriod;
        TrackTempo(beat, previous, FrameDt, onset);
        previous = onset;
        if (beat.tempoClock == 0.0f) {
            ++estimates;
            expected = 0.5 + (expected - 0.5) * 0.5;
            EXPECT_NEAR(beat.beatPeriod, expected, 1e-6) << frame;
            EXPECT_GT(ReferenceEstimate(beat).ratio, 1.5);
            EXPECT_EQ(ReferenceEstimate(beat).bestLag, 30);
        } else {
            EXPECT_EQ(beat.beatPeriod, before);
        }
    }
    EXPECT_EQ(estimates, 10);
    EXPECT_GT(beat.tempoConfidence, 1.5f);
}

TEST(TrackTempo, HistoryTakesOneSamplePerSixtiethOfASecond) {
    struct Case {
        float dt;
        int frames;
        uint32_t samples;
    };
    // A long frame writes its onset into several slots; a short one waits for the clock.
    const Case cases[] = {
        {FrameDt, 10, 10}, {2.0f * FrameDt, 5, 10}, {0.1f, 3, 18}, {0.006f, 10, 3}, {30.0f, 1, 360}};
    for (const Case& c : cases) {
        BeatTrackerState beat;
        for (int frame = 0; frame < c.frames; ++frame) {
            TrackTempo(beat, 0.0f, c.dt, 0.5f);
        }
        const auto written = std::count(beat.onsetHistory.begin(), beat.onsetHistory.end(), 0.5f);
        EXPECT_EQ(written, static_cast<long>(c.samples)) << c.dt;
        EXPECT_EQ(beat.historyIndex, c.samples % 360) << c.dt;
        EXPECT_LT(beat.historyClock, FrameDt) << c.dt;
    }
}

TEST(TrackTempo, WithoutOnsetsABeatFallsEveryHalfSecond) {
    BeatTrackerState beat;
    int lastBeatFrame = 0;
    for (int frame = 1; frame <= 600; ++frame) {
        const uint32_t countBefore = beat.beatCount;
        TrackTempo(beat, 0.0f, FrameDt, 0.0f);
        if (beat.beatEvent) {
            EXPECT_EQ(beat.beatCount, countBefore + 1);
            EXPECT_NEAR(beat.beatPulse, std::exp(-FrameDt / 0.12), 1e-6); // first decay already applied
            EXPECT_GE(frame - lastBeatFrame, 29) << frame;
            EXPECT_LE(frame - lastBeatFrame, 31) << frame;
            lastBeatFrame = frame;
        } else {
            EXPECT_EQ(beat.beatCount, countBefore);
        }
        EXPECT_GE(beat.beatPhase, 0.0f);
        EXPECT_LT(beat.beatPhase, 1.0f);
    }
    EXPECT_GE(beat.beatCount, 19u);
    EXPECT_LE(beat.beatCount, 20u);
    EXPECT_EQ(beat.beatPeriod, 0.5f);
}

TEST(TrackTempo, BeatPulseDecaysAndDropsToZero) {
    BeatTrackerState beat;
    beat.beatPulse = 1.0f;
    beat.beatPhase = 0.0f;
    beat.beatPeriod = 100.0f; // no further beat in this test
    double expected = 1.0;
    for (int frame = 0; frame < 60; ++frame) {
        TrackTempo(beat, 0.0f, FrameDt, 0.0f);
        expected *= std::exp(-FrameDt / 0.12);
        EXPECT_NEAR(beat.beatPulse, expected < 0.001 ? 0.0 : expected, 1e-6) << frame;
    }
    EXPECT_EQ(beat.beatPulse, 0.0f);
}

TEST(TrackTempo, AnOnsetNearABeatPullsThePhaseHalfwayToIt) {
    struct Case {
        float phase;
        float previousOnset;
        float onset;
        float expected;
    };
    const Case cases[] = {
        {0.2f, 0.0f, 0.8f, 0.1f},   {0.9f, 0.0f, 0.8f, 0.95f},  {0.76f, 0.0f, 0.8f, 0.88f},
        {0.25f, 0.0f, 0.8f, 0.25f}, {0.75f, 0.0f, 0.8f, 0.75f}, {0.5f, 0.0f, 0.8f, 0.5f},
        {0.2f, 0.5f, 0.8f, 0.2f},   {0.2f, 0.35f, 0.36f, 0.1f}, {0.2f, 0.0f, 0.35f, 0.2f},
        {0.0f, 0.0f, 0.8f, 0.0f},
    };
    for (const Case& c : cases) {
        BeatTrackerState beat;
        beat.beatPhase = c.phase;
        TrackTempo(beat, c.previousOnset, 0.0f, c.onset);
        EXPECT_NEAR(beat.beatPhase, c.expected, 1e-7) << c.phase << " " << c.previousOnset << " " << c.onset;
    }
}

// A drop-detector run: drives DetectDrops with a constant low-end level for a while.
struct DropRun {
    DropDetectorState drop;
    AnimationState animation;
    bool enabled = true;

    void Play(float level, float seconds, float onset = 0.0f, float rms = 0.1f) {
        AudioFeatures features;
        features.subBass = level;
        features.bass = level * 0.5f;
        features.onset = onset;
        features.rms = rms;
        features.presence = 1.0f;
        const int frames = static_cast<int>(std::lround(seconds * 60.0f));
        for (int i = 0; i < frames; ++i) {
            DetectDrops(drop, animation, FrameDt, features, enabled);
        }
    }
    int ActiveRipples() const {
        return static_cast<int>(std::count_if(animation.ripples.begin(), animation.ripples.end(),
                                              [](const Quve::RippleSlot& s) { return s.active != 0; }));
    }
};

TEST(DetectDrops, LevelsFollowTheLowEndWithTwoTimeConstants) {
    DropRun run;
    run.Play(0.6f, 1.0f);
    EXPECT_NEAR(run.drop.fastLevel, 0.6 * (1.0 - std::exp(-1.0 / 0.35)), 1e-4);
    EXPECT_NEAR(run.drop.slowLevel, 0.6 * (1.0 - std::exp(-1.0 / 6.0)), 1e-4);
}

TEST(DetectDrops, AQuietTrackNeverArms) {
    DropRun run;
    run.Play(0.1f, 60.0f);
    run.Play(0.0f, 10.0f);
    EXPECT_LE(run.drop.slowLevel, 0.12f);
    EXPECT_EQ(run.drop.buildUpTime, 0.0f);
    EXPECT_EQ(run.drop.dropGain, 1.0f);
    run.Play(1.0f, 0.1f, 0.9f);
    EXPECT_EQ(run.ActiveRipples(), 0);
}

TEST(DetectDrops, ABuildUpDimsTheLightAndTheDropAnswersWithABurst) {
    // Less than two seconds of build-up do not arm the detector yet.
    DropRun notYet;
    notYet.Play(0.8f, 30.0f);
    notYet.Play(0.05f, 1.8f);
    ASSERT_GT(notYet.drop.buildUpTime, 1.0f);
    ASSERT_LT(notYet.drop.buildUpTime, 2.0f);
    EXPECT_EQ(notYet.drop.dropGain, 1.0f);
    notYet.Play(1.0f, 1.0f / 60.0f, 0.9f);
    EXPECT_EQ(notYet.ActiveRipples(), 0);

    DropRun run;
    run.Play(0.8f, 30.0f);
    run.Play(0.05f, 2.5f);
    ASSERT_GT(run.drop.buildUpTime, 2.0f);
    EXPECT_LT(run.drop.dropGain, 0.95f); // dimming towards 0.72 with tau 0.45 s since it armed
    EXPECT_GT(run.drop.dropGain, 0.72f);

    // The low end returns, but an onset of 0.2 is no drop: still armed and dimmed.
    run.Play(1.0f, 1.0f / 60.0f, 0.2f);
    EXPECT_EQ(run.ActiveRipples(), 0);
    EXPECT_LT(run.drop.dropGain, 0.95f);

    const float hueBefore = run.drop.hueOffsetTarget;
    run.Play(1.0f, 1.0f / 60.0f, 0.5f);
    EXPECT_EQ(run.ActiveRipples(), 4);
    const float origins[4] = {0.125f, 0.375f, 0.625f, 0.875f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run.animation.ripples[i].origin, origins[i]);
        EXPECT_EQ(run.animation.ripples[i].strength, 1.0f);
    }
    EXPECT_EQ(run.animation.rippleCooldown, 0.0f);
    EXPECT_NEAR(run.drop.hueOffsetTarget, hueBefore + 0.6f, 1e-6);
    // Burst and flash already took their first step back, towards the still-armed 0.72.
    EXPECT_NEAR(run.drop.dropGain, 0.72 + (1.45 - 0.72) * std::exp(-FrameDt / 0.45), 1e-6);
    EXPECT_NEAR(run.drop.flash, 0.3 * std::exp(-FrameDt / 1.2), 1e-6);
    EXPECT_EQ(run.drop.buildUpTime, 0.0f);

    run.Play(1.0f, 5.0f);
    EXPECT_NEAR(run.drop.dropGain, 1.0f, 1e-3);
}

TEST(DetectDrops, DisabledEffectsStillTrackButNeverDimDropOrShift) {
    DropRun run;
    run.enabled = false;
    run.drop.hueOffsetTarget = 1.0f;
    run.Play(0.8f, 30.0f, 0.0f, 0.05f);
    run.Play(0.05f, 2.5f, 0.0f, 0.05f);
    EXPECT_GT(run.drop.buildUpTime, 2.0f);
    EXPECT_EQ(run.drop.dropGain, 1.0f);
    run.Play(1.0f, 0.5f, 0.9f, 0.4f);
    EXPECT_EQ(run.ActiveRipples(), 0);
    EXPECT_EQ(run.drop.dropGain, 1.0f);
    EXPECT_EQ(run.drop.hueOffsetTarget, 1.0f);
    EXPECT_GT(run.drop.hueOffset, 0.99f); // smoothing towards the target kept running
    EXPECT_GT(run.drop.sectionLevel, 0.04f);
}

TEST(DetectDrops, SectionChangesNeedTwelveSecondsAndShiftTheHue) {
    struct Case {
        float firstRms;
        float secondRms;
        double shift;
    };
    // The first 12 s only settle the reference; the second section is judged against it.
    const Case cases[] = {
        {0.1f, 0.3f, 0.35},   // louder
        {0.3f, 0.05f, -0.25}, // quieter
        {0.1f, 0.12f, 0.0},   // within 35 %: the same section
        {0.001f, 0.1f, 0.0},  // too quiet a reference to judge by
        {0.2f, 0.2f, 0.0},    // a steady track never shifts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstRms << " -> " << c.secondRms);
        DropRun run;
        run.Play(0.0f, 12.5f, 0.0f, c.firstRms);
        EXPECT_EQ(run.drop.hueOffsetTarget, 0.0f);
        run.Play(0.0f, 12.5f, 0.0f, c.secondRms);
        EXPECT_NEAR(run.drop.hueOffsetTarget, c.shift, 1e-6);
    }
    // A change soon after the previous section began waits until that section lasted 12 s.
    DropRun early;
    early.Play(0.0f, 12.5f, 0.0f, 0.1f);
    early.Play(0.0f, 11.4f, 0.0f, 0.4f);
    EXPECT_EQ(early.drop.hueOffsetTarget, 0.0f);
    early.Play(0.0f, 0.3f, 0.0f, 0.4f);
    EXPECT_NEAR(early.drop.hueOffsetTarget, 0.35, 1e-6);
    EXPECT_LT(early.drop.sectionTime, 0.3f);
}

} // namespace

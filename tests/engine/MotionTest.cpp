/*
 * Drives the motion step frame by frame with made-up settings and audio, then compares the
 * resulting animation state with values worked out by hand or from closed formulas in double
 * precision. Much of it goes through a LightingEngine: a run of identical frames settles the
 * smoothed values, then a changed frame or a direct read shows one rule at work. Two tests call
 * AdvanceMotion or AddRipple on bare state instead, so they can plant values that would be slow to
 * reach by playing frames. State carries over from frame to frame inside an engine, so the order
 * of runs within a test matters, and each table row starts with a fresh engine. Exact comparisons
 * on settled floats work because the smoothing lands on its target instead of creeping towards it
 * forever.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/ColorSpace.h"
#include "engine/LightingEngine.h"
#include "engine/Motion.h"
#include "tests/engine/EngineFixtures.h"

namespace {

using Quve::AnimationState;
using Quve::AudioFeatures;
using Quve::LightingEngine;
using Quve::LightingSettings;
using QuveTest::FrameDt;
using QuveTest::RunFrames;
using QuveTest::SettingsFor;
namespace Mode = Quve::Mode;
namespace Motion = Quve::Motion;

// The step covers the share 1 - exp(-dt / tau) of the remaining distance, so it can't overshoot
// however long dt is. From 2 towards -1 with dt 0.1 and tau 0.06 the share is about 0.811, which
// gives about -0.433.
TEST(ApproachExp, StepsExponentiallyAndLandsExactlyOnTheTarget) {
    struct Case {
        float value;
        float target;
        float dt;
        float tau;
    };
    // The rows cover a rise, a fall through zero, a value already at its target, a long time
    // constant and a very short step.
    const Case cases[] = {{0.0f, 1.0f, 0.016f, 0.45f},
                          {2.0f, -1.0f, 0.1f, 0.06f},
                          {0.3f, 0.3f, 0.05f, 1.0f},
                          {0.5f, 0.2f, 1.0f, 6.0f},
                          {0.0f, 1.0f, 0.001f, 0.5f}};
    for (const Case& c : cases) {
        const double expected = c.value + (c.target - c.value) * (1.0 - std::exp(-c.dt / c.tau));
        EXPECT_NEAR(Quve::ApproachExp(c.value, c.target, c.dt, c.tau), expected, 1e-6)
            << c.value << "->" << c.target;
    }
    // Within 0.0001 of the target after the step: exactly the target.
    EXPECT_EQ(Quve::ApproachExp(0.99985f, 1.0f, 0.016f, 0.01f), 1.0f);
    // What counts is the distance left after the step, not before it: 0.1 * exp(-10) is about
    // 0.0000045, so this snaps. The next line leaves about 0.0999 and must not.
    EXPECT_EQ(Quve::ApproachExp(0.9f, 1.0f, 1.0f, 0.1f), 1.0f);
    EXPECT_NE(Quve::ApproachExp(0.9f, 1.0f, 0.001f, 1.0f), 1.0f);
}

TEST(MotionPresets, TableRowsInSettingOrder) {
    // This has to be an ASSERT, because the loop below reads rows 0 to 6 and a shorter table would
    // be read past its end.
    ASSERT_EQ(std::size(Quve::MotionPresets), 7u);
    const wchar_t* const names[] = {L"Still", L"Calm", L"Lively", L"Aurora", L"Tide", L"Orbit", L"Breathe"};
    const wchar_t* const descriptions[] = {L"No motion. Lowest power.",   L"A slow, breathing drift.",
                                           L"Bigger waves, faster flow.", L"Long ribbons sliding past.",
                                           L"Deep, rolling swells.",      L"A comet circling the screen.",
                                           L"Six slow breaths a minute."};
    for (int m = 0; m < 7; ++m) {
        // Wrapping both sides in std::wstring compares the text; two bare pointers would compare
        // addresses.
        EXPECT_EQ(std::wstring(Quve::MotionPresets[m].name), names[m]);
        EXPECT_EQ(std::wstring(Quve::MotionPresets[m].description), descriptions[m]);
    }
    EXPECT_EQ(Quve::MotionPresets[Motion::Tide].waveAmp[0], 0.32f);
    EXPECT_EQ(Quve::MotionPresets[Motion::Lively].flowSpeed, 1.6f);
    EXPECT_EQ(Quve::MotionPresets[Motion::Aurora].rotationSpeed, 0.022f);
    EXPECT_EQ(Quve::MotionPresets[Motion::Breathe].audioGain, 0.8f);
}

// A mode and palette pair with the rotation speed that must remain once the Still preset has
// settled.
struct StillCase {
    uint32_t mode;
    uint32_t palette;
    float rotationSpeed;
};

// Palette 4 keeps turning at 0.06 in Scene and Music but not in Ambient, while palette 0 comes to
// rest. Music also keeps its waves flowing, so it leaves the loop before the checks for a frozen
// phase.
TEST(AdvanceMotion, StillSettlesExceptTheSpectrumPaletteKeepsRotating) {
    const StillCase cases[] = {{Mode::Scene, 0, 0.0f},
                               {Mode::Scene, 4, 0.06f},
                               {Mode::Ambient, 4, 0.0f},
                               {Mode::Ambient, 0, 0.0f},
                               {Mode::Music, 4, 0.06f}};
    for (const StillCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " palette " << c.palette);
        LightingEngine engine;
        engine.SetPalette(c.palette);
        const LightingSettings settings = SettingsFor(c.mode, Motion::Still);
        // 600 frames of 1/30 s make 20 s, many times the 0.6 s rotation time constant, so the
        // speed can be compared exactly.
        RunFrames(engine, 600, 1.0f / 30.0f, settings);
        // A copy, so the values survive the Update below and can be compared with the frame after
        // it.
        const AnimationState before = engine.Animation();
        EXPECT_EQ(before.rotationSpeed, c.rotationSpeed);
        engine.Update(1.0f / 30.0f, settings, {}, {});
        const AnimationState& after = engine.Animation();
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(after.waveAmp[k], 0.0f) << k;
        }
        if (c.mode == Mode::Music) {
            // Still flows while listening, even with silent bands.
            EXPECT_EQ(after.flowSpeed, 0.6f);
            EXPECT_NE(after.wavePhase[0], before.wavePhase[0]);
            continue;
        }
        EXPECT_EQ(after.flowSpeed, 0.0f);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(after.wavePhase[k], before.wavePhase[k]) << k;
        }
        // Rotation wraps at 1, hence the fmod. At speed 0.06 one frame adds 0.002.
        EXPECT_NEAR(after.rotation, std::fmod(before.rotation + c.rotationSpeed / 30.0f, 1.0f), 1e-6);
    }
}

// The settled amplitude is the preset's own wave, halved in Ambient and Sync, plus an audio term
// scaled by presence and the preset's audio gain. The last row feeds loud audio to Scene and
// expects none of it to show, because only Music and Sync listen.
TEST(AdvanceMotion, WavesSettleOnThePresetScaledByModePlusAudio) {
    struct Case {
        uint32_t mode;
        int32_t motion;
        float level;
        double baseScale;
        double presence;
    };
    const Case cases[] = {
        {Mode::Scene, Motion::Calm, 0.0f, 1.0, 0.0},  {Mode::Ambient, Motion::Tide, 0.0f, 0.5, 0.0},
        {Mode::Music, Motion::Still, 0.5f, 1.0, 1.0}, {Mode::Music, Motion::Lively, 0.3f, 1.0, 1.0},
        {Mode::Sync, Motion::Aurora, 0.4f, 0.5, 1.0}, {Mode::Scene, Motion::Lively, 0.9f, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " motion " << c.motion);
        LightingEngine engine;
        LightingSettings settings = SettingsFor(c.mode, c.motion);
        settings.beatSync = 0;
        // Every band at its own level, so each wave's audio term is told apart.
        AudioFeatures features = QuveTest::Sound(0.0f);
        features.subBass = 0.5f * c.level;
        features.bass = c.level;
        features.lowMid = 0.8f * c.level;
        features.mid = 0.6f * c.level;
        features.highMid = 0.4f * c.level;
        features.treble = 0.2f * c.level;
        RunFrames(engine, 900, FrameDt, settings, features);
        const Quve::MotionPreset& preset = Quve::MotionPresets[c.motion];
        // Sub-bass and bass share wave 0, the next three bands drive one wave each, and treble
        // reaches no wave amplitude.
        const double audio[4] = {0.08 * features.subBass + 0.2 * features.bass, 0.13 * features.lowMid,
                                 0.08 * features.mid, 0.06 * features.highMid};
        for (int k = 0; k < 4; ++k) {
            const double target = c.baseScale * preset.waveAmp[k] + audio[k] * c.presence * preset.audioGain;
            EXPECT_NEAR(engine.Animation().waveAmp[k], target, 1e-6) << k;
        }
        // Only bass, low mid and mid add to the flow. For Music with Still at level 0.5 the energy
        // is 0.25 + 0.12 + 0.06 = 0.43, and the flow is 0.6 * (1 + 2.2 * 0.43) = 1.1676.
        const double energy = (0.5 * features.bass + 0.3 * features.lowMid + 0.2 * features.mid) * c.presence;
        const bool listening = c.mode == Mode::Music || c.mode == Mode::Sync;
        const double flow =
            std::max(listening ? 0.6 : 0.0, static_cast<double>(preset.flowSpeed)) * (1 + 2.2 * energy);
        EXPECT_NEAR(engine.Animation().flowSpeed, flow, 1e-6);
    }
}

// One smoothed quantity: the frames that settle it, the frame that moves it, and what moves to.
struct SmoothingCase {
    const char* name;
    int32_t settleMotion;
    AudioFeatures settleFeatures;
    int32_t stepMotion;
    AudioFeatures stepFeatures;
    uint32_t mode;
    // The value the quantity would settle on after the change, not the value expected after the
    // single step.
    double target;
    double tau;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing.
    float (*read)(const AnimationState&);
};

// Silent bands at full presence. Presence scales every audio target, so a lower value would shift
// the targets listed in the table.
AudioFeatures Quiet() {
    AudioFeatures features;
    features.presence = 1.0f;
    return features;
}

// Raises a single field of the quiet features, chosen by member pointer, so that the measured
// change has one cause.
AudioFeatures With(float AudioFeatures::*field, float value) {
    AudioFeatures features = Quiet();
    features.*field = value;
    return features;
}

// Settles on one state, changes the input and looks at exactly one frame, since one step is enough
// to reveal the time constant. For the wave release, Tide's 0.32 falls towards 0 with tau 0.35, so
// one 0.05 s step leaves 0.32 * exp(-1/7), about 0.277. Targets already include the scaling of
// their input: treble 0.8 gives a shimmer of 0.6 * 0.8 = 0.48, and sound on the right channel
// alone gives a balance of 1.
TEST(AdvanceMotion, EachQuantityUsesItsAttackAndReleaseTimeConstants) {
    const SmoothingCase cases[] = {
        {"wave attack", Motion::Still, Quiet(), Motion::Calm, Quiet(), Mode::Scene, 0.16, 0.06,
         [](const AnimationState& a) { return a.waveAmp[0]; }},
        {"wave release", Motion::Tide, Quiet(), Motion::Still, Quiet(), Mode::Scene, 0.0, 0.35,
         [](const AnimationState& a) { return a.waveAmp[0]; }},
        {"flow", Motion::Calm, Quiet(), Motion::Lively, Quiet(), Mode::Scene, 1.6, 0.45,
         [](const AnimationState& a) { return a.flowSpeed; }},
        {"rotation", Motion::Still, Quiet(), Motion::Aurora, Quiet(), Mode::Scene, 0.022, 0.6,
         [](const AnimationState& a) { return a.rotationSpeed; }},
        {"band attack", Motion::Calm, Quiet(), Motion::Calm, With(&AudioFeatures::bass, 0.8f), Mode::Music,
         0.8, 0.04, [](const AnimationState& a) { return a.bands[0]; }},
        {"band release", Motion::Calm, With(&AudioFeatures::mid, 0.8f), Motion::Calm,
         With(&AudioFeatures::mid, 0.2f), Mode::Music, 0.2, 0.22,
         [](const AnimationState& a) { return a.bands[2]; }},
        {"shimmer attack", Motion::Calm, Quiet(), Motion::Calm, With(&AudioFeatures::treble, 0.8f),
         Mode::Music, 0.48, 0.03, [](const AnimationState& a) { return a.shimmer; }},
        {"shimmer release", Motion::Calm, With(&AudioFeatures::treble, 0.8f), Motion::Calm,
         With(&AudioFeatures::treble, 0.1f), Mode::Music, 0.06, 0.25,
         [](const AnimationState& a) { return a.shimmer; }},
        {"balance", Motion::Calm, Quiet(), Motion::Calm, With(&AudioFeatures::rightLevel, 0.3f), Mode::Music,
         1.0, 0.12, [](const AnimationState& a) { return a.stereoBalance; }},
    };
    const float dt = 0.05f;
    for (const SmoothingCase& c : cases) {
        SCOPED_TRACE(c.name);
        LightingEngine engine;
        LightingSettings settings = SettingsFor(c.mode, c.settleMotion);
        settings.beatSync = 0;
        // 400 frames of 0.05 s are 20 s, long enough for the slowest constant in the table, 0.6 s.
        RunFrames(engine, 400, dt, settings, c.settleFeatures);
        const double before = c.read(engine.Animation());
        settings.motion = c.stepMotion;
        engine.Update(dt, settings, c.stepFeatures, {});
        const double expected = before + (c.target - before) * (1.0 - std::exp(-dt / c.tau));
        EXPECT_NEAR(c.read(engine.Animation()), expected, 1e-6);
        // Without this, a row whose starting value already equalled its target would pass whatever
        // the time constant was.
        EXPECT_NE(c.read(engine.Animation()), before);
    }
}

// Calls AdvanceMotion directly because the drop state has to start in mid-flash. Gain rests at 1
// and flash at 0, and both decay with a 0.4 s constant: after 0.1 s the gain is 1 + 0.45 *
// exp(-0.25), about 1.350, and the flash about 0.234.
TEST(AdvanceMotion, OutsideTheListeningModesDropGainAndFlashReturnToRest) {
    AnimationState animation;
    Quve::BeatTrackerState beat;
    Quve::DropDetectorState drop;
    drop.dropGain = 1.45f;
    drop.flash = 0.3f;
    drop.buildUpTime = 1.0f;
    beat.beatEvent = true; // a beat fell in the last listening frame
    const float dt = 0.1f;
    Quve::AdvanceMotion(animation, beat, drop, 0, dt, SettingsFor(Mode::Ambient, Motion::Calm),
                        QuveTest::Sound(0.9f));
    EXPECT_NEAR(drop.dropGain, 1.0 + 0.45 * std::exp(-dt / 0.4), 1e-6);
    EXPECT_NEAR(drop.flash, 0.3 * std::exp(-dt / 0.4), 1e-6);
    // The detector itself does not run: its build-up and the beat clock stay frozen.
    EXPECT_EQ(drop.buildUpTime, 1.0f);
    EXPECT_EQ(beat.tempoClock, 0.0f);
    EXPECT_EQ(beat.historyIndex, 0u);
    // The event flag must be cleared even though the tracker is frozen, or the beat from the last
    // listening frame would seem to repeat in each later frame.
    EXPECT_FALSE(beat.beatEvent);
    // Audio does not reach the animation when not listening.
    EXPECT_EQ(animation.bands[0], 0.0f);
}

// Even waves run forwards and wrap within [0, 2 pi); odd waves run backwards and wrap within (-2
// pi, 0]. Keeping the sign when wrapping means neither kind jumps to the other side of zero.
TEST(AdvanceMotion, AlternateWavesTravelInOppositeDirections) {
    LightingEngine engine;
    const LightingSettings settings = SettingsFor(Mode::Scene, Motion::Lively);
    RunFrames(engine, 300, FrameDt, settings);
    // The expected step below uses a constant 1.6, so the flow must have landed exactly before
    // measuring starts. Five seconds is about eleven time constants.
    ASSERT_EQ(engine.Animation().flowSpeed, 1.6f);
    const double rates[4] = {0.31, -0.47, 0.73, -1.13};
    // 3000 frames are 50 s, enough for even the slowest wave to cover about 24.8 radians and wrap
    // several times.
    for (int frame = 0; frame < 3000; ++frame) {
        const AnimationState before = engine.Animation();
        engine.Update(FrameDt, settings, {}, {});
        for (int k = 0; k < 4; ++k) {
            const float phase = engine.Animation().wavePhase[k];
            if (k % 2 == 0) {
                ASSERT_GE(phase, 0.0f);
                ASSERT_LT(phase, Quve::TwoPi);
            } else {
                ASSERT_LE(phase, 0.0f);
                ASSERT_GT(phase, -Quve::TwoPi);
            }
            // The remainder undoes a wrap: when a phase drops from just under 2 pi to just above
            // 0, the raw difference is nearly -2 pi, but the remainder still gives the small
            // forward step. For wave 0 that step is 0.31 * 1.6 / 60, about 0.00827.
            const double step = std::remainder(phase - before.wavePhase[k], 2.0 * std::numbers::pi);
            ASSERT_NEAR(step, rates[k] * 1.6 * FrameDt, 2e-6) << k;
        }
    }
}

// 3.4e38 is close to the largest float, so nearly any multiplication above 1 overflows to
// infinity, and wrapping infinity with fmod would give NaN. A NaN phase would stay NaN in all
// later frames, since each phase builds on the last.
TEST(AdvanceMotion, PhasesStayFiniteWhateverFiniteDtOrTrebleArrives) {
    AudioFeatures loud;
    loud.treble = 3.4e38f;
    loud.presence = 1.0f;
    AudioFeatures louder = loud; // the shimmer itself overflows
    louder.presence = 3.4e38f;
    const struct {
        const char* name;
        float dt;
        AudioFeatures features;
    } cases[] = {{"dt of 3.4e38 s", 3.4e38f, {}},
                 {"treble of 3.4e38", FrameDt, loud},
                 {"both", 3.4e38f, loud},
                 {"treble and presence of 3.4e38", FrameDt, louder}};
    for (const auto& c : cases) {
        LightingEngine engine;
        // Several frames, so that a bad value left in the state by one frame has the chance to
        // spread into the next.
        for (int frame = 0; frame < 3; ++frame) {
            engine.Update(c.dt, SettingsFor(Mode::Music, Motion::Lively), c.features, {});
            const AnimationState& animation = engine.Animation();
            for (int k = 0; k < 4; ++k) {
                // A less-than check also fails for NaN, so it covers finiteness and range
                // together.
                EXPECT_LT(std::fabs(animation.wavePhase[k]), Quve::TwoPi) << c.name << " wave " << k;
            }
            EXPECT_LT(std::fabs(animation.shimmerPhase), Quve::TwoPi) << c.name;
        }
    }
}

// The level follows 0.45 + 0.55 * sin^2(pi * phase) from the very first frame, so it swings
// between 0.45 and 1 once in 10 s. Leaving Breathe eases the level up to 1 and holds the phase;
// coming back jumps straight onto the curve at that phase.
TEST(AdvanceMotion, BreatheCyclesInTenSecondsAndSwitchesWithoutEasingIn) {
    LightingEngine engine;
    const LightingSettings breathe = SettingsFor(Mode::Scene, Motion::Breathe);
    const float dt = 0.05f;
    for (int frame = 1; frame <= 200; ++frame) {
        engine.Update(dt, breathe, {}, {});
        const double phase = engine.Animation().breathPhase;
        const double swell = std::sin(std::numbers::pi * phase);
        ASSERT_NEAR(engine.Animation().breathLevel, 0.45 + 0.55 * swell * swell, 1e-6) << frame;
        if (frame == 100) {
            EXPECT_NEAR(phase, 0.5, 1e-5);
            EXPECT_NEAR(engine.Animation().breathLevel, 1.0, 1e-6);
        }
    }
    // After 200 frames rounding may leave the phase just below 1 or just past 0. The level is
    // checked instead, as it is the same on both sides of the wrap.
    EXPECT_NEAR(engine.Animation().breathLevel, 0.45, 1e-6); // the start of the next cycle

    RunFrames(engine, 50, dt, breathe); // a quarter through: level 0.725
    const float pausedPhase = engine.Animation().breathPhase;
    const double level = engine.Animation().breathLevel;
    EXPECT_NEAR(level, 0.725, 1e-5);
    RunFrames(engine, 20, dt, SettingsFor(Mode::Scene, Motion::Calm));
    // One second away from Breathe with a 0.5 s constant leaves exp(-2) of the gap: 1 - 0.275 *
    // 0.135, about 0.963.
    EXPECT_NEAR(engine.Animation().breathLevel, 1.0 - (1.0 - level) * std::exp(-1.0 / 0.5), 1e-5);
    EXPECT_EQ(engine.Animation().breathPhase, pausedPhase);

    engine.Update(dt, breathe, {}, {});
    // The first frame back moves the held phase from 0.25 to 0.255, so the level drops from about
    // 0.963 to about 0.734 in one frame, with no easing.
    const double resumed = std::sin(std::numbers::pi * (pausedPhase + dt / 10.0));
    EXPECT_NEAR(engine.Animation().breathLevel, 0.45 + 0.55 * resumed * resumed, 1e-5);
}

// The strength fades both ways with a 0.5 s constant while the position advances by 0.07 per
// second and wraps at 1. After 100 frames, or 2 s, the strength is about 0.982 and the position
// 0.14.
TEST(AdvanceMotion, OrbitCometFadesInAndOutAndStopsAtZero) {
    LightingEngine engine;
    const float dt = 0.02f;
    double position = 0.0;
    for (int frame = 1; frame <= 100; ++frame) {
        engine.Update(dt, SettingsFor(Mode::Scene, Motion::Orbit), {}, {});
        position = std::fmod(position + 0.07 * dt, 1.0);
        // Repeated exponential steps multiply up to a single exponential of the total time, so
        // frame n can be checked without replaying the earlier ones.
        ASSERT_NEAR(engine.Animation().cometStrength, 1.0 - std::exp(-frame * static_cast<double>(dt) / 0.5),
                    1e-5)
            << frame;
        ASSERT_NEAR(engine.Animation().cometPosition, position, 1e-5) << frame;
    }
    RunFrames(engine, 1000, dt, SettingsFor(Mode::Scene, Motion::Orbit));
    EXPECT_EQ(engine.Animation().cometStrength, 1.0f);

    const LightingSettings calm = SettingsFor(Mode::Scene, Motion::Calm);
    for (int frame = 1; frame <= 50; ++frame) {
        engine.Update(dt, calm, {}, {});
        ASSERT_NEAR(engine.Animation().cometStrength, std::exp(-frame * static_cast<double>(dt) / 0.5), 1e-5)
            << frame;
    }
    RunFrames(engine, 500, dt, calm);
    // Exactly zero matters here: the comet's position stands still once its strength is zero, as
    // the last two runs show.
    EXPECT_EQ(engine.Animation().cometStrength, 0.0f);
    const float parked = engine.Animation().cometPosition;
    RunFrames(engine, 100, dt, calm);
    EXPECT_EQ(engine.Animation().cometPosition, parked);
}

// Presence multiplies every audio-driven value, so near silence fades them together. In Music at
// presence 0.05, a band of 0.8 settles at 0.04, the shimmer at 0.024 and the spectrum mix at
// 0.0275. Scene expects zero for all of them even at presence 1.
TEST(AdvanceMotion, SilenceScalesEveryAudioTermByPresence) {
    struct Case {
        uint32_t mode;
        float presence;
        double mix;
    };
    const Case cases[] = {{Mode::Music, 0.05f, 0.55},
                          {Mode::Music, 1.0f, 0.55},
                          {Mode::Sync, 0.05f, 0.3},
                          {Mode::Scene, 1.0f, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " presence " << c.presence);
        LightingEngine engine;
        LightingSettings settings = SettingsFor(c.mode, Motion::Calm);
        settings.beatSync = 0;
        AudioFeatures features = QuveTest::Sound(0.8f);
        features.presence = c.presence;
        RunFrames(engine, 900, FrameDt, settings, features);
        const bool listening = c.mode != Mode::Scene;
        const double p = listening ? c.presence : 0.0;
        const AnimationState& a = engine.Animation();
        EXPECT_NEAR(a.spectrumMix, c.mix * p, 1e-6);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(a.bands[k], 0.8 * p, 1e-6) << k;
        }
        EXPECT_NEAR(a.shimmer, 0.6 * 0.8 * p, 1e-6);
        EXPECT_NEAR(a.stereoAmount, 0.75 * p, 1e-6);
        const double baseScale = c.mode == Mode::Sync ? 0.5 : 1.0;
        // Only the audio part is scaled by presence; the preset's own 0.11 stays. There is no
        // audio gain factor here, so the line relies on Calm's gain being 1.
        EXPECT_NEAR(a.waveAmp[1], baseScale * 0.11 + 0.13 * 0.8 * p, 1e-6);
    }
}

// Balance runs from -1 for left to 1 for right, and it reaches the end before the other channel is
// silent: 0.4 against 0.1 already gives -1. Two nearly silent channels count as centred, so noise
// can't swing the light. Turning the spatial setting off zeroes only the amount; the balance is
// still tracked.
TEST(AdvanceMotion, StereoBalanceFollowsTheLouderChannel) {
    struct Case {
        float left;
        float right;
        uint8_t spatial;
        double balance;
        double amount;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1, 0.0, 0.75},  {0.2f, 0.3f, 1, 0.5, 0.75},         {0.0f, 0.5f, 1, 1.0, 0.75},
        {0.4f, 0.1f, 1, -1.0, 0.75}, {0.00004f, 0.00005f, 1, 0.0, 0.75}, {0.3f, 0.2f, 0, -0.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
        LightingEngine engine;
        LightingSettings settings = SettingsFor(Mode::Music, Motion::Calm);
        settings.stereoSpatial = c.spatial;
        AudioFeatures features;
        features.leftLevel = c.left;
        features.rightLevel = c.right;
        RunFrames(engine, 600, FrameDt, settings, features);
        EXPECT_NEAR(engine.Animation().stereoBalance, c.balance, 1e-6);
        EXPECT_NEAR(engine.Animation().stereoAmount, c.amount, 1e-6);
    }
}

// Plays one onset pulse per listed frame (0 between them) in Music without beat sync.
LightingEngine PlayOnsets(std::initializer_list<int> onsetFrames, float onsetLevel, int totalFrames) {
    LightingEngine engine;
    LightingSettings settings = SettingsFor(Mode::Music, Motion::Calm);
    settings.beatSync = 0;
    for (int frame = 0; frame < totalFrames; ++frame) {
        // Fresh features in each frame bring the onset back to 0 after a pulse, which is what lets
        // the next pulse count as a new upward crossing.
        AudioFeatures features;
        for (const int onsetFrame : onsetFrames) {
            if (frame == onsetFrame) {
                features.onset = onsetLevel;
            }
        }
        engine.Update(FrameDt, settings, features, {});
    }
    return engine;
}

TEST(Ripples, CooldownMergesTriggersCloserThanItsTime) {
    struct Case {
        int gapFrames;
        uint32_t ripples;
    };
    // 0.14 s at 1/60 s: a trigger 8 frames later is swallowed, one 9 frames later is not.
    const Case cases[] = {{1, 1}, {8, 1}, {9, 2}, {30, 2}};
    // Running gapFrames + 2 frames plays the second pulse and one frame after it. With a gap of 1
    // the onset simply stays high for two frames, so there is no second crossing either.
    for (const Case& c : cases) {
        const LightingEngine engine = PlayOnsets({0, c.gapFrames}, 0.8f, c.gapFrames + 2);
        EXPECT_EQ(engine.Animation().rippleCounter, c.ripples) << c.gapFrames;
    }
    // The onset must cross 0.35 upwards, not merely be above it.
    const LightingEngine held = PlayOnsets({}, 0.0f, 1);
    EXPECT_EQ(held.Animation().rippleCounter, 0u);
}

TEST(Ripples, OriginsFollowTheCounterAndTheRandomSequence) {
    // Five onsets 0.2 s apart, all within a ripple's lifetime: the fifth replaces the oldest.
    const LightingEngine engine = PlayOnsets({0, 12, 24, 36, 48}, 0.4f, 49);
    const AnimationState& a = engine.Animation();
    EXPECT_EQ(a.rippleCounter, 5u);
    uint32_t rng = 0x9E3779B9u;
    double random[5];
    // The engine draws a number for every ripple, even when the origin is a fixed one. That is why
    // the second and fourth draws are the ones used below, and why the final state must match
    // after five.
    for (double& r : random) {
        rng = static_cast<uint32_t>((static_cast<uint64_t>(rng) * 1664525u + 1013904223u) & 0xFFFFFFFFu);
        // Dropping the low 8 bits leaves 24, and dividing by 2^24 gives a value in [0, 1) that a
        // float can hold exactly.
        r = static_cast<double>(rng >> 8) / 16777216.0;
    }
    EXPECT_EQ(a.rngState, rng);
    // The first four went into slots 0..3 (origins by counter: 0.82, random, 0.32, random); the
    // fifth, again at 0.82, replaced slot 0.
    EXPECT_EQ(a.ripples[0].origin, 0.82f);
    EXPECT_NEAR(a.ripples[1].origin, random[1], 1e-7);
    EXPECT_EQ(a.ripples[2].origin, 0.32f);
    EXPECT_NEAR(a.ripples[3].origin, random[3], 1e-7);
    // An onset of 0.4 is raised to the 0.45 minimum strength.
    EXPECT_EQ(a.ripples[2].strength, 0.45f);
    EXPECT_EQ(a.ripples[0].active, 1);
    // A ripple starts at age 0 and is aged in the same update, so after its first frame it is
    // already one frame old.
    EXPECT_NEAR(a.ripples[0].age, FrameDt, 1e-7);
}

TEST(Ripples, AgeForOnePointFourSecondsThenFreeTheirSlot) {
    LightingEngine engine = PlayOnsets({0}, 0.9f, 84); // 84 frames = 1.4 s
    EXPECT_EQ(engine.Animation().ripples[0].active, 1);
    EXPECT_EQ(engine.Animation().ripples[0].strength, 0.9f);
    LightingSettings settings = SettingsFor(Mode::Music, Motion::Calm);
    settings.beatSync = 0;
    // One frame would put the age close to the limit plus a single step; two leave room for
    // rounding in the summed age.
    RunFrames(engine, 2, FrameDt, settings);
    EXPECT_EQ(engine.Animation().ripples[0].active, 0);
}

// A free slot beats any age: in the third row slot 3 is taken although slot 1 is older at 1.2.
// With all slots busy the highest age loses its place, and a tie goes to the lowest index, so ages
// 0.9, 0.2, 0.9, 0.4 pick slot 0.
TEST(AddRipple, TakesTheFirstFreeSlotOrElseTheOldest) {
    struct Case {
        float ages[4];
        uint8_t active[4];
        int expectedSlot;
    };
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f, 0.4f}, {1, 1, 1, 1}, 3}, {{0.9f, 0.2f, 0.9f, 0.4f}, {1, 1, 1, 1}, 0},
        {{0.1f, 1.2f, 0.3f, 0.0f}, {1, 1, 1, 0}, 3}, {{0.5f, 0.5f, 0.5f, 0.5f}, {1, 1, 1, 1}, 0},
        {{0.1f, 0.2f, 0.3f, 0.4f}, {1, 0, 1, 0}, 1}, {{0.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        AnimationState animation;
        for (int i = 0; i < 4; ++i) {
            animation.ripples[i].age = c.ages[i];
            animation.ripples[i].active = c.active[i];
            // Differs from the 0.25 passed to AddRipple, so a slot that was wrongly overwritten
            // shows up.
            animation.ripples[i].origin = 0.5f;
        }
        Quve::AddRipple(animation, 0.25f, 0.8f);
        for (int i = 0; i < 4; ++i) {
            const Quve::RippleSlot& slot = animation.ripples[i];
            if (i == c.expectedSlot) {
                EXPECT_EQ(slot.origin, 0.25f);
                EXPECT_EQ(slot.strength, 0.8f);
                EXPECT_EQ(slot.age, 0.0f);
                EXPECT_EQ(slot.active, 1);
            } else {
                EXPECT_EQ(slot.origin, 0.5f) << i;
                EXPECT_EQ(slot.age, c.ages[i]) << i;
            }
        }
    }
}

// With beat sync on, ripples follow the tracker's beat events and not the raw onsets. Onsets come
// every 30 frames, or 0.5 s, which makes 120 beats a minute.
TEST(Ripples, BeatSyncStartsOneOnEveryTrackedBeatAndAccentsEachBar) {
    LightingEngine engine;
    const LightingSettings settings = SettingsFor(Mode::Music, Motion::Calm);
    auto frame = [&](int index) {
        AudioFeatures features = QuveTest::Sound(0.3f);
        features.onset = index % 30 == 0 ? 0.9f : 0.0f;
        // Off-beat onsets that would start ripples without beat sync.
        if (index % 30 == 11) {
            features.onset = 0.8f;
        }
        engine.Update(FrameDt, settings, features, {});
    };
    int index = 0;
    // Twelve seconds of steady pulses let the tracker gain confidence before anything is counted.
    for (; index < 720; ++index) {
        frame(index);
    }
    ASSERT_GT(engine.BeatTracker().tempoConfidence, 1.5f);
    int beats = 0;
    int accents = 0;
    for (; index < 1080; ++index) {
        const uint32_t counterBefore = engine.Animation().rippleCounter;
        frame(index);
        const Quve::BeatTrackerState& beat = engine.BeatTracker();
        // Checked in every frame, because the one-ripple-per-beat rule below is only claimed while
        // the tracker is this confident.
        ASSERT_GT(beat.tempoConfidence, 1.5f);
        if (!beat.beatEvent) {
            ASSERT_EQ(engine.Animation().rippleCounter, counterBefore) << index;
            continue;
        }
        ++beats;
        ASSERT_EQ(engine.Animation().rippleCounter, counterBefore + 1) << index;
        // Slots are reused and so not in order of time; the youngest active one is the ripple this
        // beat has just started.
        const Quve::RippleSlot* newest = nullptr;
        for (const Quve::RippleSlot& slot : engine.Animation().ripples) {
            if (slot.active != 0 && (newest == nullptr || slot.age < newest->age)) {
                newest = &slot;
            }
        }
        ASSERT_NE(newest, nullptr);
        // Every fourth beat gets the fixed origin and full strength; the others need only reach
        // 0.55.
        if (beat.beatCount % 4 == 0) {
            ++accents;
            EXPECT_EQ(newest->origin, 0.82f);
            EXPECT_EQ(newest->strength, 1.0f);
        } else {
            EXPECT_GE(newest->strength, 0.55f);
        }
    }
    // The 360 measured frames hold 12 beats at 0.5 s each. One either way allows for a beat that
    // falls at the edge of the window.
    EXPECT_GE(beats, 11);
    EXPECT_LE(beats, 13);
    EXPECT_GE(accents, 2);
}

} // namespace

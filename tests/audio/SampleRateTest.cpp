// The analyzer's bands are stretches of hertz: the same sound lands in the same band at every
// mix rate a device may run at, and the same drum hits give the same onsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "tests/audio/KernelBuilds.h"
#include "tests/audio/ReferenceDft.h"

namespace Quve {
namespace {

using QuveTest::Pi;

constexpr float Rates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
constexpr int Fps = 60;

std::vector<float> Bands(const AudioFeatures& f) {
    return {f.subBass, f.bass, f.lowMid, f.mid, f.highMid, f.treble};
}

// Feeds `seconds` of signal(t) at the rate, one 60 Hz frame at a time, and hands every frame's
// record to `look`.
template <typename Signal, typename Look>
void Play(AudioAnalyzer& analyzer, float rate, double seconds, Signal signal, Look look) {
    const LightingSettings settings;
    const auto total = static_cast<size_t>(seconds * rate);
    std::vector<float> block;
    size_t done = 0;
    for (int frame = 0; done < total; ++frame) {
        const size_t end =
            std::min(total, static_cast<size_t>((frame + 1) * static_cast<double>(rate) / Fps));
        block.resize(end - done);
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<float>(signal(static_cast<double>(done + i) / rate));
        }
        analyzer.Process(block.data(), block.size(), 1.0f / Fps, settings);
        look(frame, analyzer.Features());
        done = end;
    }
}

class AnalyzerSampleRateBuild : public QuveTest::EachKernelBuild {};
QUVE_FOR_EACH_KERNEL_BUILD(AnalyzerSampleRateBuild);

TEST_P(AnalyzerSampleRateBuild, EachToneLandsInTheSameBandAtEveryRate) {
    struct Tone {
        double hertz;
        size_t band; // subBass, bass, lowMid, mid, highMid, treble
    };
    // Well inside each band, and near the top of the treble.
    const Tone tones[] = {{35.0, 0},   {150.0, 1},  {370.0, 2},  {1200.0, 3},
                          {3000.0, 4}, {9000.0, 5}, {15000.0, 5}};
    for (const Tone& tone : tones) {
        std::vector<float> at48;
        for (const float rate : Rates) {
            SCOPED_TRACE(testing::Message() << tone.hertz << " Hz at " << rate << " Hz");
            AudioAnalyzer analyzer(2048, rate, GetParam());
            Play(
                analyzer, rate, 1.0, [&](double t) { return 0.5 * std::sin(2.0 * Pi * tone.hertz * t); },
                [](int, const AudioFeatures&) {});
            const std::vector<float> bands = Bands(analyzer.Features());
            for (size_t b = 0; b < 6; ++b) {
                if (b != tone.band) {
                    EXPECT_LT(bands[b], 0.1f * bands[tone.band]) << "band " << b;
                }
            }
            if (rate == 48000.0f) {
                at48 = bands;
            }
            if (tone.hertz >= 1000.0) { // whole cycles, near enough, in every block
                EXPECT_NEAR(analyzer.Features().rms, 0.5 / std::sqrt(2.0), 2e-3);
            }
        }
        // The same level as at 48 kHz, within what the bins' different widths allow.
        AudioAnalyzer analyzer(2048, 192000.0f, GetParam());
        Play(
            analyzer, 192000.0f, 1.0, [&](double t) { return 0.5 * std::sin(2.0 * Pi * tone.hertz * t); },
            [](int, const AudioFeatures&) {});
        EXPECT_NEAR(Bands(analyzer.Features())[tone.band], at48[tone.band], 0.1 * at48[tone.band])
            << tone.hertz;
    }
}

// A kick (a falling 60 Hz thump) every half second over a quiet chord.
double KickPattern(double t) {
    const double sinceKick = std::fmod(t, 0.5);
    const double kick = 0.7 * std::exp(-sinceKick * 25.0) * std::sin(2.0 * Pi * 60.0 * sinceKick);
    const double chord = 0.05 * (std::sin(2.0 * Pi * 440.0 * t) + std::sin(2.0 * Pi * 660.0 * t));
    return t < 0.25 ? chord : kick + chord;
}

std::vector<int> OnsetFrames(float rate, KernelBuild build) {
    AudioAnalyzer analyzer(2048, rate, build);
    std::vector<int> frames;
    float previous = 0.0f;
    Play(analyzer, rate, 4.0, KickPattern, [&](int frame, const AudioFeatures& f) {
        if (f.onset > previous + 0.05f) { // a jump, where otherwise it only decays
            frames.push_back(frame);
        }
        previous = f.onset;
    });
    return frames;
}

TEST_P(AnalyzerSampleRateBuild, KicksGiveTheSameOnsetFramesAtEveryRate) {
    const std::vector<int> at48 = OnsetFrames(48000.0f, GetParam());
    ASSERT_GE(at48.size(), 7u); // one per kick from 0.5 s on
    for (const float rate : Rates) {
        SCOPED_TRACE(rate);
        const std::vector<int> frames = OnsetFrames(rate, GetParam());
        ASSERT_EQ(frames.size(), at48.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_LE(std::abs(frames[i] - at48[i]), 1) << "kick " << i;
        }
    }
}

TEST_P(AnalyzerSampleRateBuild, FollowsADeviceChange) {
    AudioAnalyzer analyzer(2048, 48000.0f, GetParam());
    EXPECT_EQ(analyzer.Decimation(), 1u);
    const auto tone = [](double t) { return 0.5 * std::sin(2.0 * Pi * 370.0 * t); };
    Play(analyzer, 48000.0f, 0.5, tone, [](int, const AudioFeatures&) {});
    const float lowMid = analyzer.Features().lowMid;

    // The new device runs at 192 kHz: a tenth of a second later the same tone reads the same.
    analyzer.SetSampleRate(192000.0f);
    EXPECT_EQ(analyzer.SampleRate(), 192000.0f);
    EXPECT_EQ(analyzer.Decimation(), 4u);
    Play(analyzer, 192000.0f, 0.5, tone, [](int, const AudioFeatures&) {});
    EXPECT_NEAR(analyzer.Features().lowMid, lowMid, 0.05f * lowMid);
    EXPECT_LT(analyzer.Features().mid, 0.1f * lowMid);

    // Rates that cannot be a device's are ignored.
    for (const float bad : {0.0f, -48000.0f, NAN, INFINITY}) {
        analyzer.SetSampleRate(bad);
        EXPECT_EQ(analyzer.SampleRate(), 192000.0f);
    }
    analyzer.SetSampleRate(44100.0f);
    EXPECT_EQ(analyzer.Decimation(), 1u);
}

} // namespace
} // namespace Quve

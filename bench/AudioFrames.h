#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "settings/Settings.h"

namespace QuveBench {

// Two seconds of music-like mono audio (a bass line, a chord, hiss and a kick on every beat at
// 120 BPM) at a mix rate, 48 kHz unless told, handed to an analyzer one 60 Hz frame at a time
// (800 samples at 48 kHz, 3200 at 192 kHz), over and over. Short, as the main loop's samples
// come from the small audio ring, which stays in the cache, and not from far-away memory.
class AudioFrames {
public:
    static constexpr float FrameDt = 1.0f / 60.0f;

    explicit AudioFrames(uint32_t rate = 48000, Quve::KernelBuild build = Quve::FastestKernelBuild())
        : frameSamples(rate / 60), analyzer(2048, static_cast<float>(rate), build), audio(size_t{rate} * 2) {
        uint32_t noise = 1;
        for (size_t i = 0; i < audio.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double twoPiT = 2.0 * 3.14159265358979323846 * t;
            const double sinceBeat = std::fmod(t, 0.5);
            noise = noise * 1664525u + 1013904223u;
            double x = 0.25 * std::sin(twoPiT * 55.0) + 0.1 * std::sin(twoPiT * 440.0) +
                       0.08 * std::sin(twoPiT * 660.0) + 0.05 * std::sin(twoPiT * 2637.0) +
                       0.03 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
            x +=
                0.6 * std::exp(-sinceBeat * 30.0) * std::sin(2.0 * 3.14159265358979323846 * 60.0 * sinceBeat);
            audio[i] = static_cast<float>(x);
        }
    }

    void Frame() {
        analyzer.Process(audio.data() + position, frameSamples, FrameDt, settings);
        position = (position + frameSamples) % (audio.size() - frameSamples + 1);
    }

    const Quve::AudioAnalyzer& Analyzer() const { return analyzer; }

private:
    size_t frameSamples;
    Quve::AudioAnalyzer analyzer;
    Quve::LightingSettings settings;
    std::vector<float> audio;
    size_t position = 0;
};

} // namespace QuveBench

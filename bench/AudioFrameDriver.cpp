// Runs a given number of analyzer frames (one 60 Hz frame of samples each: 800 at 48 kHz), for
// instruction counts under callgrind, with the kernels this processor runs fastest or with
// their baseline build:
//   audio_frame_driver FRAMES [RATE [baseline]]
// Subtracting two runs with different frame counts leaves the cost of one Process.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/AudioFrames.h"

int main(int argc, char** argv) {
    const bool baseline = argc == 4 && std::strcmp(argv[3], "baseline") == 0;
    if (argc < 2 || argc > 4 || (argc == 4 && !baseline)) {
        std::fprintf(stderr, "usage: audio_frame_driver FRAMES [RATE [baseline]]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const long rate = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 48000;
    if (count < 0 || rate < 8000 || rate > 384000) {
        std::fprintf(stderr, "audio_frame_driver: FRAMES at least 0, RATE 8000 to 384000\n");
        return 2;
    }
    QuveBench::AudioFrames frames(static_cast<uint32_t>(rate),
                                  baseline ? Quve::KernelBuild::Baseline : Quve::FastestKernelBuild());
    for (long i = 0; i < count; ++i) {
        frames.Frame();
    }
    // Keeps the work observable.
    std::printf("%ld frames, mid %.6f\n", count, static_cast<double>(frames.Analyzer().Features().mid));
    return 0;
}

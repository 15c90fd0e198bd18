// Runs a given number of analyzer frames (one 60 Hz frame of samples each: 800 at 48 kHz), for
// instruction counts under callgrind:
//   audio_frame_driver FRAMES [RATE]
// Subtracting two runs with different frame counts leaves the cost of one Process.
#include <cstdio>
#include <cstdlib>

#include "bench/AudioFrames.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: audio_frame_driver FRAMES [RATE]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const long rate = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 48000;
    if (count < 0 || rate < 8000 || rate > 384000) {
        std::fprintf(stderr, "audio_frame_driver: FRAMES at least 0, RATE 8000 to 384000\n");
        return 2;
    }
    QuveBench::AudioFrames frames(static_cast<uint32_t>(rate));
    for (long i = 0; i < count; ++i) {
        frames.Frame();
    }
    // Keeps the work observable.
    std::printf("%ld frames, mid %.6f\n", count, static_cast<double>(frames.Analyzer().Features().mid));
    return 0;
}

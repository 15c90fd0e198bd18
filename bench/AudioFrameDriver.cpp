// Runs a given number of analyzer frames (800 samples each), for instruction counts under
// callgrind:
//   audio_frame_driver FRAMES
// Subtracting two runs with different frame counts leaves the cost of one Process.
#include <cstdio>
#include <cstdlib>

#include "bench/AudioFrames.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: audio_frame_driver FRAMES\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    if (count < 0) {
        std::fprintf(stderr, "audio_frame_driver: FRAMES must be at least 0\n");
        return 2;
    }
    QuveBench::AudioFrames frames;
    for (long i = 0; i < count; ++i) {
        frames.Frame();
    }
    // Keeps the work observable.
    std::printf("%ld frames, mid %.6f\n", count, static_cast<double>(frames.Analyzer().Features().mid));
    return 0;
}

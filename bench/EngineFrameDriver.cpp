// Runs a given number of engine frames in one mode, for instruction counts under callgrind:
//   engine_frame_driver MODE FRAMES
// Subtracting two runs with different frame counts leaves the cost per frame.
#include <cstdio>
#include <cstdlib>

#include "bench/EngineFrames.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: engine_frame_driver MODE FRAMES\n");
        return 2;
    }
    const long mode = std::strtol(argv[1], nullptr, 10);
    const long count = std::strtol(argv[2], nullptr, 10);
    if (mode < 0 || mode > 3 || count < 0) {
        std::fprintf(stderr, "engine_frame_driver: MODE is 0..3, FRAMES at least 0\n");
        return 2;
    }
    QuveBench::EngineFrames frames(static_cast<uint32_t>(mode));
    for (long i = 0; i < count; ++i) {
        frames.Frame();
    }
    // Keeps the work observable.
    std::printf("%ld frames, intensity %.6f, beats %u\n", count,
                static_cast<double>(frames.Params().u_GlobalIntensity),
                frames.Engine().BeatTracker().beatCount);
    return 0;
}

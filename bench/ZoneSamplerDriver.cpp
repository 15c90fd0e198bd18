// Samples a given number of 480 x 270 frames, for instruction counts under callgrind:
//   zone_sampler_driver FRAMES [letterboxed]
// Subtracting two runs with different frame counts leaves the cost of one SampleFrame.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/ZoneSampler.h"
#include "tests/capture/SyntheticFrames.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "letterboxed") != 0)) {
        std::fprintf(stderr, "usage: zone_sampler_driver FRAMES [letterboxed]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    if (count < 0) {
        std::fprintf(stderr, "zone_sampler_driver: FRAMES is at least 0\n");
        return 2;
    }
    // The benchmark's frames: an ordinary picture, or a 2.39:1 film whose bar search reads 35
    // rows at each end.
    const QuveTest::Frame frame = QuveTest::MakePictureFrame(480, 270, 7, argc == 3 ? 35 : 0);
    const Quve::LightingSettings settings;
    Quve::ZoneSampler sampler;
    float sum = 0.0f;
    for (long i = 0; i < count; ++i) {
        sampler.SampleFrame(frame.bytes.data(), frame.rowPitch, frame.width, frame.height, settings,
                            1.0f / 30.0f);
        sum += sampler.LatestZones().meanLightness;
    }
    // Keeps the work observable.
    std::printf("%ld frames, mean lightness sum %.6f\n", count, static_cast<double>(sum));
    return 0;
}

// Samples a given number of 480 x 270 frames, for instruction counts under callgrind:
//   zone_sampler_driver FRAMES [letterboxed] [reference | baseline]
// Subtracting two runs with different frame counts leaves the cost of one SampleFrame; with
// "reference", of one frame of the straightforward sampler (std::pow and std::cbrt per sample);
// with "baseline", of the sampler with its baseline kernels where it would choose AVX2 ones.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/ZoneSampler.h"
#include "tests/capture/ReferenceZoneSampler.h"
#include "tests/capture/SyntheticFrames.h"

int main(int argc, char** argv) {
    bool letterboxed = false;
    bool reference = false;
    bool baseline = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "letterboxed") == 0) {
            letterboxed = true;
        } else if (std::strcmp(argv[i], "reference") == 0) {
            reference = true;
        } else if (std::strcmp(argv[i], "baseline") == 0) {
            baseline = true;
        } else {
            argc = 0;
        }
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: zone_sampler_driver FRAMES [letterboxed] [reference | baseline]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    if (count < 0) {
        std::fprintf(stderr, "zone_sampler_driver: FRAMES is at least 0\n");
        return 2;
    }
    // The benchmark's frames: an ordinary picture, or a 2.39:1 film whose bar search reads 35
    // rows at each end.
    const QuveTest::Frame frame = QuveTest::MakePictureFrame(480, 270, 7, letterboxed ? 35 : 0);
    const Quve::LightingSettings settings;
    Quve::ZoneSampler sampler(baseline ? Quve::KernelBuild::Baseline : Quve::FastestKernelBuild());
    QuveTest::ReferenceZoneSampler<float> slow;
    float sum = 0.0f;
    for (long i = 0; i < count; ++i) {
        if (reference) {
            slow.SampleFrame(frame.bytes.data(), frame.rowPitch, frame.width, frame.height, 1.0f / 30.0f);
            sum += static_cast<float>(slow.MeanLightness());
        } else {
            sampler.SampleFrame(frame.bytes.data(), frame.rowPitch, frame.width, frame.height, settings,
                                1.0f / 30.0f);
            sum += sampler.LatestZones().meanLightness;
        }
    }
    // Keeps the work observable.
    std::printf("%ld frames, mean lightness sum %.6f\n", count, static_cast<double>(sum));
    if (!reference) {
        std::fprintf(stderr, "kernels: %s\n", Quve::KernelBuildName(sampler.Build()));
    }
    return 0;
}

// Paints a given number of Calm frames of one 1920 x 1080 display with the software overlay on
// the calling thread alone, for instruction counts under callgrind:
//   software_overlay_driver FRAMES [spread]
// Subtracting two runs with different frame counts leaves the cost of one frame; with "spread",
// of the painter's own work on replayed samples (the shading left out).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/OverlayFrames.h"

int main(int argc, char** argv) {
    const bool spread = argc == 3 && std::strcmp(argv[2], "spread") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && !spread)) {
        std::fprintf(stderr, "usage: software_overlay_driver FRAMES [spread]\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    using namespace QuveBench;
    constexpr uint32_t Width = 1920;
    constexpr uint32_t Height = 1080;
    constexpr float FrameDt = 1.0f / 30.0f;
    const BandLayout layout = ComputeBands(Width, Height);
    ResetReplay(layout);
    SoftwareBandPainter painter;
    painter.Initialize(layout, spread ? &ReplaySamples : &RenderPerimeterSamples, 0);
    BandBuffers buffers(layout);
    LightingEngine engine;
    engine.SetPalette(0);
    const LightingSettings settings = SceneSettings(Motion::Calm);
    LightingParams params;
    for (int frame = 0; frame < 60; ++frame) {
        engine.Update(FrameDt, settings, AudioFeatures{}, ZoneColors{});
    }
    engine.BuildLightingParams(params, Width, Height, settings);
    painter.Paint(params, engine.ControlPoints(), buffers.targets);
    unsigned checksum = 0;
    for (long i = 0; i < count; ++i) {
        if (!spread) { // a new frame each time; the replay keeps the first frame's samples
            engine.Update(FrameDt, settings, AudioFeatures{}, ZoneColors{});
            engine.BuildLightingParams(params, Width, Height, settings);
        }
        painter.Paint(params, engine.ControlPoints(), buffers.targets);
        checksum += buffers.pixels[0][static_cast<std::size_t>(i) % buffers.pixels[0].size()];
    }
    // Keeps the work observable.
    std::printf("%ld frames, checksum %u\n", count, checksum);
    return 0;
}

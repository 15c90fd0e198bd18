// The software overlay's cost per frame for one 1920 x 1080 display, and how many frames its
// skip test saves with a still light. Figures, not tests: run build/native/bench/software_overlay_benchmark.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/OverlayFrames.h"
#include "bench/RatioReporter.h"
#include "engine/LightingEngine.h"
#include "engine/PerimeterShading.h"
#include "overlay/FrameChangeTracker.h"
#include "overlay/SoftwareBandPainter.h"

namespace {

using namespace Quve;
using namespace QuveBench;

constexpr uint32_t Width = 1920;
constexpr uint32_t Height = 1080;
constexpr float FrameDt = 1.0f / 30.0f; // Scene's frame interval

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One Calm frame after another, as the main loop hands them over: engine update, parameters,
// then the painter. Argument: helper threads beside the calling one.
void SoftwareBandsCalm(benchmark::State& state) {
    const BandLayout layout = ComputeBands(Width, Height);
    SoftwareBandPainter painter;
    painter.Initialize(layout, &RenderPerimeterSamples, static_cast<unsigned>(state.range(0)));
    BandBuffers buffers(layout);
    LightingEngine engine;
    engine.SetPalette(0);
    const LightingSettings settings = SceneSettings(Motion::Calm);
    LightingParams params;
    for (int frame = 0; frame < 60; ++frame) {
        engine.Update(FrameDt, settings, AudioFeatures{}, ZoneColors{});
    }
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        engine.Update(FrameDt, settings, AudioFeatures{}, ZoneColors{});
        engine.BuildLightingParams(params, Width, Height, settings);
        painter.Paint(params, engine.ControlPoints(), buffers.targets);
        benchmark::DoNotOptimize(buffers.pixels[0].data());
    }
    const double cpu = ProcessCpuSeconds() - cpuStart;
    state.counters["threads"] = static_cast<double>(painter.ThreadCount());
    state.counters["process_cpu_ms_per_frame"] = 1e3 * cpu / static_cast<double>(state.iterations());
    state.counters["cpu_share_at_30fps"] = 30.0 * cpu / static_cast<double>(state.iterations());
}
BENCHMARK(SoftwareBandsCalm)->Arg(0)->Arg(1)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The painter without the shading: one Calm frame's samples spread to every pixel of the bands.
void SoftwareBandsSpreadOnly(benchmark::State& state) {
    const BandLayout layout = ComputeBands(Width, Height);
    ResetReplay(layout);
    SoftwareBandPainter painter;
    painter.Initialize(layout, &ReplaySamples, 0);
    BandBuffers buffers(layout);
    LightingEngine engine;
    engine.SetPalette(0);
    const LightingSettings settings = SceneSettings(Motion::Calm);
    for (int frame = 0; frame < 60; ++frame) {
        engine.Update(FrameDt, settings, AudioFeatures{}, ZoneColors{});
    }
    LightingParams params;
    engine.BuildLightingParams(params, Width, Height, settings);
    painter.Paint(params, engine.ControlPoints(), buffers.targets); // shades and keeps the samples
    for (auto _ : state) {
        painter.Paint(params, engine.ControlPoints(), buffers.targets);
        benchmark::DoNotOptimize(buffers.pixels[0].data());
    }
}
BENCHMARK(SoftwareBandsSpreadOnly)->Unit(benchmark::kMillisecond);

// The same frame at every pixel instead of on the coarse grid: what the grid saves.
void FullResolutionBandsCalm(benchmark::State& state) {
    const BandLayout layout = ComputeBands(Width, Height);
    BandBuffers buffers(layout);
    LightingEngine engine;
    engine.SetPalette(0);
    const LightingSettings settings = SceneSettings(Motion::Calm);
    LightingParams params;
    for (auto _ : state) {
        engine.Update(FrameDt, settings, AudioFeatures{}, ZoneColors{});
        engine.BuildLightingParams(params, Width, Height, settings);
        for (std::size_t b = 0; b < BandCount; ++b) {
            LightingParams bandParams = params;
            bandParams.u_Origin = {static_cast<float>(layout[b].left), static_cast<float>(layout[b].top)};
            RenderPerimeterBand(bandParams, engine.ControlPoints(), layout[b].Width(), 0, layout[b].Height(),
                                buffers.pixels[b].data(), buffers.targets[b].pitch);
        }
        benchmark::DoNotOptimize(buffers.pixels[0].data());
    }
}
BENCHMARK(FullResolutionBandsCalm)->UseRealTime()->Unit(benchmark::kMillisecond);

// Share of frames the skip test leaves out with the Still motion, over the first ten seconds
// after start-up (the light fades in with the main loop's 0.35 s time constant and snaps at
// 0.002, as the application does) and over the ten seconds after that.
void StillMotionSkippedFrames(benchmark::State& state) {
    const LightingSettings settings = SceneSettings(Motion::Still);
    double skippedFirst = 0.0;
    double skippedSecond = 0.0;
    const int framesPerWindow = 300;
    for (auto _ : state) {
        LightingEngine engine;
        engine.SetPalette(0);
        FrameChangeTracker tracker;
        float fadeLevel = 0.0f;
        int skipped[2] = {0, 0};
        LightingParams params;
        for (int frame = 0; frame < 2 * framesPerWindow; ++frame) {
            fadeLevel += (1.0f - std::exp(-FrameDt / 0.35f)) * (1.0f - fadeLevel);
            if (std::fabs(1.0f - fadeLevel) < 0.002f) {
                fadeLevel = 1.0f;
            }
            LightingSettings frameSettings = settings;
            frameSettings.intensity *= fadeLevel;
            engine.Update(FrameDt, frameSettings, AudioFeatures{}, ZoneColors{});
            engine.BuildLightingParams(params, Width, Height, frameSettings);
            if (!tracker.Accept(params, engine.ControlPoints())) {
                ++skipped[frame / framesPerWindow];
            }
        }
        skippedFirst = skipped[0];
        skippedSecond = skipped[1];
    }
    state.counters["skipped_share_first_10s"] = skippedFirst / framesPerWindow;
    state.counters["skipped_share_next_10s"] = skippedSecond / framesPerWindow;
}
BENCHMARK(StillMotionSkippedFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// After the table: the Calm frame on one thread split into the spread and the rest (the shading
// and the engine's update), and what the coarse grid saves over shading every pixel.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QuveBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time per frame, in the benchmarks' unit (milliseconds).
    const double frame = reporter.Of("SoftwareBandsCalm/0");
    const double spread = reporter.Of("SoftwareBandsSpreadOnly");
    if (frame > 0.0 && spread > 0.0) {
        std::printf("Calm frame on one thread: %.2f ms = spread %.2f ms + shading and engine %.2f ms\n",
                    frame, spread, frame - spread);
    }
    const double everyPixel = reporter.Of("FullResolutionBandsCalm");
    if (frame > 0.0 && everyPixel > 0.0) {
        std::printf("FullResolutionBandsCalm / SoftwareBandsCalm/0 = %.1f\n", everyPixel / frame);
    }
    benchmark::Shutdown();
    return 0;
}

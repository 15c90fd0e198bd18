// Pixels per second of the CPU perimeter shading on the edge bands of a 1920x1080 display, with
// the parameters the engine produces for Scene, Calm motion, thickness 130.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/LightingEngine.h"
#include "engine/PerimeterShading.h"

namespace {

constexpr int DisplayWidth = 1920;
constexpr int DisplayHeight = 1080;
constexpr int Band = 340;

struct Frame {
    Quve::LightingParams params;
    Quve::Float4 points[Quve::ControlPointCount];
};

// Three seconds of Calm at 30 frames per second, so the waves and the rotation are under way.
const Frame& CalmFrame() {
    static const Frame frame = [] {
        Quve::LightingSettings settings;
        settings.mode = Quve::Mode::Scene;
        settings.motion = Quve::Motion::Calm;
        settings.thickness = 130.0f;
        Quve::LightingEngine engine;
        engine.SetPalette(5);
        for (int i = 0; i < 90; ++i) {
            engine.Update(1.0f / 30.0f, settings, Quve::AudioFeatures{}, Quve::ZoneColors{});
        }
        Frame result;
        engine.BuildLightingParams(result.params, DisplayWidth, DisplayHeight, settings);
        const auto points = engine.ControlPoints();
        std::copy(points.begin(), points.end(), result.points);
        return result;
    }();
    return frame;
}

// Renders rows [rowBegin, rowEnd) of a target `width` wide placed at `origin` on the screen.
void RenderRect(benchmark::State& state, Quve::Float2 origin, int width, int rowBegin, int rowEnd) {
    const Frame& frame = CalmFrame();
    Quve::LightingParams params = frame.params;
    params.u_Origin = origin;
    const size_t pitch = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> target(pitch * static_cast<size_t>(rowEnd));
    for (auto _ : state) {
        Quve::RenderPerimeterBand(params, frame.points, width, rowBegin, rowEnd, target.data(), pitch);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * (rowEnd - rowBegin));
}

// The whole top band, corners included.
void TopBand(benchmark::State& state) {
    RenderRect(state, {0, 0}, DisplayWidth, 0, Band);
}

// The left band between the top and bottom bands.
void SideBand(benchmark::State& state) {
    RenderRect(state, {0, Band}, Band, 0, DisplayHeight - 2 * Band);
}

// The middle of the top band's inner part: every pixel lies beyond any reach the light can
// have (1.9 x 130 px) and takes the early-out.
void EarlyOutPixels(benchmark::State& state) {
    RenderRect(state, {400, 0}, DisplayWidth - 800, 260, Band);
}

// The outermost 40 rows of the top band: within the shortest reach (0.35 x 130 px), so every
// pixel goes through the whole colour path.
void ShadedPixels(benchmark::State& state) {
    RenderRect(state, {0, 0}, DisplayWidth, 0, 40);
}

// The same outermost rows through the one-pixel model, which repeats the whole colour path for
// every pixel where the band renderer reuses it along the edge.
void ModelShadedPixels(benchmark::State& state) {
    const Frame& frame = CalmFrame();
    float sum = 0.0f;
    for (auto _ : state) {
        for (int row = 0; row < 40; ++row) {
            for (int column = 0; column < DisplayWidth; ++column) {
                const Quve::Float2 fragCoord = {static_cast<float>(column) + 0.5f,
                                                static_cast<float>(row) + 0.5f};
                sum += Quve::ShadePerimeterPixel(frame.params, frame.points, fragCoord).w;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * DisplayWidth * 40);
}

// The top band split into row ranges over several threads, as a software overlay would.
void TopBandThreaded(benchmark::State& state) {
    const Frame& frame = CalmFrame();
    static std::vector<uint8_t> target(static_cast<size_t>(DisplayWidth) * 4 * Band);
    const int threads = state.threads();
    const int index = state.thread_index();
    const int rowBegin = Band * index / threads;
    const int rowEnd = Band * (index + 1) / threads;
    for (auto _ : state) {
        Quve::RenderPerimeterBand(frame.params, frame.points, DisplayWidth, rowBegin, rowEnd, target.data(),
                                  static_cast<size_t>(DisplayWidth) * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * DisplayWidth * (rowEnd - rowBegin));
}

BENCHMARK(TopBand)->Unit(benchmark::kMillisecond);
BENCHMARK(SideBand)->Unit(benchmark::kMillisecond);
BENCHMARK(EarlyOutPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShadedPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelShadedPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(TopBandThreaded)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

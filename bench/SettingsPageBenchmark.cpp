// What one frame of the settings window costs its view (layout, hit regions, drawing calls)
// with long profile lists, next to the General page as the reference: a list of 10,000
// profiles must cost about what the rows on screen cost, not what the list holds.
#include "ui/settings/SettingsView.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace Quve;

// Takes every call and draws nothing, so the figures are the view's own.
class NullCanvas final : public Canvas {
public:
    void Clear(Color) override {}
    void SetTransform(const Transform2D&) override {}
    void FillRoundedRect(const RectF&, float, Color) override {}
    void StrokeRoundedRect(const RectF&, float, Color, float) override {}
    void FillRoundedRectGradient(const RectF&, float, const LinearGradient&) override {}
    void FillCircle(PointF, float, Color) override {}
    void StrokeCircle(PointF, float, Color, float) override {}
    void FillCircleGradient(PointF, float, const LinearGradient&) override {}
    void DrawLine(PointF, PointF, Color, float) override {}
    void DrawText(std::wstring_view, const TextStyle&, const RectF&, Color) override {}
    SizeF MeasureText(std::wstring_view, const TextStyle&) override { return {}; }
    void PushClip(const RectF&) override {}
    void PopClip() override {}
    void PushOpacity(float) override {}
    void PopOpacity() override {}
};

class QuietHost final : public SettingsViewHost {
public:
    void Invalidate() override {}
    void RestartSaveTimer() override {}
    void StartAnimationTimer() override {}
    void StopAnimationTimer() override {}
    void CaptureMouse() override {}
    void ReleaseMouse() override {}
    uint64_t NowMs() override { return 0; }
    void Hide() override {}
};

Settings WithProfiles(int64_t count, size_t nameLength) {
    Settings settings;
    for (int64_t i = 0; i < count; ++i) {
        std::wstring name = std::to_wstring(i);
        name.resize(nameLength, L'x');
        settings.profiles.push_back(
            {name + L".exe", static_cast<int32_t>(i % 4), static_cast<int32_t>(i % 7), true});
    }
    return settings;
}

void PaintGeneralPage(benchmark::State& state) {
    Settings settings;
    QuietHost host;
    SettingsView view(settings, host);
    NullCanvas canvas;
    view.Show(static_cast<int>(SettingsPage::General));
    for (auto _ : state) {
        view.Paint(canvas, SettingsClientWidth, SettingsClientHeight);
    }
}
BENCHMARK(PaintGeneralPage);

// The profile list at the top, in the middle and at the end of the page.
void PaintProfilesPage(benchmark::State& state) {
    Settings settings = WithProfiles(state.range(0), static_cast<size_t>(state.range(1)));
    QuietHost host;
    SettingsView view(settings, host);
    NullCanvas canvas;
    view.Show(static_cast<int>(SettingsPage::AppProfiles));
    view.Paint(canvas, SettingsClientWidth, SettingsClientHeight);
    const int notches =
        static_cast<int>(view.ContentHeight() / 60.0f * static_cast<float>(state.range(2)) / 100.0f);
    view.MouseWheel(-120 * notches);
    for (auto _ : state) {
        view.Paint(canvas, SettingsClientWidth, SettingsClientHeight);
    }
    state.counters["regions"] = static_cast<double>(view.HitRegions().size());
}
BENCHMARK(PaintProfilesPage)
    ->ArgNames({"profiles", "name", "scrolled%"})
    ->Args({6, 12, 0})
    ->Args({10000, 12, 0})
    ->Args({10000, 12, 50})
    ->Args({10000, 12, 100})
    ->Args({10000, 300, 50});

// A click on the first profile's remove button and the frame after it, list restored outside
// the timing.
void RemoveFirstProfile(benchmark::State& state) {
    const Settings full = WithProfiles(state.range(0), 12);
    Settings settings = full;
    QuietHost host;
    SettingsView view(settings, host);
    NullCanvas canvas;
    view.Show(static_cast<int>(SettingsPage::AppProfiles));
    for (auto _ : state) {
        state.PauseTiming();
        settings.profiles = full.profiles;
        view.Paint(canvas, SettingsClientWidth, SettingsClientHeight);
        const HitRegion* remove = nullptr;
        for (const HitRegion& region : view.HitRegions()) {
            if (region.rect.Width() < 40.0f && region.rect.top > 250.0f) {
                remove = &region;
                break;
            }
        }
        const PointF at = remove->rect.Center();
        state.ResumeTiming();
        view.LButtonDown(static_cast<int>(at.x), static_cast<int>(at.y));
        view.Paint(canvas, SettingsClientWidth, SettingsClientHeight);
    }
    if (settings.profiles.size() + 1 != full.profiles.size()) {
        state.SkipWithError("the click removed no profile");
    }
}
BENCHMARK(RemoveFirstProfile)->Arg(6)->Arg(10000);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QuveBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double general = reporter.Of("PaintGeneralPage");
    if (general > 0.0) {
        for (const char* args :
             {"profiles:6/name:12/scrolled%:0", "profiles:10000/name:12/scrolled%:0",
              "profiles:10000/name:12/scrolled%:50", "profiles:10000/name:12/scrolled%:100",
              "profiles:10000/name:300/scrolled%:50"}) {
            std::printf("PaintProfilesPage/%s / PaintGeneralPage = %.2f\n", args,
                        reporter.Of(std::string("PaintProfilesPage/") + args) / general);
        }
    }
    const double fewRemoved = reporter.Of("RemoveFirstProfile/6");
    if (fewRemoved > 0.0) {
        std::printf("RemoveFirstProfile/10000 / RemoveFirstProfile/6 = %.2f\n",
                    reporter.Of("RemoveFirstProfile/10000") / fewRemoved);
    }
    benchmark::Shutdown();
    return 0;
}

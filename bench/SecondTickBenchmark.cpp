// The once-a-second checks against a long profile list: the automatic pause from fixed
// readings, then the app-profile step, through AppWiring as the main loop calls it. The budget
// is a millisecond per tick; each figure is printed as time per tick and as the share of that
// budget ("of_1ms", 1.0 = all of it). Three cases: the same application stays in front (what
// almost every tick sees), another application comes to the front at every tick, and the
// settings change before every tick; the last two walk the whole list, the worst case being a
// name that matches only the last entry or none, each name differing only in its last
// characters.
#include "app/AppWiring.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

class IdleHost : public Quve::AppHost {
public:
    bool Save() override { return true; }
    bool SetAutostart(bool) override { return true; }
    void Reconcile() override {}
    void PushLightingSettings() override { ++pushes; }
    void Quit() override {}
    Quve::PixelRect PrimaryWorkArea() override { return {}; }
    int pushes = 0;
};

constexpr double TickBudgetSeconds = 1e-3;

// count profiles, each named by nameLength characters with its index at the end, so every
// comparison runs to the last characters before it fails.
Quve::Settings ProfileList(int count, int nameLength) {
    Quve::Settings settings;
    settings.profiles.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::wstring index = std::to_wstring(i);
        Quve::AppProfile profile;
        profile.exe = std::wstring(static_cast<size_t>(nameLength) - index.size(), L'a') + index;
        profile.mode = i % Quve::Mode::Count;
        profile.motion = i % Quve::Motion::Count;
        profile.enabled = i % 3 != 0;
        settings.profiles.push_back(std::move(profile));
    }
    settings.profiles.back().enabled = true;
    return settings;
}

enum class Change {
    None,               // the same application in front, nothing edited
    ApplicationInFront, // alternately the last entry's application and one without a profile
    Settings,           // the settings changed before every tick (no entry matches)
};

void SecondTick(benchmark::State& state, Change change) {
    const int count = static_cast<int>(state.range(0));
    const int nameLength = static_cast<int>(state.range(1));
    Quve::Settings settings = ProfileList(count, nameLength);
    Quve::FramePacing pacing;
    IdleHost host;
    Quve::AppWiring wiring(settings, pacing, host);
    wiring.SetHeadless(true);
    const std::wstring last = settings.profiles.back().exe;
    std::wstring missing = last;
    missing.back() = L'x';
    const Quve::PauseReadings readings;
    wiring.OnSecondTick(readings, last); // the override of the last entry is in force
    bool flip = false;
    double seconds = 0.0;
    for (auto _ : state) {
        const std::wstring& name = change == Change::ApplicationInFront && flip ? missing : last;
        flip = !flip;
        if (change == Change::Settings) {
            wiring.ApplySettings(); // what the settings window's change callback runs
        }
        const auto start = std::chrono::steady_clock::now();
        wiring.OnSecondTick(readings, change == Change::Settings ? missing : name);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(wiring.Profile());
    }
    state.counters["of_1ms"] = seconds / static_cast<double>(state.iterations()) / TickBudgetSeconds;
    state.counters["pushes"] = host.pushes;
}

void ProfileArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({6, 16})->Args({10000, 16})->Args({1000, 300})->Args({10000, 300});
    benchmark->ArgNames({"profiles", "nameLength"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(SecondTick, same_application, Change::None)->Apply(ProfileArguments);
BENCHMARK_CAPTURE(SecondTick, application_changes, Change::ApplicationInFront)->Apply(ProfileArguments);
BENCHMARK_CAPTURE(SecondTick, settings_change, Change::Settings)->Apply(ProfileArguments);

} // namespace

BENCHMARK_MAIN();

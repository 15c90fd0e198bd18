// Measures the CPU the frame loop uses while a display's GPU device is lost and every rebuild
// fails, next to the same loop on a device that works. Not a test: it prints its figures.
//
//   scripts/with-wine-session build/windows/wine-session wine
//       build/windows/tests/app/recovery_loop_cpu.exe [seconds]
#include <cstdio>
#include <cwchar>
#include <memory>

#include "app/DisplayPipelines_win.h"
#include "app/FramePacing.h"
#include "common/Win32Compat.h"

using Microsoft::WRL::ComPtr;

namespace Quve {
namespace {

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        ULARGE_INTEGER value;
        value.LowPart = t.dwLowDateTime;
        value.HighPart = t.dwHighDateTime;
        return static_cast<double>(value.QuadPart) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

class NullSurface final : public OverlaySurface {
public:
    explicit NullSurface(HRESULT answer) : result(answer) {}
    HRESULT Draw(const LightingParams&, std::span<const Float4, ControlPointCount>) override {
        return result;
    }
    HRESULT CheckDevice(bool) override { return result; }

private:
    HRESULT result;
};

// Real Direct3D devices and adapter lookups; a surface that works, or one that reports its
// device removed, after which no device can be made again (a GPU reset that does not end).
class MeasuredGpu final : public OverlayGpu {
public:
    explicit MeasuredGpu(bool keepFailing) : failing(keepFailing) {}
    int devices = 0;

    double adapterCpu = 0.0; // seconds of CPU spent finding the adapter
    double deviceCpu = 0.0;  // and creating devices

    bool AdapterCurrent(IDXGIAdapter* adapter) override { return SystemOverlayGpu().AdapterCurrent(adapter); }
    ComPtr<IDXGIAdapter> FindAdapter(const RECT& display) override {
        const double before = ProcessCpuSeconds();
        ComPtr<IDXGIAdapter> adapter = FindAdapterForDisplay(display);
        adapterCpu += ProcessCpuSeconds() - before;
        return adapter;
    }
    HRESULT CreateDevice(IDXGIAdapter* adapter, ComPtr<ID3D11Device>& device,
                         ComPtr<ID3D11DeviceContext>& context) override {
        if (failing && devices > 0) {
            return DXGI_ERROR_DEVICE_REMOVED; // the GPU does not come back
        }
        ++devices;
        const double before = ProcessCpuSeconds();
        const HRESULT result = SystemOverlayGpu().CreateDevice(adapter, device, context);
        deviceCpu += ProcessCpuSeconds() - before;
        return result;
    }
    HRESULT CreateSurface(HWND, ID3D11Device*, ID3D11DeviceContext*, const BandLayout&,
                          std::unique_ptr<OverlaySurface>& surface, const char*&) override {
        surface = std::make_unique<NullSurface>(failing ? DXGI_ERROR_DEVICE_REMOVED : S_OK);
        return S_OK;
    }

private:
    bool failing;
};

struct Measurement {
    double firstCpuShare = 0.0; // of one core, over the first FirstSeconds
    double cpuShare = 0.0;      // of one core, afterwards
    int frames = 0;
    unsigned attempts = 0;
    double adapterCpu = 0.0;
    double deviceCpu = 0.0;
};

// The first seconds after the loss, while a rebuild is tried about once a second.
constexpr double FirstSeconds = 10.0;

// The main loop's pacing (30 frames a second, the light on): the first ten seconds, then the
// given time.
Measurement RunLoop(bool failing, double seconds) {
    MeasuredGpu gpu(failing);
    DisplayPipeline pipeline(gpu);
    const RECT display = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // As the display set-up does: the adapter that drives the display.
    const ComPtr<IDXGIAdapter> adapter = FindAdapterForDisplay(display);
    if (!pipeline.overlay.Initialize(GetModuleHandleW(nullptr), adapter.Get(), 0, 0,
                                     static_cast<uint32_t>(display.right),
                                     static_cast<uint32_t>(display.bottom))) {
        return {};
    }
    pipeline.monitorRect = display;
    AttachCapture(pipeline);
    // Scene: the light moves (Calm), so every frame is drawn while the device works, and no
    // screen capture runs, whose GDI fallback under Wine would drown the figure.
    LightingSettings settings;
    settings.mode = Mode::Scene;
    HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }

    Measurement result;
    const double start = Now();
    const double cpuStart = ProcessCpuSeconds();
    double last = start;
    double secondStart = 0.0;
    double secondCpuStart = 0.0;
    while (Now() - start < FirstSeconds + seconds) {
        if (secondStart == 0.0 && Now() - start >= FirstSeconds) {
            secondStart = Now();
            secondCpuStart = ProcessCpuSeconds();
            result.firstCpuShare = (secondCpuStart - cpuStart) / (secondStart - start);
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        const double now = Now();
        const float dt = ClampFrameDt(static_cast<float>(now - last));
        last = now;
        RenderDisplayPipeline(pipeline, dt, settings, AudioFeatures{}, false);
        ++result.frames;
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(StandardFrameInterval * 1e7f);
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    result.cpuShare = (ProcessCpuSeconds() - secondCpuStart) / (Now() - secondStart);
    result.attempts = pipeline.overlay.RecoveryAttempts();
    result.adapterCpu = gpu.adapterCpu;
    result.deviceCpu = gpu.deviceCpu;
    CloseHandle(timer);
    return result;
}

} // namespace
} // namespace Quve

int wmain(int argc, wchar_t** argv) {
    const double seconds = argc > 1 ? std::wcstod(argv[1], nullptr) : 30.0;
    const Quve::Measurement healthy = Quve::RunLoop(false, seconds);
    const Quve::Measurement failing = Quve::RunLoop(true, seconds);
    std::printf("frame loop, working device:        %6.2f %% of a core (%d frames)\n",
                healthy.cpuShare * 100.0, healthy.frames);
    std::printf("frame loop, device keeps failing:  %6.2f %% of a core in the first %.0f s, then %.2f %% "
                "(%d frames, %u rebuild attempts)\n",
                failing.firstCpuShare * 100.0, Quve::FirstSeconds, failing.cpuShare * 100.0, failing.frames,
                failing.attempts);
    std::printf(
        "  of which the system's calls: finding adapters %.3f s, creating devices %.3f s of CPU in all\n",
        failing.adapterCpu, failing.deviceCpu);
    std::printf("ratio failing / working: %.2f\n",
                healthy.cpuShare > 0.0 ? failing.cpuShare / healthy.cpuShare : 0.0);
    return 0;
}

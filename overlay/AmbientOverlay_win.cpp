#include "overlay/AmbientOverlay_win.h"

#include <string>

#include "common/Log.h"
#include "overlay/SoftwareSurface_win.h"

namespace Quve {

AmbientOverlay::AmbientOverlay(OverlayGpu& overlayGpu) : gpu(overlayGpu) {}

AmbientOverlay::~AmbientOverlay() {
    ReleaseGpuObjects();
    if (window != nullptr) {
        DestroyWindow(window);
    }
    adapter.Reset();
}

bool AmbientOverlay::Initialize(HINSTANCE moduleInstance, IDXGIAdapter* displayAdapter, int32_t left,
                                int32_t top, uint32_t displayWidth, uint32_t displayHeight) {
    instance = moduleInstance;
    adapter = displayAdapter;
    x = left;
    y = top;
    width = displayWidth;
    height = displayHeight;
    bands = ComputeBands(width, height, bandSize);

    // The composition target: the bands are visuals on it, so the window itself never holds
    // pixels (no redirection bitmap) and covers the whole display.
    window = CreateOverlayWindow(instance, WS_EX_NOREDIRECTIONBITMAP, x, y, static_cast<int32_t>(width),
                                 static_cast<int32_t>(height), &paintReceived);
    if (window == nullptr) {
        LogError("Failed to create overlay window.");
        return false;
    }
    SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);

    // The device is kept even when composition is refused: the screen capture shares it.
    if (CreateDevice() && CreateCompositionSurface()) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        return true;
    }
    surface.reset();

    LogInfo("Composition unavailable; using software overlay.");
    // The full-display window would only be an empty layered window now; the software
    // surface brings a window per band instead.
    DestroyWindow(window);
    window = nullptr;
    auto software = std::make_unique<SoftwareSurface>();
    if (!software->Initialize(instance, x, y, bands)) {
        LogError("Failed to initialize overlay rendering.");
        return false;
    }
    surface = std::move(software);
    usingSoftware = true;
    frames.Reset();
    return true;
}

bool AmbientOverlay::CreateDevice() {
    const ID3D11Device* before = device.Get();
    const HRESULT result = gpu.CreateDevice(adapter.Get(), device, context);
    if (device.Get() != before) {
        ++deviceGeneration;
    }
    if (FAILED(result)) {
        creationFailure.Note("Overlay device could not be created", result);
        return false;
    }
    creationFailure.Clear();
    return true;
}

bool AmbientOverlay::CreateCompositionSurface() {
    const char* failedStep = "";
    const HRESULT result = gpu.CreateSurface(window, device.Get(), context.Get(), bands, surface, failedStep);
    if (FAILED(result)) {
        surface.reset();
        surfaceFailure.Note(std::string("Composition surface refused at ") + failedStep, result);
        return false;
    }
    surfaceFailure.Clear();
    frames.Reset();
    return true;
}

void AmbientOverlay::ReleaseGpuObjects() {
    if (context != nullptr) {
        context->ClearState();
    }
    surface.reset();
    if (device != nullptr) {
        ++deviceGeneration;
    }
    context.Reset();
    device.Reset();
    frames.Reset();
}

void AmbientOverlay::LoseDevice(HRESULT reason) {
    lossFailure.Note("Overlay device lost", reason);
    LogInfo("Recovering from GPU device loss...");
    ReleaseGpuObjects();
    recovery.Lose();
}

// The window stays; everything on the GPU is made again, on the adapter that drives the
// display now: it is looked up again when the adapters changed (a driver update, a GPU
// added or gone, IDXGIFactory1::IsCurrent). A device that was made
// and still works is kept when only the surface was refused, so a retry costs no new device.
void AmbientOverlay::Rebuild() {
    const bool deviceWorks = device != nullptr && SUCCEEDED(device->GetDeviceRemovedReason());
    bool created = deviceWorks;
    if (!deviceWorks) {
        ReleaseGpuObjects();
        // Enumerating the adapters is far dearer than asking whether they changed; without an
        // adapter there is nothing to ask, so a failed device sends it looking.
        if (!gpu.AdapterCurrent(adapter.Get()) || (adapter == nullptr && deviceCreationFailed)) {
            const RECT display = {x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)};
            adapter = gpu.FindAdapter(display);
        }
        created = CreateDevice();
        deviceCreationFailed = !created;
    }
    const bool rebuilt = created && CreateCompositionSurface();
    if (!rebuilt && !created) {
        ReleaseGpuObjects(); // the display stays dark until the next attempt
    }
    recovery.Rebuilt(rebuilt);
}

void AmbientOverlay::Render(const LightingParams& params, std::span<const Float4, ControlPointCount> points,
                            float dt) {
    ++framesOffered;
    if (surface != nullptr) {
        if (frames.Accept(params, points)) {
            ++framesDrawn;
            const HRESULT drawn = surface->Draw(params, points);
            if (FAILED(drawn)) {
                LoseDevice(drawn);
            }
        } else {
            // A still or faded-out light draws nothing, so only a check of the device notices
            // a GPU reset: the bands would otherwise sit on a removed device until the light
            // changes.
            const bool compositionAsked = paintReceived;
            paintReceived = false;
            const HRESULT state = surface->CheckDevice(compositionAsked);
            if (FAILED(state)) {
                LoseDevice(state);
            }
        }
    }
    // The first attempt comes in the frame of the loss, the later ones about once a second.
    if (recovery.Due(dt)) {
        Rebuild();
    }
}

} // namespace Quve

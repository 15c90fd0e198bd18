#include "overlay/AmbientOverlay_win.h"

#include "common/Log.h"
#include "overlay/CompositionSurface_win.h"
#include "overlay/SoftwareSurface_win.h"

namespace Quve {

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
                                 static_cast<int32_t>(height));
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
    context.Reset();
    device.Reset();
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // A given adapter needs the UNKNOWN driver type; without one the system picks the hardware.
    const HRESULT hr = D3D11CreateDevice(
        adapter.Get(), adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr,
        D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, static_cast<UINT>(std::size(levels)), D3D11_SDK_VERSION,
        &device, nullptr, &context);
    if (FAILED(hr)) {
        context.Reset();
        device.Reset();
        return false;
    }
    return true;
}

bool AmbientOverlay::CreateCompositionSurface() {
    auto composition = std::make_unique<CompositionSurface>();
    if (!composition->Initialize(window, device.Get(), context.Get(), bands)) {
        return false;
    }
    surface = std::move(composition);
    frames.Reset();
    return true;
}

void AmbientOverlay::ReleaseGpuObjects() {
    if (context != nullptr) {
        context->ClearState();
    }
    surface.reset();
    context.Reset();
    device.Reset();
    frames.Reset();
}

void AmbientOverlay::RecoverFromDeviceLoss() {
    LogInfo("Recovering from GPU device loss...");
    ReleaseGpuObjects();
    // Without a usable device the display stays dark until the pipelines are rebuilt.
    if (!CreateDevice() || !CreateCompositionSurface()) {
        ReleaseGpuObjects();
    }
}

void AmbientOverlay::Render(const LightingParams& params, std::span<const Float4, ControlPointCount> points) {
    ++framesOffered;
    if (surface == nullptr || !frames.Accept(params, points)) {
        return;
    }
    ++framesDrawn;
    if (!surface->Draw(params, points)) {
        RecoverFromDeviceLoss();
    }
}

} // namespace Quve

#pragma once

#include <cstdint>

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include "capture/ZoneSampler.h"
#include "settings/Settings.h"

namespace Quve {

// Gives the zone sampler a small, current image of one display once per frame without ever
// making the main loop wait. Desktop duplication keeps the image on the GPU, reduces it there
// through a mip chain to at most 480 pixels wide and reads it back one frame late; where
// duplication is refused, GDI stretches the screen into a small DIB instead. A failed
// backend is retried every 0.5 s; the sampler and its published zones survive all of it.
class ScreenCapture {
public:
    ScreenCapture() = default;
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Takes a reference to the overlay's device and immediate context (dropping earlier
    // ones), stores the display's rectangle in virtual-desktop coordinates and initialises at
    // once: duplication first, GDI as the fallback (and the only choice without a device).
    // True when a backend is ready.
    bool Attach(ID3D11Device* device, ID3D11DeviceContext* context, const RECT& monitorRect);

    // One capture step. False when no backend is ready or duplication failed this frame; the
    // zones then stay as they were.
    bool Grab(float dt, const LightingSettings& settings);

    ZoneColors LatestZones() const { return sampler.LatestZones(); }

    bool Ready() const { return initialised; }
    bool UsingGdi() const { return usingGdi; }
    uint32_t SampleWidth() const { return sampleWidth; }
    uint32_t SampleHeight() const { return sampleHeight; }

private:
    bool Initialize();
    bool InitializeDuplication();
    bool InitializeGdi();
    void GrabGdi(float dt, const LightingSettings& settings);
    bool GrabDuplication(float dt, const LightingSettings& settings);
    void Teardown();

    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    Microsoft::WRL::ComPtr<IDXGIOutputDuplication> duplication;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> mipTexture;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> mipView;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> staging[2];
    bool pending[2] = {false, false};
    uint32_t writeSlot = 0;
    uint32_t mipLevel = 0;
    uint32_t sampleWidth = 0;
    uint32_t sampleHeight = 0;
    RECT monitorRect = {0, 0, 0, 0};
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    bool initialised = false;
    bool usingGdi = false;
    float retryTimer = 0.0f;

    HDC screenDC = nullptr;
    HDC memoryDC = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ previousBitmap = nullptr; // memoryDC's own bitmap, selected back before deletion
    const uint8_t* dibBits = nullptr; // owned by dib

    ZoneSampler sampler;
};

} // namespace Quve

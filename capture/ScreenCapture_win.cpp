#include "capture/ScreenCapture_win.h"

#include <algorithm>
#include <string>

#include "capture/CaptureSizing.h"
#include "common/Log.h"

using Microsoft::WRL::ComPtr;

namespace Quve {
namespace {

constexpr float RetryInterval = 0.5f; // seconds between attempts to initialise a backend

std::string SizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

uint32_t Extent(LONG from, LONG to) {
    return to > from ? static_cast<uint32_t>(to - from) : 0u;
}

// The output of the device's own adapter whose desktop area is exactly the monitor's.
ComPtr<IDXGIOutput> FindOutput(ID3D11Device* device, const RECT& monitorRect) {
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    if (FAILED(device->QueryInterface(IID_PPV_ARGS(&dxgiDevice))) ||
        FAILED(dxgiDevice->GetAdapter(&adapter))) {
        return nullptr;
    }
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIOutput> output;
        if (adapter->EnumOutputs(index, &output) == DXGI_ERROR_NOT_FOUND || !output) {
            return nullptr;
        }
        DXGI_OUTPUT_DESC desc = {};
        if (SUCCEEDED(output->GetDesc(&desc)) && EqualRect(&desc.DesktopCoordinates, &monitorRect)) {
            return output;
        }
    }
}

} // namespace

ScreenCapture::~ScreenCapture() {
    Teardown();
    context.Reset();
    device.Reset();
}

bool ScreenCapture::Attach(ID3D11Device* newDevice, ID3D11DeviceContext* newContext, const RECT& rect) {
    device = newDevice;
    context = newContext;
    monitorRect = rect;
    retryTimer = 0.0f;
    return Initialize();
}

bool ScreenCapture::Initialize() {
    Teardown();
    if (device && context && InitializeDuplication()) {
        return true;
    }
    return InitializeGdi();
}

bool ScreenCapture::InitializeDuplication() {
    const ComPtr<IDXGIOutput> output = FindOutput(device.Get(), monitorRect);
    ComPtr<IDXGIOutput1> output1;
    if (!output || FAILED(output.As(&output1))) {
        return false;
    }
    DXGI_OUTPUT_DESC desc = {};
    if (FAILED(output1->GetDesc(&desc))) {
        return false;
    }
    // A rotated output is duplicated in its unrotated orientation, which neither fits the mip
    // texture nor reads in the order of the zones; GDI sees such a display the right way up.
    if (desc.Rotation != DXGI_MODE_ROTATION_IDENTITY && desc.Rotation != DXGI_MODE_ROTATION_UNSPECIFIED) {
        return false;
    }
    outputWidth = Extent(desc.DesktopCoordinates.left, desc.DesktopCoordinates.right);
    outputHeight = Extent(desc.DesktopCoordinates.top, desc.DesktopCoordinates.bottom);
    if (FAILED(output1->DuplicateOutput(device.Get(), &duplication))) {
        duplication.Reset();
        return false;
    }

    const SampleSize size = MipSampleSize(outputWidth, outputHeight);
    mipLevel = size.mipLevel;
    sampleWidth = size.width;
    sampleHeight = size.height;

    D3D11_TEXTURE2D_DESC mipDesc = {};
    mipDesc.Width = outputWidth;
    mipDesc.Height = outputHeight;
    mipDesc.MipLevels = mipLevel + 1;
    mipDesc.ArraySize = 1;
    mipDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    mipDesc.SampleDesc.Count = 1;
    mipDesc.Usage = D3D11_USAGE_DEFAULT;
    mipDesc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    mipDesc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;

    D3D11_TEXTURE2D_DESC stagingDesc = {};
    stagingDesc.Width = sampleWidth;
    stagingDesc.Height = sampleHeight;
    stagingDesc.MipLevels = 1;
    stagingDesc.ArraySize = 1;
    stagingDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    stagingDesc.SampleDesc.Count = 1;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;

    if (FAILED(device->CreateTexture2D(&mipDesc, nullptr, &mipTexture)) ||
        FAILED(device->CreateShaderResourceView(mipTexture.Get(), nullptr, &mipView)) ||
        FAILED(device->CreateTexture2D(&stagingDesc, nullptr, &staging[0])) ||
        FAILED(device->CreateTexture2D(&stagingDesc, nullptr, &staging[1]))) {
        Teardown();
        return false;
    }
    pending[0] = pending[1] = false;
    writeSlot = 0;
    initialised = true;
    usingGdi = false;
    LogInfo("DXGI capture active (" + SizeText(outputWidth, outputHeight) + ", sampling " +
            SizeText(sampleWidth, sampleHeight) + ").");
    return true;
}

bool ScreenCapture::InitializeGdi() {
    outputWidth = Extent(monitorRect.left, monitorRect.right);
    outputHeight = Extent(monitorRect.top, monitorRect.bottom);
    const SampleSize size = GdiSampleSize(outputWidth, outputHeight);
    mipLevel = 0;
    sampleWidth = size.width;
    sampleHeight = size.height;

    screenDC = GetDC(nullptr);
    memoryDC = screenDC ? CreateCompatibleDC(screenDC) : nullptr;
    if (!memoryDC) {
        Teardown();
        return false;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(sampleWidth);
    info.bmiHeader.biHeight = -static_cast<LONG>(sampleHeight); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib = CreateDIBSection(screenDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        Teardown();
        return false;
    }
    dibBits = static_cast<const uint8_t*>(bits);
    previousBitmap = SelectObject(memoryDC, dib);
    SetStretchBltMode(memoryDC, HALFTONE);
    SetBrushOrgEx(memoryDC, 0, 0, nullptr); // HALFTONE requires the brush origin to be reset
    initialised = true;
    usingGdi = true;
    LogInfo("GDI capture fallback active (" + SizeText(sampleWidth, sampleHeight) + ").");
    return true;
}

bool ScreenCapture::Grab(float dt, const LightingSettings& settings) {
    if (!initialised) {
        retryTimer += dt;
        if (retryTimer > RetryInterval) {
            retryTimer = 0.0f;
            Initialize();
        }
        return false;
    }
    if (usingGdi) {
        GrabGdi(dt, settings);
        return true;
    }
    return GrabDuplication(dt, settings);
}

void ScreenCapture::GrabGdi(float dt, const LightingSettings& settings) {
    if (!memoryDC || !dibBits) {
        return;
    }
    // Every frame is sampled: GDI cannot tell whether the screen changed. An empty monitor
    // rectangle (a capture never attached) has nothing to copy, and some GDIs divide by its
    // size, so the DIB then simply stays black.
    if (outputWidth != 0 && outputHeight != 0) {
        StretchBlt(memoryDC, 0, 0, static_cast<int>(sampleWidth), static_cast<int>(sampleHeight), screenDC,
                   monitorRect.left, monitorRect.top, static_cast<int>(outputWidth),
                   static_cast<int>(outputHeight), SRCCOPY);
        GdiFlush();
    }
    sampler.SampleFrame(dibBits, static_cast<size_t>(sampleWidth) * 4, sampleWidth, sampleHeight, settings,
                        dt);
}

bool ScreenCapture::GrabDuplication(float dt, const LightingSettings& settings) {
    // The copy made by the previous grab has had a frame's time on the GPU; if it is not done
    // yet it is tried again next frame rather than waited for.
    const uint32_t readSlot = (writeSlot - 1) & 1u;
    if (pending[readSlot]) {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        if (SUCCEEDED(context->Map(staging[readSlot].Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT,
                                   &mapped))) {
            sampler.SampleFrame(static_cast<const uint8_t*>(mapped.pData), mapped.RowPitch, sampleWidth,
                                sampleHeight, settings, dt);
            context->Unmap(staging[readSlot].Get(), 0);
            pending[readSlot] = false;
        }
    }

    DXGI_OUTDUPL_FRAME_INFO frameInfo = {};
    ComPtr<IDXGIResource> resource;
    const HRESULT acquired = duplication->AcquireNextFrame(0, &frameInfo, &resource);
    if (acquired == DXGI_ERROR_WAIT_TIMEOUT) {
        return true;
    }
    if (FAILED(acquired)) {
        // Access lost (mode change, secure desktop, full-screen switch) or worse: start over
        // after the retry interval.
        Teardown();
        retryTimer = 0.0f;
        return false;
    }
    // A frame whose only change is the mouse pointer has no present time and costs nothing.
    ComPtr<ID3D11Texture2D> desktop;
    if (frameInfo.LastPresentTime.QuadPart != 0 && resource && SUCCEEDED(resource.As(&desktop))) {
        context->CopySubresourceRegion(mipTexture.Get(), 0, 0, 0, 0, desktop.Get(), 0, nullptr);
        context->GenerateMips(mipView.Get());
        context->CopySubresourceRegion(staging[writeSlot].Get(), 0, 0, 0, 0, mipTexture.Get(), mipLevel,
                                       nullptr);
        pending[writeSlot] = true;
        writeSlot = (writeSlot - 1) & 1u;
    }
    desktop.Reset();
    resource.Reset();
    duplication->ReleaseFrame();
    return true;
}

void ScreenCapture::Teardown() {
    duplication.Reset();
    mipView.Reset();
    mipTexture.Reset();
    staging[0].Reset();
    staging[1].Reset();
    pending[0] = pending[1] = false;
    writeSlot = 0;
    if (memoryDC) {
        if (previousBitmap) {
            SelectObject(memoryDC, previousBitmap);
        }
        DeleteDC(memoryDC);
    }
    if (dib) {
        DeleteObject(dib);
    }
    if (screenDC) {
        ReleaseDC(nullptr, screenDC);
    }
    memoryDC = nullptr;
    dib = nullptr;
    previousBitmap = nullptr;
    screenDC = nullptr;
    dibBits = nullptr;
    initialised = false;
    usingGdi = false;
}

} // namespace Quve

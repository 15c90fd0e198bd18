#include "capture/ScreenCapture_win.h"

#include "capture/CaptureSizing.h"

using Microsoft::WRL::ComPtr;

namespace Quve {
namespace {

static_assert(DxgiResult::NotFound == DXGI_ERROR_NOT_FOUND);
static_assert(DxgiResult::Unsupported == DXGI_ERROR_UNSUPPORTED);
static_assert(DxgiResult::DeviceRemoved == DXGI_ERROR_DEVICE_REMOVED);
static_assert(DxgiResult::DeviceHung == DXGI_ERROR_DEVICE_HUNG);
static_assert(DxgiResult::DeviceReset == DXGI_ERROR_DEVICE_RESET);
static_assert(DxgiResult::WasStillDrawing == DXGI_ERROR_WAS_STILL_DRAWING);
static_assert(DxgiResult::DriverInternalError == DXGI_ERROR_DRIVER_INTERNAL_ERROR);
static_assert(DxgiResult::NotCurrentlyAvailable == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
static_assert(DxgiResult::AccessLost == DXGI_ERROR_ACCESS_LOST);
static_assert(DxgiResult::WaitTimeout == DXGI_ERROR_WAIT_TIMEOUT);
static_assert(DxgiResult::SessionDisconnected == DXGI_ERROR_SESSION_DISCONNECTED);
static_assert(DxgiResult::AccessDenied == E_ACCESSDENIED);
static_assert(CaptureResult::NotImplemented == E_NOTIMPL);

uint32_t Extent(LONG from, LONG to) {
    return to > from ? static_cast<uint32_t>(to - from) : 0u;
}

// The output of the device's own adapter whose desktop area is exactly the monitor's.
HRESULT FindOutput(ID3D11Device* device, const RECT& monitorRect, ComPtr<IDXGIOutput>& found) {
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    HRESULT result = device->QueryInterface(IID_PPV_ARGS(&dxgiDevice));
    if (SUCCEEDED(result)) {
        result = dxgiDevice->GetAdapter(&adapter);
    }
    if (FAILED(result)) {
        return result;
    }
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIOutput> output;
        result = adapter->EnumOutputs(index, &output);
        if (FAILED(result)) {
            return result; // DXGI_ERROR_NOT_FOUND past the last output
        }
        DXGI_OUTPUT_DESC desc = {};
        if (SUCCEEDED(output->GetDesc(&desc)) && EqualRect(&desc.DesktopCoordinates, &monitorRect)) {
            found = output;
            return S_OK;
        }
    }
}

} // namespace

bool ScreenCapture::Attach(ID3D11Device* newDevice, ID3D11DeviceContext* newContext, const RECT& rect) {
    controller.Stop();
    platform.device = newDevice;
    platform.context = newContext;
    platform.monitorRect = rect;
    return controller.Start();
}

bool ScreenCapture::Grab(float dt, const LightingSettings& settings) {
    return controller.Grab(dt, settings);
}

// ---- Platform

ScreenCapture::Platform::~Platform() {
    CloseDuplication();
    CloseGdi();
}

ResultCode ScreenCapture::Platform::DeviceState() {
    return device ? device->GetDeviceRemovedReason() : S_OK;
}

void ScreenCapture::Platform::DropDevice() {
    CloseDuplication();
    context.Reset();
    device.Reset();
}

ResultCode ScreenCapture::Platform::OpenDuplication(CaptureGeometry& geometry) {
    CloseDuplication();
    ComPtr<IDXGIOutput> output;
    ComPtr<IDXGIOutput1> output1;
    HRESULT result = FindOutput(device.Get(), monitorRect, output);
    if (SUCCEEDED(result)) {
        result = output.As(&output1);
    }
    DXGI_OUTPUT_DESC desc = {};
    if (SUCCEEDED(result)) {
        result = output1->GetDesc(&desc);
    }
    if (FAILED(result)) {
        return result;
    }
    // A rotated output is duplicated in its unrotated orientation; GDI sees such a display the
    // right way up.
    if (desc.Rotation != DXGI_MODE_ROTATION_IDENTITY && desc.Rotation != DXGI_MODE_ROTATION_UNSPECIFIED) {
        return CaptureResult::RotatedOutput;
    }
    const uint32_t outputWidth = Extent(desc.DesktopCoordinates.left, desc.DesktopCoordinates.right);
    const uint32_t outputHeight = Extent(desc.DesktopCoordinates.top, desc.DesktopCoordinates.bottom);
    result = output1->DuplicateOutput(device.Get(), &duplication);
    if (FAILED(result)) {
        duplication.Reset();
        return result;
    }
    const SampleSize size = MipSampleSize(outputWidth, outputHeight);
    result = CreateReduction(outputWidth, outputHeight, size);
    if (FAILED(result)) {
        CloseDuplication();
        return result;
    }
    geometry = {outputWidth, outputHeight, size};
    return S_OK;
}

ResultCode ScreenCapture::Platform::CreateReduction(uint32_t outputWidth, uint32_t outputHeight,
                                                    const SampleSize& size) {
    mipLevel = size.mipLevel;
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
    stagingDesc.Width = size.width;
    stagingDesc.Height = size.height;
    stagingDesc.MipLevels = 1;
    stagingDesc.ArraySize = 1;
    stagingDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    stagingDesc.SampleDesc.Count = 1;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;

    HRESULT result = device->CreateTexture2D(&mipDesc, nullptr, &mipTexture);
    if (SUCCEEDED(result)) {
        result = device->CreateShaderResourceView(mipTexture.Get(), nullptr, &mipView);
    }
    for (ComPtr<ID3D11Texture2D>& slot : staging) {
        if (SUCCEEDED(result)) {
            result = device->CreateTexture2D(&stagingDesc, nullptr, &slot);
        }
    }
    return result;
}

void ScreenCapture::Platform::CloseDuplication() {
    if (acquired && duplication) {
        duplication->ReleaseFrame();
    }
    acquired.Reset();
    duplication.Reset();
    mipView.Reset();
    mipTexture.Reset();
    staging[0].Reset();
    staging[1].Reset();
}

ResultCode ScreenCapture::Platform::AcquireFrame(bool& newImage) {
    DXGI_OUTDUPL_FRAME_INFO frameInfo = {};
    const HRESULT result = duplication->AcquireNextFrame(0, &frameInfo, &acquired);
    newImage = SUCCEEDED(result) && frameInfo.LastPresentTime.QuadPart != 0;
    if (FAILED(result)) {
        acquired.Reset();
    }
    return result;
}

ResultCode ScreenCapture::Platform::CopyFrame(uint32_t slot) {
    ComPtr<ID3D11Texture2D> desktop;
    const HRESULT result = acquired ? acquired.As(&desktop) : E_POINTER;
    if (FAILED(result)) {
        return result;
    }
    context->CopySubresourceRegion(mipTexture.Get(), 0, 0, 0, 0, desktop.Get(), 0, nullptr);
    context->GenerateMips(mipView.Get());
    context->CopySubresourceRegion(staging[slot].Get(), 0, 0, 0, 0, mipTexture.Get(), mipLevel, nullptr);
    return S_OK;
}

ResultCode ScreenCapture::Platform::ReleaseFrame() {
    acquired.Reset();
    return duplication->ReleaseFrame();
}

ResultCode ScreenCapture::Platform::MapStaging(uint32_t slot, CaptureImage& image) {
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const HRESULT result =
        context->Map(staging[slot].Get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped);
    if (SUCCEEDED(result)) {
        image = {static_cast<const uint8_t*>(mapped.pData), mapped.RowPitch};
    }
    return result;
}

void ScreenCapture::Platform::UnmapStaging(uint32_t slot) {
    context->Unmap(staging[slot].Get(), 0);
}

bool ScreenCapture::Platform::OpenGdi(CaptureGeometry& geometry) {
    CloseGdi();
    const uint32_t outputWidth = Extent(monitorRect.left, monitorRect.right);
    const uint32_t outputHeight = Extent(monitorRect.top, monitorRect.bottom);
    const SampleSize size = GdiSampleSize(outputWidth, outputHeight);

    screenDC = GetDC(nullptr);
    memoryDC = screenDC ? CreateCompatibleDC(screenDC) : nullptr;
    if (!memoryDC) {
        CloseGdi();
        return false;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(size.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(size.height); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib = CreateDIBSection(screenDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        CloseGdi();
        return false;
    }
    dibBits = static_cast<const uint8_t*>(bits);
    previousBitmap = SelectObject(memoryDC, dib);
    SetStretchBltMode(memoryDC, HALFTONE);
    SetBrushOrgEx(memoryDC, 0, 0, nullptr); // HALFTONE requires the brush origin to be reset
    gdiGeometry = {outputWidth, outputHeight, size};
    geometry = gdiGeometry;
    return true;
}

void ScreenCapture::Platform::CloseGdi() {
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
}

CaptureImage ScreenCapture::Platform::GrabGdi() {
    if (!memoryDC || !dibBits) {
        return {};
    }
    // An empty monitor rectangle (a capture never attached) has nothing to copy, and some GDIs
    // divide by its size, so the DIB then simply stays black.
    const CaptureGeometry& size = gdiGeometry;
    if (size.outputWidth != 0 && size.outputHeight != 0) {
        StretchBlt(memoryDC, 0, 0, static_cast<int>(size.sample.width), static_cast<int>(size.sample.height),
                   screenDC, monitorRect.left, monitorRect.top, static_cast<int>(size.outputWidth),
                   static_cast<int>(size.outputHeight), SRCCOPY);
        GdiFlush();
    }
    return {dibBits, static_cast<size_t>(size.sample.width) * 4};
}

} // namespace Quve

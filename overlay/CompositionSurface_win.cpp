#include "overlay/CompositionSurface_win.h"

#include <cstring>
#include <string_view>

#include "common/ShaderCompiler_win.h"
#include "engine/ShaderSources.h"

using Microsoft::WRL::ComPtr;

namespace Quve {
namespace {

using DCompositionCreateDeviceFn = HRESULT(WINAPI*)(IDXGIDevice*, REFIID, void**);

} // namespace

bool CompositionSurface::Initialize(HWND window, ID3D11Device* d3dDevice, ID3D11DeviceContext* d3dContext,
                                    const BandLayout& layout) {
    device = d3dDevice;
    context = d3dContext;
    return device != nullptr && context != nullptr && CreateCompositionTree(window) &&
           CreateShadersAndBuffers() && CreateBands(layout);
}

bool CompositionSurface::CreateCompositionTree(HWND window) {
    ComPtr<IDXGIDevice> dxgiDevice;
    if (FAILED(device->QueryInterface(IID_PPV_ARGS(&dxgiDevice)))) {
        return false;
    }
    compositionLibrary.Load(L"dcomp.dll");
    const auto createDevice = compositionLibrary.Find<DCompositionCreateDeviceFn>("DCompositionCreateDevice");
    return createDevice != nullptr &&
           SUCCEEDED(createDevice(dxgiDevice.Get(), __uuidof(IDCompositionDevice),
                                  reinterpret_cast<void**>(compositionDevice.GetAddressOf()))) &&
           SUCCEEDED(compositionDevice->CreateTargetForHwnd(window, TRUE, &compositionTarget)) &&
           SUCCEEDED(compositionDevice->CreateVisual(&rootVisual)) &&
           SUCCEEDED(compositionTarget->SetRoot(rootVisual.Get()));
}

bool CompositionSurface::CreateShadersAndBuffers() {
    const ShaderCompiler compiler;
    const std::string_view source = PerimeterLightingHlsl();
    ComPtr<ID3DBlob> vertexCode;
    ComPtr<ID3DBlob> pixelCode;
    if (!compiler.Compile(source, "PerimeterLighting.hlsl", "VSMain", "vs_5_0", vertexCode) ||
        !compiler.Compile(source, "PerimeterLighting.hlsl", "PSMain", "ps_5_0", pixelCode)) {
        return false;
    }
    if (FAILED(device->CreateVertexShader(vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(),
                                          nullptr, &vertexShader)) ||
        FAILED(device->CreatePixelShader(pixelCode->GetBufferPointer(), pixelCode->GetBufferSize(), nullptr,
                                         &pixelShader))) {
        return false;
    }

    D3D11_BUFFER_DESC paramsDesc = {};
    paramsDesc.ByteWidth = sizeof(LightingParams);
    paramsDesc.Usage = D3D11_USAGE_DYNAMIC;
    paramsDesc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    paramsDesc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    if (FAILED(device->CreateBuffer(&paramsDesc, nullptr, &paramsBuffer))) {
        return false;
    }

    D3D11_BUFFER_DESC pointsDesc = {};
    pointsDesc.ByteWidth = sizeof(Float4) * ControlPointCount;
    pointsDesc.Usage = D3D11_USAGE_DYNAMIC;
    pointsDesc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    pointsDesc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    pointsDesc.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    pointsDesc.StructureByteStride = sizeof(Float4);
    if (FAILED(device->CreateBuffer(&pointsDesc, nullptr, &pointsBuffer))) {
        return false;
    }

    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
    viewDesc.Format = DXGI_FORMAT_UNKNOWN;
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    viewDesc.Buffer.FirstElement = 0;
    viewDesc.Buffer.NumElements = ControlPointCount;
    if (FAILED(device->CreateShaderResourceView(pointsBuffer.Get(), &viewDesc, &pointsView))) {
        return false;
    }

    D3D11_BLEND_DESC blendDesc = {};
    blendDesc.RenderTarget[0].BlendEnable = FALSE;
    blendDesc.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    return SUCCEEDED(device->CreateBlendState(&blendDesc, &blendState));
}

bool CompositionSurface::CreateBands(const BandLayout& layout) {
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory2> factory;
    if (FAILED(device->QueryInterface(IID_PPV_ARGS(&dxgiDevice))) ||
        FAILED(dxgiDevice->GetAdapter(&adapter)) || FAILED(adapter->GetParent(IID_PPV_ARGS(&factory))) ||
        FAILED(rootVisual->RemoveAllVisuals())) {
        return false;
    }
    for (std::size_t b = 0; b < BandCount; ++b) {
        Band& band = bands[b];
        band.visual.Reset();
        band.view.Reset();
        band.swapChain.Reset();
        band.rect = layout[b];
        if (band.rect.IsEmpty()) {
            continue;
        }
        DXGI_SWAP_CHAIN_DESC1 desc = {};
        desc.Width = static_cast<UINT>(band.rect.Width());
        desc.Height = static_cast<UINT>(band.rect.Height());
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.Stereo = FALSE;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        desc.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
        ComPtr<ID3D11Texture2D> backBuffer;
        if (FAILED(factory->CreateSwapChainForComposition(device, &desc, nullptr, &band.swapChain)) ||
            FAILED(band.swapChain->GetBuffer(0, IID_PPV_ARGS(&backBuffer))) ||
            FAILED(device->CreateRenderTargetView(backBuffer.Get(), nullptr, &band.view)) ||
            FAILED(compositionDevice->CreateVisual(&band.visual)) ||
            FAILED(band.visual->SetContent(band.swapChain.Get())) ||
            FAILED(band.visual->SetOffsetX(static_cast<float>(band.rect.left))) ||
            FAILED(band.visual->SetOffsetY(static_cast<float>(band.rect.top))) ||
            FAILED(rootVisual->AddVisual(band.visual.Get(), FALSE, nullptr))) {
            return false;
        }
    }
    return SUCCEEDED(compositionDevice->Commit());
}

bool CompositionSurface::Draw(const LightingParams& params,
                              std::span<const Float4, ControlPointCount> points) {
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(context->Map(pointsBuffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        std::memcpy(mapped.pData, points.data(), points.size_bytes());
        context->Unmap(pointsBuffer.Get(), 0);
    }

    context->OMSetBlendState(blendState.Get(), nullptr, 0xFFFFFFFF);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(vertexShader.Get(), nullptr, 0);
    context->PSSetShader(pixelShader.Get(), nullptr, 0);
    ID3D11Buffer* constants[] = {paramsBuffer.Get()};
    context->PSSetConstantBuffers(0, 1, constants);
    ID3D11ShaderResourceView* views[] = {pointsView.Get()};
    context->PSSetShaderResources(0, 1, views);

    for (const Band& band : bands) {
        if (band.swapChain == nullptr) {
            continue;
        }
        LightingParams bandParams = params;
        bandParams.u_Origin = {static_cast<float>(band.rect.left), static_cast<float>(band.rect.top)};
        if (SUCCEEDED(context->Map(paramsBuffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
            std::memcpy(mapped.pData, &bandParams, sizeof(bandParams));
            context->Unmap(paramsBuffer.Get(), 0);
        }

        D3D11_VIEWPORT viewport = {};
        viewport.Width = static_cast<float>(band.rect.Width());
        viewport.Height = static_cast<float>(band.rect.Height());
        viewport.MaxDepth = 1.0f;
        context->RSSetViewports(1, &viewport);
        ID3D11RenderTargetView* targets[] = {band.view.Get()};
        context->OMSetRenderTargets(1, targets, nullptr);
        // The shader's triangle covers the whole band and writes every pixel: no clear needed.
        context->Draw(3, 0);

        const HRESULT presented = band.swapChain->Present(0, 0);
        if (presented == DXGI_ERROR_DEVICE_REMOVED || presented == DXGI_ERROR_DEVICE_RESET) {
            return false;
        }
    }
    return true;
}

} // namespace Quve

#include "app/DisplayPipelines_win.h"

#include "app/DisplaySelection.h"
#include "common/Log.h"

using Microsoft::WRL::ComPtr;

namespace Quve {

ComPtr<IDXGIAdapter> FindAdapterForDisplay(const RECT& monitorRect) {
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&factory)))) {
        return nullptr;
    }
    ComPtr<IDXGIAdapter1> adapter;
    // The enumerations end with DXGI_ERROR_NOT_FOUND; any other failure ends them as well.
    for (UINT a = 0; SUCCEEDED(factory->EnumAdapters1(a, adapter.ReleaseAndGetAddressOf())); ++a) {
        ComPtr<IDXGIOutput> output;
        for (UINT o = 0; SUCCEEDED(adapter->EnumOutputs(o, output.ReleaseAndGetAddressOf())); ++o) {
            DXGI_OUTPUT_DESC desc = {};
            if (SUCCEEDED(output->GetDesc(&desc)) && EqualRect(&desc.DesktopCoordinates, &monitorRect)) {
                return adapter;
            }
        }
    }
    return nullptr;
}

void ConfigureOverlays(HINSTANCE instance, const DisplayManager& displays, bool allMonitors,
                       int32_t paletteIndex, DisplayPipelineList& pipelines) {
    LogInfo("Configuring display overlays...");
    pipelines.clear();
    BuildDisplayPipelines(displays.Displays(), allMonitors, [&](std::size_t, const DisplayInfo& display) {
        const RECT monitorRect = {display.left, display.top, display.right, display.bottom};
        const ComPtr<IDXGIAdapter> adapter = FindAdapterForDisplay(monitorRect);
        auto pipeline = std::make_unique<DisplayPipeline>();
        if (!pipeline->overlay.Initialize(instance, adapter.Get(), display.left, display.top, display.width,
                                          display.height)) {
            return false;
        }
        // A capture that cannot attach simply delivers no zones.
        pipeline->capture.Attach(pipeline->overlay.Device(), pipeline->overlay.Context(), monitorRect);
        pipeline->engine.SetPalette(static_cast<uint32_t>(paletteIndex));
        pipelines.push_back(std::move(pipeline));
        return true;
    });
}

void RenderDisplayPipeline(DisplayPipeline& pipeline, float dt, const LightingSettings& frameSettings,
                           const AudioFeatures& features, bool sampleScreen) {
    ZoneColors zones{};
    if (sampleScreen) {
        pipeline.capture.Grab(dt, frameSettings);
        zones = pipeline.capture.LatestZones();
    }
    pipeline.engine.Update(dt, frameSettings, features, zones);
    LightingParams params;
    pipeline.engine.BuildLightingParams(params, static_cast<float>(pipeline.overlay.Width()),
                                        static_cast<float>(pipeline.overlay.Height()), frameSettings);
    pipeline.overlay.Render(params, pipeline.engine.ControlPoints());
}

} // namespace Quve

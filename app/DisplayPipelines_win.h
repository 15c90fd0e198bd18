#pragma once

#include <memory>
#include <vector>

#include <windows.h>

#include <dxgi.h>
#include <wrl/client.h>

#include "audio/AudioFeatures.h"
#include "capture/ScreenCapture_win.h"
#include "display/DisplayManager_win.h"
#include "engine/LightingEngine.h"
#include "overlay/AmbientOverlay_win.h"
#include "settings/Settings.h"

namespace Quve {

// Everything that lights one display. The members are destroyed in reverse order: the engine
// first, then the capture, then the overlay whose Direct3D device the capture shares.
struct DisplayPipeline {
    AmbientOverlay overlay;
    ScreenCapture capture;
    LightingEngine engine;
};

using DisplayPipelineList = std::vector<std::unique_ptr<DisplayPipeline>>;

// The adapter whose output covers exactly this monitor rectangle, or none.
Microsoft::WRL::ComPtr<IDXGIAdapter> FindAdapterForDisplay(const RECT& monitorRect);

// Rebuilds the pipelines from scratch for the displays the manager lists: every display, or
// only the primary one when allMonitors is clear. The new engines start from their initial
// state with the given palette.
void ConfigureOverlays(HINSTANCE instance, const DisplayManager& displays, bool allMonitors,
                       int32_t paletteIndex, DisplayPipelineList& pipelines);

// One display's share of a frame: samples the screen when the frame asks for it (the mode
// uses it and the light shows), advances the engine and hands its frame to the overlay.
void RenderDisplayPipeline(DisplayPipeline& pipeline, float dt, const LightingSettings& frameSettings,
                           const AudioFeatures& features, bool sampleScreen);

} // namespace Quve

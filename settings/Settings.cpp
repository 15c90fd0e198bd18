#include "settings/Settings.h"

namespace Quve {

void Settings::ResetToDefaults() {
    const bool keepFirstRun = firstRun;
    *this = Settings{};
    firstRun = keepFirstRun;
}

void FillLightingSettings(LightingSettings& block, const Settings& settings, int32_t profileMode,
                          int32_t profileMotion) {
    block.mode = static_cast<uint32_t>(profileMode >= 0 ? profileMode : settings.mode);
    block.motion = profileMotion >= 0 ? profileMotion : settings.motion;
    block.diffusionProfile = static_cast<uint32_t>(settings.diffusionProfile);
    block.useOKLab = settings.useOKLab ? 1 : 0;
    block.thickness = settings.thickness;
    block.intensity = settings.intensity;
    block.screenResponse = settings.screenResponse;
    block.tauAttack = settings.tauAttack;
    block.tauRelease = settings.tauRelease;
    block.saturation = settings.saturation;
    block.stereoSpatial = settings.stereoSpatial ? 1 : 0;
    block.beatSync = settings.beatSync ? 1 : 0;
    block.dropEffects = settings.dropEffects ? 1 : 0;
    block.vibrance = settings.vibrance;
}

} // namespace Quve

#include "display/DisplaySummary.h"

#include <utility>

namespace Quve {

float RefreshRateFromMode(bool modeRead, uint32_t displayFrequency) {
    if (!modeRead || displayFrequency <= 1) {
        return FallbackRefreshHz;
    }
    return static_cast<float>(displayFrequency);
}

uint32_t DpiFromQuery(bool dpiRead, uint32_t dpiX) {
    return dpiRead && dpiX > 0 ? dpiX : FallbackDpi;
}

DisplayInfo MakeDisplayInfo(int32_t left, int32_t top, int32_t right, int32_t bottom, bool isPrimary,
                            std::wstring deviceName) {
    DisplayInfo info;
    info.left = left;
    info.top = top;
    info.right = right;
    info.bottom = bottom;
    // Computed in 64 bits: the virtual screen spans the whole i32 range in the worst case.
    const int64_t width = static_cast<int64_t>(right) - left;
    const int64_t height = static_cast<int64_t>(bottom) - top;
    info.width = width > 0 ? static_cast<uint32_t>(width) : 0;
    info.height = height > 0 ? static_cast<uint32_t>(height) : 0;
    info.isPrimary = isPrimary;
    info.deviceName = std::move(deviceName);
    return info;
}

std::string DisplayCountLine(std::size_t count) {
    return "Display configuration refreshed. Active monitors: " + std::to_string(count);
}

std::wstring DisplayLine(std::size_t index, const DisplayInfo& display) {
    std::wstring line = L"  [";
    line += std::to_wstring(index);
    line += L"] ";
    line += display.deviceName;
    if (display.isPrimary) {
        line += L" (Primary)";
    }
    line += L" : ";
    line += std::to_wstring(display.width);
    line += L"x";
    line += std::to_wstring(display.height);
    line += L" @ ";
    line += std::to_wstring(static_cast<int64_t>(display.refreshHz));
    line += L" Hz";
    line += L" (DPI: ";
    line += std::to_wstring(display.dpi);
    line += L", Bounds: [";
    line += std::to_wstring(display.left);
    line += L",";
    line += std::to_wstring(display.top);
    line += L" - ";
    line += std::to_wstring(display.right);
    line += L",";
    line += std::to_wstring(display.bottom);
    line += L"])";
    return line;
}

} // namespace Quve

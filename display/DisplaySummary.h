#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/DisplayInfo.h"

// The readable summary written after every enumeration of the monitors, and the rules that
// turn what the system reports into a DisplayInfo.
namespace Quve {

inline constexpr uint32_t FallbackDpi = 96;
inline constexpr float FallbackRefreshHz = 60.0f;

// The refresh rate to record. Windows reports whole hertz; 0 and 1 stand for "the hardware's
// default rate", which says nothing, so they count as unreadable like a failed query.
float RefreshRateFromMode(bool modeRead, uint32_t displayFrequency);

// The effective DPI to record; an unreadable or zero value counts as the standard 96.
uint32_t DpiFromQuery(bool dpiRead, uint32_t dpiX);

// Fills the rectangle, the size and the starting values of a monitor's record. A rectangle
// whose right or bottom edge lies before its left or top edge gets the size 0.
DisplayInfo MakeDisplayInfo(int32_t left, int32_t top, int32_t right, int32_t bottom, bool isPrimary,
                            std::wstring deviceName);

// "Display configuration refreshed. Active monitors: N", without the log prefix.
std::string DisplayCountLine(std::size_t count);

// One monitor's line, such as
// "  [0] \\.\DISPLAY1 (Primary) : 2560x1440 @ 144 Hz (DPI: 144, Bounds: [0,0 - 2560,1440])".
std::wstring DisplayLine(std::size_t index, const DisplayInfo& display);

} // namespace Quve

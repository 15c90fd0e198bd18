#pragma once

#include <cstdint>
#include <vector>

namespace Quve {

// The notification-area icon's side in pixels for the system DPI: the shell shows small icons
// at 16 px per 96 dpi, in the steps it offers.
int TrayIconSizeForDpi(uint32_t dpi);

// The icon resource group drawn for the taskbar's theme: a dark glyph on a light taskbar, a
// white one on a dark taskbar.
inline constexpr int TrayGlyphGroupDarkTaskbar = 2;
inline constexpr int TrayGlyphGroupLightTaskbar = 3;
inline constexpr int TrayGlyphGroupFor(bool lightTheme) {
    return lightTheme ? TrayGlyphGroupLightTaskbar : TrayGlyphGroupDarkTaskbar;
}

// The smallest side the drawn glyph is made at.
inline constexpr int MinDrawnTrayIconSize = 16;

// The glyph drawn when the icon resource cannot be loaded: a light rounded square with a dark
// outer rim and a warm glow from its top-right corner. side x side pixels, top row first,
// each 0xAARRGGBB with premultiplied colour (what a 32-bit top-down BGRA DIB holds, read as
// little-endian words). A side below MinDrawnTrayIconSize is raised to it.
std::vector<uint32_t> DrawTrayGlyph(int side);

} // namespace Quve

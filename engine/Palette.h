#pragma once

#include <cstdint>

#include "common/VectorTypes.h"

namespace Quve {

// One built-in palette. Swatches are drawn from the sRGB colours directly; the engine works
// with their OKLab form through PaletteColorAt.
struct Palette {
    const wchar_t* name;
    uint32_t colors[3]; // 0x00RRGGBB; slots beyond count hold 0
    uint32_t count;     // 2 or 3; 0 for the spectrum row
    uint8_t isSpectrum;
};

inline constexpr int PaletteCount = 19;
inline constexpr int SpectrumPaletteIndex = 4;

// Row order is stored in config.json as paletteIndex and lists the menus: never reorder.
inline constexpr Palette Palettes[PaletteCount] = {
    {L"Amber", {0xF2A541, 0xA3402B, 0}, 2, 0},
    {L"Velvet", {0x5A62D6, 0x8A3FA8, 0}, 2, 0},
    {L"Frost", {0xA8CDE6, 0x6F8FA6, 0}, 2, 0},
    {L"Solar", {0xE0493A, 0xF5B843, 0}, 2, 0},
    {L"RGB", {0, 0, 0}, 0, 1},
    {L"Aurora", {0x2DE2A6, 0x2B7BE4, 0x8F4DE8}, 3, 0},
    {L"Sunset", {0xFF7A59, 0xFF3D7F, 0x7B3FE4}, 3, 0},
    {L"Ocean", {0x00C2D1, 0x1B4DE4, 0}, 2, 0},
    {L"Forest", {0x8BD45A, 0x1F8A5B, 0}, 2, 0},
    {L"Sakura", {0xFFB3C7, 0xF06B9A, 0xFFE3EC}, 3, 0},
    {L"Neon", {0xFF2BD6, 0x00F0FF, 0}, 2, 0},
    {L"Ember", {0xFF5A1F, 0xB3001B, 0}, 2, 0},
    {L"Lagoon", {0x1DE9B6, 0x00B0FF, 0x651FFF}, 3, 0},
    {L"Candy", {0xFF6EC7, 0xFFD36E, 0x6EC3FF}, 3, 0},
    {L"Cyberpunk", {0xFCEE09, 0xFF003C, 0x00F0FF}, 3, 0},
    {L"Lavender", {0xC3A6FF, 0x7F5AF0, 0}, 2, 0},
    {L"Mint", {0xA7F3D0, 0x34D399, 0}, 2, 0},
    {L"Candle", {0xFFB85C, 0xFF7A1A, 0}, 2, 0},
    {L"Studio", {0xFFFFFF, 0xE6ECFF, 0}, 2, 0},
};

// The OKLab colour of a palette at perimeter position t. The palette is a closed loop with
// period 1: colour k sits at t = k / count and neighbours ease into each other (smoothstep in
// OKLab). The index is clamped into the table.
Float3 PaletteColorAt(int paletteIndex, float t);

} // namespace Quve

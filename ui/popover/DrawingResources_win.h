#pragma once

#include "ui/canvas/D2DCanvas_win.h"

#include <dwrite.h>

// The drawing resources the panel and the settings window share, on Direct2D and DirectWrite.
namespace Quve {

// Whether the system font collection has the family.
bool FontFamilyExists(IDWriteFactory* factory, const wchar_t* family);

// Gives the canvas the preferred family of each font role, or its fallback where the system
// lacks it. Each window calls this once when it makes its canvas.
void ChooseFontFamilies(D2DCanvas& canvas, IDWriteFactory* factory);

// The 19 palette swatch brushes, made on the canvas's current target; called when a window's
// device resources are made and again after they were discarded.
void CreatePaletteBrushes(D2DCanvas& canvas);

} // namespace Quve

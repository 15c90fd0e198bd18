#include "ui/popover/DrawingResources_win.h"

#include <wrl/client.h>

#include "ui/popover/FontChoice.h"
#include "ui/popover/PaletteSwatch.h"

using Microsoft::WRL::ComPtr;

namespace Quve {

bool FontFamilyExists(IDWriteFactory* factory, const wchar_t* family) {
    ComPtr<IDWriteFontCollection> fonts;
    UINT32 index = 0;
    BOOL exists = FALSE;
    return factory != nullptr && family != nullptr && SUCCEEDED(factory->GetSystemFontCollection(&fonts)) &&
           SUCCEEDED(fonts->FindFamilyName(family, &index, &exists)) && exists != FALSE;
}

void ChooseFontFamilies(D2DCanvas& canvas, IDWriteFactory* factory) {
    const auto exists = [factory](const wchar_t* family) { return FontFamilyExists(factory, family); };
    for (FontRole role : {FontRole::Display, FontRole::Text, FontRole::Icon}) {
        canvas.SetFontFamily(role, ChooseFontFamily(role, exists));
    }
}

void CreatePaletteBrushes(D2DCanvas& canvas) {
    for (int i = 0; i < PaletteCount; ++i) {
        canvas.PrepareGradient(PaletteSwatchGradient(i, {0, 0, 1, 1}, 1.0f));
    }
}

} // namespace Quve

#include "ui/popover/FontChoice.h"

namespace Quve {

const wchar_t* PreferredFontFamily(FontRole role) {
    switch (role) {
    case FontRole::Display:
        return L"Segoe UI Variable Display";
    case FontRole::Icon:
        return L"Segoe Fluent Icons";
    case FontRole::Text:
        break;
    }
    return L"Segoe UI Variable Text";
}

const wchar_t* FallbackFontFamily(FontRole role) {
    return role == FontRole::Icon ? L"Segoe MDL2 Assets" : L"Segoe UI";
}

const wchar_t* ChooseFontFamily(FontRole role, const std::function<bool(const wchar_t*)>& exists) {
    const wchar_t* preferred = PreferredFontFamily(role);
    return exists && exists(preferred) ? preferred : FallbackFontFamily(role);
}

} // namespace Quve

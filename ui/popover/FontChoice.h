#pragma once

#include "ui/canvas/Canvas.h"

#include <functional>

namespace Quve {

// The system families each font role asks for, and what it falls back to where the preferred
// one is not installed (Windows 10 has neither Segoe UI Variable nor Segoe Fluent Icons; the
// fallback icon font has the same code points).
const wchar_t* PreferredFontFamily(FontRole role);
const wchar_t* FallbackFontFamily(FontRole role);

// The preferred family of a role when `exists` finds it, else the fallback.
const wchar_t* ChooseFontFamily(FontRole role, const std::function<bool(const wchar_t*)>& exists);

} // namespace Quve

#pragma once

#include <string_view>

// The glass backdrop's shader, carried inside the program as text and compiled at run time. The
// definition is generated at build time from ui/popover/shaders/Glass.hlsl, the only copy.
namespace Quve {

// "Glass.hlsl", byte for byte; data() is followed by a NUL that size() excludes.
std::string_view GlassHlsl();

} // namespace Quve

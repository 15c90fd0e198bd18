#pragma once

#include <string_view>

// Shader sources carried inside the program as text and compiled at run time. The definitions
// are generated at build time from the files under engine/shaders/, which stay the only copy.
namespace Quve {

// "PerimeterLighting.hlsl", byte for byte; data() is followed by a NUL that size() excludes.
std::string_view PerimeterLightingHlsl();

} // namespace Quve

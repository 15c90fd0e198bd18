#pragma once

#include <windows.h>

// DWM window attributes and values by number: older SDK headers (mingw-w64 10 among them)
// lack the newer ones, and newer headers declare them as enumerators, which a macro of the
// same name would break. Values from the DWMWINDOWATTRIBUTE page of the Windows documentation.
namespace Quve {

inline constexpr DWORD DwmUseImmersiveDarkMode = 20;
inline constexpr DWORD DwmWindowCornerPreference = 33;
inline constexpr DWORD DwmBorderColor = 34;
inline constexpr DWORD DwmSystemBackdropType = 38; // Windows 11 22H2 and later only

inline constexpr DWORD DwmCornerDoNotRound = 1;
inline constexpr DWORD DwmCornerRound = 2;
inline constexpr COLORREF DwmColorNone = 0xFFFFFFFE;
inline constexpr DWORD DwmBackdropTransientWindow = 3;

} // namespace Quve

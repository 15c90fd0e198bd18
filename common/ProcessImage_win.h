#pragma once

#include <windows.h>

#include <string>

namespace Quve {

// The lower-case image file name of a process ("vlc.exe"); empty when the process cannot be
// opened for a limited query (an elevated or protected one) or the query fails.
std::wstring ProcessImageName(DWORD processId);

} // namespace Quve

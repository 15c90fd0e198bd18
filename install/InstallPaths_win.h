#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>

namespace Quve {

// The path of a known folder (SHGetKnownFolderPath), empty when the system has none.
std::wstring KnownFolderPath(REFKNOWNFOLDERID folder);

} // namespace Quve

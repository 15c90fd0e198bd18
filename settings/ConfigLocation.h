#pragma once

#include <string>
#include <string_view>

// Where config.json lives inside the roaming application-data folder, and where versions that
// called the program "Quve" kept it. Shared by the store, which reads and migrates it, and by
// the uninstaller, which removes both. Empty results mean the folder was not usable.
namespace Quve {

// appData + "\Quvela".
std::wstring ConfigFolderIn(std::wstring_view appData);

// configFolder + "\config.json".
std::wstring ConfigFileIn(std::wstring_view configFolder);

// appData + "\Quve\config.json", the file the first start copies when there is no new one.
std::wstring OlderConfigFileIn(std::wstring_view appData);

} // namespace Quve

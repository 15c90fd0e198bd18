/*
 * Joins fixed names onto the caller's folder through ChildPath; the current and older locations
 * share one file name, so changing it moves both.
 */
#include "settings/ConfigLocation.h"

#include "common/FolderPath.h"

namespace Quve {
namespace {

constexpr wchar_t FileName[] = L"config.json";

} // namespace

std::wstring ConfigFolderIn(std::wstring_view appData) {
    return ChildPath(appData, L"Quvela");
}

std::wstring ConfigFileIn(std::wstring_view configFolder) {
    return ChildPath(configFolder, FileName);
}

std::wstring OlderConfigFileIn(std::wstring_view appData) {
    return ChildPath(ChildPath(appData, L"Quve"), FileName);
}

} // namespace Quve

#include "install/InstallPaths.h"

#include "common/FolderPath.h"

namespace Quve {

std::wstring ChooseInstallDir(std::wstring_view userProgramFiles, std::wstring_view localAppData,
                              std::wstring_view localAppDataVariable) {
    if (IsUsableFolder(userProgramFiles)) {
        return ChildPath(userProgramFiles, InstallFolderName);
    }
    for (const std::wstring_view local : {localAppData, localAppDataVariable}) {
        if (IsUsableFolder(local)) {
            return ChildPath(ChildPath(local, L"Programs"), InstallFolderName);
        }
    }
    return {};
}

std::wstring ExePathIn(std::wstring_view installDir) {
    return ChildPath(installDir, InstalledExeName);
}

std::wstring ShortcutPathIn(std::wstring_view startMenuPrograms) {
    return ChildPath(startMenuPrograms, ShortcutName);
}

std::wstring DevBuildMarkerPathFor(std::wstring_view exePath) {
    return ChildPath(ParentPath(ParentPath(exePath)), DevBuildMarkerName);
}

} // namespace Quve

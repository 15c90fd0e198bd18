#include "install/InstallPaths.h"

namespace Quve {
namespace {

// Environment variables may end in a separator; the known folders never do.
std::wstring_view WithoutTrailingSeparators(std::wstring_view folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.remove_suffix(1);
    }
    return folder;
}

} // namespace

std::wstring ChooseInstallDir(std::wstring_view userProgramFiles, std::wstring_view localAppData,
                              std::wstring_view localAppDataVariable) {
    std::wstring folder;
    if (const std::wstring_view programs = WithoutTrailingSeparators(userProgramFiles); !programs.empty()) {
        folder = programs;
    } else if (const std::wstring_view local = WithoutTrailingSeparators(localAppData); !local.empty()) {
        folder.assign(local).append(L"\\Programs");
    } else if (const std::wstring_view variable = WithoutTrailingSeparators(localAppDataVariable);
               !variable.empty()) {
        folder.assign(variable).append(L"\\Programs");
    } else {
        return {};
    }
    return folder.append(L"\\Quvela");
}

} // namespace Quve

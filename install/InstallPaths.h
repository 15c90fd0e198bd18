#pragma once

#include <string>
#include <string_view>

// Where the per-user installation of Quvela lives.
namespace Quve {

// The install folder from the candidates in order of preference, each empty when it could not
// be obtained: the user's program-files folder as it is; else the local application-data
// folder (from the shell, else from the LOCALAPPDATA variable) followed by "\Programs"; then
// "\Quvela". Empty when no candidate exists: there is then nowhere to install to.
std::wstring ChooseInstallDir(std::wstring_view userProgramFiles, std::wstring_view localAppData,
                              std::wstring_view localAppDataVariable);

// Windows only. The install folder (FOLDERID_UserProgramFiles, else FOLDERID_LocalAppData
// "\Programs", else %LOCALAPPDATA%\Programs, followed by "\Quvela"), empty when none exists.
std::wstring InstallDir();

// Windows only. The install folder followed by "\Quvela.exe"; empty with the folder.
std::wstring InstalledExePath();

} // namespace Quve

#pragma once

#include <string>
#include <string_view>

// Where the per-user installation of Quvela lives. Every path is built from folders the
// system hands out; a folder that could not be obtained (empty, or not an absolute path) gives
// an empty path, never one at the drive root, and an empty path means "skip this step".
namespace Quve {

inline constexpr wchar_t InstallFolderName[] = L"Quvela";
inline constexpr wchar_t InstalledExeName[] = L"Quvela.exe";
inline constexpr wchar_t ShortcutName[] = L"Quvela.lnk";
// Written by the build at the top of every build tree (see the top CMakeLists.txt): a program
// whose folder's parent holds it is a developer build and never installs itself.
inline constexpr wchar_t DevBuildMarkerName[] = L"QuvelaDevBuild.marker";

// The install folder from the candidates in order of preference, each empty when it could not
// be obtained: the user's program-files folder as it is; else the local application-data
// folder (from the shell, else from the LOCALAPPDATA variable) followed by "\Programs"; then
// "\Quvela". Empty when no candidate is usable: there is then nowhere to install to.
std::wstring ChooseInstallDir(std::wstring_view userProgramFiles, std::wstring_view localAppData,
                              std::wstring_view localAppDataVariable);

// installDir + "\Quvela.exe"; empty with the folder.
std::wstring ExePathIn(std::wstring_view installDir);

// The Start-menu programs folder + "\Quvela.lnk"; empty with the folder.
std::wstring ShortcutPathIn(std::wstring_view startMenuPrograms);

// Where the developer build marker of exePath's build tree would be: the parent of the folder
// holding the program. Empty when the program is not two folders deep.
std::wstring DevBuildMarkerPathFor(std::wstring_view exePath);

// Windows only. The install folder (FOLDERID_UserProgramFiles, else FOLDERID_LocalAppData
// "\Programs", else %LOCALAPPDATA%\Programs, followed by "\Quvela"), empty when none exists.
std::wstring InstallDir();

// Windows only. The install folder followed by "\Quvela.exe"; empty with the folder.
std::wstring InstalledExePath();

} // namespace Quve

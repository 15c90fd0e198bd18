#pragma once

#include <string>
#include <string_view>

// Windows paths built from folders the system hands out (known folders, environment
// variables). A lookup that failed often comes back as an empty string rather than an error,
// and joining a name onto it would give a path at the drive root ("\Quvela") that the program
// would then write into or delete. Every join goes through ChildPath, which refuses.
namespace Quve {

// Whether folder can hold the program's files: an absolute path ("C:\..." or "\\server\share...")
// with more than separators in it. Relative paths would resolve against the current directory.
bool IsUsableFolder(std::wstring_view folder);

// folder + "\" + name, without doubling a separator the folder ends in; empty when the folder
// is not usable.
std::wstring ChildPath(std::wstring_view folder, std::wstring_view name);

// The folder that holds path ("C:\a\b.exe" -> "C:\a"); empty when path has no separator or is a
// drive root. A parent that is a drive root keeps its separator ("C:\b.exe" -> "C:\").
std::wstring ParentPath(std::wstring_view path);

// The last component of path ("C:\a\b.exe" -> "b.exe").
std::wstring_view LeafName(std::wstring_view path);

} // namespace Quve

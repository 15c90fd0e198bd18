#include "common/FolderPath.h"

namespace Quve {
namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

std::wstring_view WithoutTrailingSeparators(std::wstring_view folder) {
    while (!folder.empty() && IsSeparator(folder.back())) {
        folder.remove_suffix(1);
    }
    return folder;
}

} // namespace

bool IsUsableFolder(std::wstring_view folder) {
    const std::wstring_view trimmed = WithoutTrailingSeparators(folder);
    const bool drive = trimmed.size() >= 2 && IsDriveLetter(trimmed[0]) && trimmed[1] == L':' &&
                       folder.size() >= 3 && IsSeparator(folder[2]);
    const bool share =
        trimmed.size() > 2 && IsSeparator(trimmed[0]) && IsSeparator(trimmed[1]) && !IsSeparator(trimmed[2]);
    return drive || share;
}

std::wstring ChildPath(std::wstring_view folder, std::wstring_view name) {
    if (!IsUsableFolder(folder)) {
        return {};
    }
    std::wstring path(WithoutTrailingSeparators(folder));
    return path.append(L"\\").append(name);
}

std::wstring ParentPath(std::wstring_view path) {
    const std::wstring_view trimmed = WithoutTrailingSeparators(path);
    const size_t separator = trimmed.find_last_of(L"\\/");
    if (separator == std::wstring_view::npos) {
        return {}; // a bare name, or a drive root, which has no parent
    }
    // "C:\b.exe": the parent is the root "C:\", which needs its separator to mean the root.
    const bool driveRoot = separator == 2 && trimmed[1] == L':';
    return std::wstring(trimmed.substr(0, driveRoot ? separator + 1 : separator));
}

std::wstring_view LeafName(std::wstring_view path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

} // namespace Quve

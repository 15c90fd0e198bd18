#include "common/ImageName.h"

#include <cwctype>

namespace Quve {

std::wstring ImageFileName(std::wstring_view fullPath) {
    const size_t slash = fullPath.rfind(L'\\');
    std::wstring name(slash == std::wstring_view::npos ? fullPath : fullPath.substr(slash + 1));
    for (wchar_t& unit : name) {
        unit = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(unit)));
    }
    return name;
}

} // namespace Quve

#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> wide text. Wide strings are UTF-16 where wchar_t has 16 bits (Windows) and
// UTF-32 where it has 32 bits (Linux), so the same code and tests run on both.
// Invalid input never fails: ill-formed sequences become U+FFFD.
namespace Quve {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

} // namespace Quve

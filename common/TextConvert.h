#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> wide text. Wide strings are UTF-16 where wchar_t has 16 bits (Windows) and
// UTF-32 where it has 32 bits (Linux), so the same code and tests run on both.
// Invalid input never fails: ill-formed sequences become U+FFFD.
namespace Quve {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

constexpr bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// One code point appended as UTF-8; a surrogate or a value beyond U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

enum class ByteOrder { LittleEndian, BigEndian };

// UTF-16 held in bytes (as a file stores it, without its byte-order mark) to UTF-8. Unpaired
// surrogates and an odd last byte become U+FFFD.
std::string Utf16BytesToUtf8(std::string_view bytes, ByteOrder order);

} // namespace Quve

#include "common/TextConvert.h"

#include <cstdint>

namespace Quve {
namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void AppendScalarUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendWide(std::wstring& out, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(c));
}

// Decodes one UTF-8 sequence at text[i], advancing i; ill-formed input (overlong forms,
// surrogates, truncation, stray continuation bytes) yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return Replacement;
    }
    if (i + length > text.size()) {
        ++i;
        return Replacement;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return Replacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || !IsScalarValue(c)) {
        ++i;
        return Replacement;
    }
    i += length;
    return c;
}

// Decodes one wide character at text[i], pairing UTF-16 surrogates where wchar_t is 16 bits.
char32_t DecodeWide(std::wstring_view text, size_t& i) {
    const auto unit = static_cast<char32_t>(text[i++]);
    if constexpr (sizeof(wchar_t) == 2) {
        if (IsHighSurrogate(unit) && i < text.size()) {
            const auto low = static_cast<char32_t>(text[i]);
            if (IsLowSurrogate(low)) {
                ++i;
                return CombineSurrogates(unit, low);
            }
        }
    }
    return IsScalarValue(unit) ? unit : Replacement;
}

} // namespace

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        AppendScalarUtf8(out, DecodeWide(text, i));
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        AppendWide(out, DecodeUtf8(text, i));
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    AppendScalarUtf8(out, IsScalarValue(codePoint) ? codePoint : Replacement);
}

std::string Utf16BytesToUtf8(std::string_view bytes, ByteOrder order) {
    const auto unitAt = [&](size_t at) {
        const auto first = static_cast<uint8_t>(bytes[at]);
        const auto second = static_cast<uint8_t>(bytes[at + 1]);
        return order == ByteOrder::LittleEndian ? static_cast<char32_t>(first | (second << 8))
                                                : static_cast<char32_t>((first << 8) | second);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    const size_t units = bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        const char32_t unit = unitAt(2 * i);
        if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(2 * i + 2))) {
            AppendScalarUtf8(out, CombineSurrogates(unit, unitAt(2 * i + 2)));
            ++i;
        } else {
            AppendUtf8(out, unit);
        }
    }
    if (bytes.size() % 2 != 0) {
        AppendScalarUtf8(out, Replacement);
    }
    return out;
}

} // namespace Quve

#include "common/TextConvert.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(TextConvert, RoundTripsAsciiAndMultiByteText) {
    const std::wstring samples[] = {L"", L"spotify.exe", L"m\u00fcsic.exe", L"\u97f3\u697d.exe",
                                    L"\U0001F3B5 player.exe"};
    for (const std::wstring& text : samples) {
        EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    }
}

TEST(TextConvert, EncodesUtf8BytesExactly) {
    EXPECT_EQ(WideToUtf8(L"\u00e9"), "\xC3\xA9");
    EXPECT_EQ(WideToUtf8(L"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(WideToUtf8(L"\U0001F3B5"), "\xF0\x9F\x8E\xB5");
}

TEST(TextConvert, IllFormedUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* input;
        std::wstring expected;
    };
    const Case cases[] = {
        {"\xC3", L"\uFFFD"}, // truncated sequence
        {"\x80"
         "a",
         L"\uFFFDa"},                            // stray continuation byte
        {"\xC0\xAF", L"\uFFFD\uFFFD"},           // overlong slash
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xFF", L"\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.input), c.expected) << c.input;
    }
}

TEST(TextConvert, Utf16BytesInEitherOrderBecomeUtf8) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        ByteOrder order;
        std::string expected;
    };
    const Case cases[] = {
        {"a\0\xE9\0"s, ByteOrder::LittleEndian, "a\xC3\xA9"},
        {"\0a\0\xE9"s, ByteOrder::BigEndian, "a\xC3\xA9"},
        {"\x3C\xD8\xB5\xDF"s, ByteOrder::LittleEndian, "\xF0\x9F\x8E\xB5"}, // a surrogate pair
        {"\x3C\xD8z\0"s, ByteOrder::LittleEndian, "\xEF\xBF\xBDz"},         // unpaired high surrogate
        {"\xB5\xDF"s, ByteOrder::LittleEndian, "\xEF\xBF\xBD"},             // lone low surrogate
        {"a\0b"s, ByteOrder::LittleEndian, "a\xEF\xBF\xBD"},                // odd last byte
        {""s, ByteOrder::BigEndian, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16BytesToUtf8(c.bytes, c.order), c.expected);
    }
}

TEST(TextConvert, AppendUtf8ReplacesWhatIsNoCodePoint) {
    std::string out;
    for (const char32_t c : {char32_t{0x41}, char32_t{0xD800}, char32_t{0x110000}, char32_t{0x10FFFF}}) {
        AppendUtf8(out, c);
    }
    EXPECT_EQ(out, "A\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
}

} // namespace
} // namespace Quve

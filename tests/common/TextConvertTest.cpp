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

} // namespace
} // namespace Quve

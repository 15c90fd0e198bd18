// The file must look the same whatever locale the process runs in: a German user's locale
// writes 1,5 for one and a half, but config.json always has 1.5.
#include "settings/ConfigFormat.h"

#include "tests/settings/SettingsExpect.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

namespace Quve {
namespace {

void ExpectPeriodDecimals() {
    const Settings settings = DistinctSettings();
    const std::string text = WriteConfigText(settings);
    EXPECT_NE(text.find("\"intensity\": 0.250,\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"thickness\": 70.5,\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"tauAttack\": 0.0625,\r\n"), std::string::npos);
    // Every comma separates lines or profile members; none stands inside a number.
    for (size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 1)) {
        EXPECT_TRUE(text.compare(at, 3, ",\r\n") == 0 || text.compare(at, 2, ", ") == 0)
            << text.substr(at - 8, 12);
    }

    Settings loaded;
    ReadConfigText(text, loaded);
    ExpectSameStoredFields(loaded, settings);

    ReadConfigText("{ \"version\": 4, \"thickness\": 1.255e2, \"intensity\": 0,5 }", loaded);
    EXPECT_EQ(loaded.thickness, 125.5f);
    EXPECT_EQ(loaded.intensity, 0.05f); // "0,5" is the number 0, clamped
}

// Decimal comma and digit grouping, as a German locale has them.
class CommaNumbers : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(ConfigLocale, ACommaDecimalStreamLocaleChangesNothing) {
    std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    std::ostringstream sample;
    sample << 1.5;
    EXPECT_EQ(sample.str(), "1,5"); // the locale is in force
    ExpectPeriodDecimals();
    std::locale::global(std::locale::classic());
}

TEST(ConfigLocale, ACommaDecimalCRuntimeLocaleChangesNothing) {
    // The names a comma-decimal locale goes by on glibc and in the Windows C runtime.
    const char* active = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "de-DE"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            active = name;
            break;
        }
    }
    if (active == nullptr) {
        GTEST_SKIP() << "no comma-decimal locale is installed";
    }
    char sample[16];
    std::snprintf(sample, sizeof sample, "%.2f", 1.5);
    if (std::string(sample) == "1,50") {
        ExpectPeriodDecimals();
    }
    std::setlocale(LC_NUMERIC, "C");
    if (std::string(sample) != "1,50") {
        GTEST_SKIP() << active << " does not use a decimal comma";
    }
}

} // namespace
} // namespace Quve

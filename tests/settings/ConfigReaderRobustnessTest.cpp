// Damaged, hostile and huge configuration texts: the reader must neither crash nor hang, and
// whatever it makes of them must be a record the rest of the program can use.
#include "settings/ConfigFormat.h"
#include "settings/SettingsFields.h"

#include "tests/settings/SettingsExpect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace Quve {
namespace {

// Holds the rule that all three tests apply to whatever the reader returns: each listed field lies
// in its own range, and no profile is nameless. The checks are EXPECT, so one bad record reports
// each broken field and the caller goes on to its next text.
void ExpectUsableRecord(const Settings& s) {
    for (const SettingsField& field : SettingsFields()) {
        EXPECT_TRUE(field.Contains(field.Get(s))) << field.Key() << " = " << field.Get(s);
    }
    for (const AppProfile& profile : s.profiles) {
        EXPECT_FALSE(profile.exe.empty());
        // A profile's mode and motion are held to the same ranges as the top-level fields with
        // those keys.
        EXPECT_TRUE(FieldFor("mode").Contains(profile.mode)) << "profile mode " << profile.mode;
        EXPECT_TRUE(FieldFor("motion").Contains(profile.motion)) << "profile motion " << profile.motion;
    }
}

// Starts from a fresh record on each call, so a key that the text lacks or cuts short shows its
// default, and nothing carries over from an earlier text.
Settings Read(std::string_view text) {
    Settings settings;
    ReadConfigText(text, settings);
    return settings;
}

TEST(ConfigReaderRobustness, TruncatedFilesKeepEveryCompleteValue) {
    const Settings full = DistinctSettings();
    const std::string text = WriteConfigText(full);
    // The bound is inclusive: length 0 is the empty text and the last round reads the whole file.
    for (size_t length = 0; length <= text.size(); ++length) {
        SCOPED_TRACE(length);
        ExpectUsableRecord(Read(std::string_view(text).substr(0, length)));
    }

    // The loop above only asks for a usable record; the cases below pin which values survive a
    // given cut.
    const Settings defaults;
    struct Case {
        const char* cutAfter; // the text is cut right after the first occurrence of this
        std::function<void(const Settings&)> check;
    };
    const Case cases[] = {
        {"\"saturation\": 2.25,\r\n",
         [&](const Settings& s) {
             EXPECT_EQ(s.mode, full.mode);
             EXPECT_EQ(s.thickness, full.thickness);
             EXPECT_EQ(s.saturation, full.saturation);
             // From here on the keys lie behind the cut, so they must keep their defaults.
             EXPECT_EQ(s.vibrance, defaults.vibrance);
             EXPECT_EQ(s.motion, defaults.motion);
             EXPECT_TRUE(s.profiles.empty());
         }},
        {"\"thickness\": 70.", [&](const Settings& s) { EXPECT_EQ(s.thickness, 70.0f); }},
        {"\"motion\": ", [&](const Settings& s) { EXPECT_EQ(s.motion, defaults.motion); }},
        {"\"useOKLab\": fal", [&](const Settings& s) { EXPECT_EQ(s.useOKLab, defaults.useOKLab); }},
        {"m\xC3\xBCsik \\\"pro",
         [&](const Settings& s) {
             EXPECT_EQ(s.profilesEnabled, full.profilesEnabled);
             // ASSERT leaves only this lambda, which is enough to protect the index below, and the
             // remaining cases still run.
             ASSERT_EQ(s.profiles.size(), 1u);
             EXPECT_EQ(s.profiles[0].exe, full.profiles[0].exe);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cutAfter);
        const size_t at = text.find(c.cutAfter);
        // Without this check a missing marker would go unnoticed: npos plus a 16-character marker
        // wraps round to 15, and the case would test an unrelated prefix.
        ASSERT_NE(at, std::string::npos);
        // The view stops inside a longer buffer, so a reader that ignored its length would be
        // caught: after "70." it would find the 5 and return 70.5 instead of 70.
        c.check(Read(std::string_view(text).substr(0, at + std::string_view(c.cutAfter).size())));
    }
}

TEST(ConfigReaderRobustness, GarbageAlwaysGivesAUsableRecord) {
    // Random bytes, and random runs of the tokens the scanner reacts to.
    const std::vector<std::string> tokens = {"\"profiles\"",
                                             "\"mode\"",
                                             "\"motion\"",
                                             "\"exe\"",
                                             "\"enabled\"",
                                             "\"intensity\"",
                                             "\"version\"",
                                             "\"thickness\"",
                                             ":",
                                             ": ",
                                             "\"",
                                             "\\",
                                             "{",
                                             "}",
                                             "[",
                                             "]",
                                             ",",
                                             "-",
                                             "+",
                                             ".",
                                             "e",
                                             "9",
                                             "0",
                                             "123456789012345678901234567890",
                                             "nan",
                                             "inf",
                                             "true",
                                             "false",
                                             "\r\n",
                                             "\xFF",
                                             std::string(1, '\0')};
    // The fixed seed gives the same texts on each run, so the round number in a failure is enough
    // to reproduce it. Taking remainders directly keeps that true across standard libraries, which
    // uniform_int_distribution would not.
    std::mt19937 random(20240611u);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        if (round % 2 == 0) {
            text.resize(random() % 4096);
            for (char& c : text) {
                c = static_cast<char>(random() & 0xFF);
            }
        } else {
            const size_t count = random() % 600;
            for (size_t i = 0; i < count; ++i) {
                // Tokens are joined without separators, so they also form new ones, such as "-"
                // and "inf" or "9", "." and "e".
                text += tokens[random() % tokens.size()];
            }
        }
        SCOPED_TRACE(round);
        // The length travels with the string, so zero bytes inside the text do not end it early.
        ExpectUsableRecord(Read(text));
    }
}

TEST(ConfigReaderRobustness, HugeFilesAreReadInOnePass) {
    // A scan that starts again from the top for each profile, or searches past the end of its
    // object, would take hours on any of these; the test's time limit turns that into a
    // failure. 16 MB shows it for every shape; one 100 MB file shows the size itself is fine.
    constexpr size_t MB = size_t{1} << 20;
    // Appends whole units until head and body reach size, so the result can overshoot by part of a
    // unit before the tail is added. The reserve covers that, which avoids regrowing a huge
    // string. The unit must not be empty, or the loop would never end.
    const auto repeat = [](size_t size, std::string_view head, std::string_view unit, std::string_view tail) {
        std::string text(head);
        text.reserve(size + head.size() + tail.size() + unit.size());
        while (text.size() < size) {
            text.append(unit);
        }
        text.append(tail);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        int32_t expectedMode;
        size_t expectedProfiles;
    };
    const std::string header = "{ \"version\": 4, \"mode\": 3, \"profiles\": [";
    // Functions rather than finished cases, so that only one text is in memory at a time; built
    // together, the nine would take about 228 MB.
    const std::vector<std::function<Case()>> makers = {
        [&] {
            // The mode 2 inside each object must not replace the top-level 3, even though the
            // objects themselves are dropped for their empty names.
            return Case{"100 MB of nameless objects",
                        repeat(100 * MB, header, "{\"exe\":\"\",\"mode\":2},", "]}"), 3, 0};
        },
        [&] {
            return Case{"empty objects", repeat(16 * MB, header, "{},", "]}"), 3, 0};
        },
        [&] {
            // Millions of nested braces: a reader that recursed once for each would run out of
            // stack.
            return Case{"unclosed objects", repeat(16 * MB, header, "{", ""), 3, 0};
        },
        [&] {
            return Case{"unterminated name", repeat(16 * MB, header + "{\"exe\":\"", "x", ""), 3, 0};
        },
        [&] {
            return Case{"quotes", repeat(16 * MB, header, "\"", "]}"), 3, 0};
        },
        [&] {
            // The unit is a backslash and a quote, so the value ends only at the plain quote in
            // the tail. The name before it is complete, hence one profile.
            return Case{"long escaped value",
                        repeat(16 * MB, header + "{\"exe\":\"a\",\"note\":\"", "\\\"", "\"}]}"), 3, 1};
        },
        [&] {
            return Case{"keys without colons", repeat(16 * MB, "{", "\"mode\" ", "}"), 1, 0};
        },
        [&] {
            // The number is far too large for the field. It must not be clamped to the top of the
            // range: the result is 1, although the cases above show that 3 is valid.
            return Case{"endless number", repeat(16 * MB, "{ \"version\": 4, \"mode\": ", "9", "}"), 1, 0};
        },
        [&] {
            return Case{"white space", repeat(16 * MB, "{ \"mode\":", " \r\n\t", "2 }"), 2, 0};
        },
    };
    for (const auto& make : makers) {
        const Case c = make();
        SCOPED_TRACE(c.name);
        const Settings loaded = Read(c.text);
        ExpectUsableRecord(loaded);
        EXPECT_EQ(loaded.mode, c.expectedMode);
        EXPECT_EQ(loaded.profiles.size(), c.expectedProfiles);
    }
}

} // namespace
} // namespace Quve

/*
 * Checks which displays are given a pipeline and what is reported, with a recording callback in
 * place of real overlays. Configure runs BuildDisplayPipelines over a made-up list while both
 * standard streams are captured. The tests then compare the indices asked for, the returned count
 * and the exact text.
 */
#include "app/DisplaySelection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "display/DisplaySummary.h"

namespace Quve {
namespace {

// primaryIndex is a position in this list, not the number in the device name: 0 flags DISPLAY2. A
// negative value flags none, and 3 or more would write past the end.
std::vector<DisplayInfo> ThreeDisplays(int primaryIndex) {
    std::vector<DisplayInfo> displays = {
        MakeDisplayInfo(-1920, 0, 0, 1080, false, L"\\\\.\\DISPLAY2"),
        MakeDisplayInfo(0, 0, 2560, 1440, false, L"\\\\.\\DISPLAY1"),
        MakeDisplayInfo(2560, 0, 3840, 1024, false, L"\\\\.\\DISPLAY3"),
    };
    if (primaryIndex >= 0) {
        displays[static_cast<std::size_t>(primaryIndex)].isPrimary = true;
    }
    return displays;
}

struct Outcome {
    std::size_t built = 0;
    std::vector<std::size_t> asked; // indices handed to the builder, in order
    std::string out;
    std::string err;
};

Outcome Configure(const std::vector<DisplayInfo>& displays, bool allMonitors,
                  std::set<std::size_t> failing = {}) {
    Outcome outcome;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    outcome.built =
        BuildDisplayPipelines(displays, allMonitors, [&](std::size_t i, const DisplayInfo& display) {
            // Comparing addresses proves that the builder gets the caller's own element and that i
            // is its place in the full list.
            EXPECT_EQ(&display, &displays[i]);
            outcome.asked.push_back(i);
            return failing.count(i) == 0;
        });
    // Both captures must end here, because gtest allows one per stream at a time and the next call
    // starts new ones.
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
}

TEST(DisplaySelection, WhichDisplaysAreLit) {
    struct Case {
        const char* what;
        int primary;
        bool allMonitors;
        std::vector<std::size_t> lit;
    };
    const Case cases[] = {
        {"all displays in enumeration order", 1, true, {0, 1, 2}},
        {"only the primary", 1, false, {1}},
        {"primary enumerated last", 2, false, {2}},
        {"no display flagged primary", -1, false, {}},
        {"all without a primary", -1, true, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Configure(ThreeDisplays(c.primary), c.allMonitors);
        EXPECT_EQ(outcome.asked, c.lit) << c.what;
        EXPECT_EQ(outcome.built, c.lit.size()) << c.what;
        // With no primary and allMonitors false this expects a count of 0, and still no error.
        EXPECT_EQ(outcome.out, "[Quve] Successfully attached " + std::to_string(c.lit.size()) +
                                   " ambient overlay pipelines.\n")
            << c.what;
        EXPECT_EQ(outcome.err, "") << c.what;
    }
}

// Display 1 is recorded before its failure is returned, so three are asked for but two built.
TEST(DisplaySelection, FailedOverlayIsReportedWithItsIndexAndTheOthersAreLit) {
    const Outcome outcome = Configure(ThreeDisplays(0), true, {1});
    EXPECT_EQ(outcome.asked, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(outcome.built, 2u);
    EXPECT_EQ(outcome.err, "[Quve] Failed to initialize overlay for display 1\n");
    EXPECT_EQ(outcome.out, "[Quve] Successfully attached 2 ambient overlay pipelines.\n");
}

// An empty list gives the error alone, without a summary counting 0.
TEST(DisplaySelection, NoDisplaysIsReportedAndBuildsNothing) {
    const Outcome outcome = Configure({}, true);
    EXPECT_TRUE(outcome.asked.empty());
    EXPECT_EQ(outcome.built, 0u);
    EXPECT_EQ(outcome.err, "[Quve] No active displays enumerated.\n");
    EXPECT_EQ(outcome.out, "");
}

} // namespace
} // namespace Quve

#include "ui/popover/PopoverPlacement.h"

#include <gtest/gtest.h>

#include <climits>

namespace Quve {
namespace {

constexpr PixelRect Screen{0, 0, 1920, 1080};

TEST(PopoverPlacement, NextToTheIconAwayFromTheTaskbarAndInsideTheWorkArea) {
    struct Case {
        const char* name;
        PixelRect work;
        PixelRect anchor;
        int32_t width, height;
        PixelPoint expected;
        TaskbarSide side;
    };
    // clang-format off
    const Case table[] = {
        // Centred above the icon, 10 away.
        {"bottom",       {0, 0, 1920, 1032}, {900, 600, 924, 624},     320, 372, {752, 218},   TaskbarSide::Bottom},
        // An icon in the taskbar: the panel keeps 8 pixels above the work area's bottom...
        {"bottom icon",  {0, 0, 1920, 1032}, {1700, 1040, 1724, 1064}, 320, 372, {1552, 652},  TaskbarSide::Bottom},
        // ...and near the right end from its right edge.
        {"bottom corner",{0, 0, 1920, 1032}, {1880, 1040, 1904, 1064}, 320, 372, {1592, 652},  TaskbarSide::Bottom},
        {"bottom 150%",  {0, 0, 1920, 1032}, {1700, 1040, 1724, 1064}, 480, 558, {1432, 466},  TaskbarSide::Bottom},
        {"top",          {0, 48, 1920, 1080}, {1700, 12, 1724, 36},    320, 372, {1552, 56},   TaskbarSide::Top},
        // Right of the icon, vertically centred on it.
        {"left",         {48, 0, 1920, 1080}, {12, 500, 36, 524},      320, 372, {56, 326},    TaskbarSide::Left},
        {"left clamped", {48, 0, 1920, 1080}, {12, 1040, 36, 1064},    320, 372, {56, 700},    TaskbarSide::Left},
        {"right",        {0, 0, 1872, 1080}, {1600, 500, 1624, 524},   320, 372, {1270, 326},  TaskbarSide::Right},
        {"right icon",   {0, 0, 1872, 1080}, {1884, 500, 1908, 524},   320, 372, {1544, 326},  TaskbarSide::Right},
        // No taskbar: as at the bottom, clamped into the screen.
        {"no taskbar",   Screen,             {1700, 1056, 1724, 1080}, 320, 372, {1552, 674},  TaskbarSide::Bottom},
        // A work area reported empty: the panel is clamped into the monitor instead.
        {"empty work",   {0, 0, 0, 0},       {1700, 1040, 1724, 1064}, 320, 372, {1552, 658},  TaskbarSide::Bottom},
        // A panel larger than the work area starts at its top-left margin.
        {"huge panel",   {0, 0, 1920, 1032}, {1700, 1040, 1724, 1064}, 3200, 3720, {8, 8},     TaskbarSide::Bottom},
    };
    // clang-format on
    for (const Case& c : table) {
        const MonitorAreas areas{Screen, c.work};
        if (!c.work.IsEmpty()) {
            EXPECT_EQ(FindTaskbarSide(areas), c.side) << c.name;
        }
        const PixelPoint placed = PlacePopover(c.anchor, c.width, c.height, areas);
        EXPECT_EQ(placed, c.expected) << c.name << ": " << placed.x << ", " << placed.y;
    }
}

TEST(PopoverPlacement, AnchorOffTheMonitorIsPulledBackIn) {
    // The nearest monitor of an anchor far outside every display is still a monitor: the panel
    // lands inside its work area.
    const MonitorAreas areas{{1920, 0, 3200, 1024}, {1920, 0, 3200, 984}};
    const PixelPoint placed = PlacePopover({90000, -70000, 90024, -69976}, 320, 372, areas);
    EXPECT_EQ(placed, (PixelPoint{3200 - 320 - 8, 8}));
    // Coordinates at the ends of the range do not overflow.
    const PixelPoint extreme =
        PlacePopover({INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MIN + 1}, 320, 372, areas);
    EXPECT_EQ(extreme, (PixelPoint{3200 - 320 - 8, 8}));
}

TEST(PopoverPlacement, UnreadableMonitorPutsThePanelAboveTheAnchorUnclamped) {
    EXPECT_EQ(PlacePopover({1700, 1040, 1724, 1064}, 320, 372, std::nullopt), (PixelPoint{1540, 658}));
    EXPECT_EQ(PlacePopover({-5, 3, 19, 27}, 320, 372, std::nullopt), (PixelPoint{-165, -379}));
    const PixelPoint extreme =
        PlacePopover({INT32_MIN, INT32_MIN, INT32_MIN + 24, INT32_MIN + 24}, 320, 372, std::nullopt);
    EXPECT_EQ(extreme, (PixelPoint{INT32_MIN, INT32_MIN}));
}

TEST(PopoverPlacement, SizeFollowsTheDpiWithinWindowsScalingRange) {
    struct Case {
        uint32_t dpi;
        int32_t width, height;
    };
    for (const Case c : {Case{96, 320, 372}, Case{144, 480, 558}, Case{120, 400, 465}, Case{0, 320, 372},
                         Case{48, 320, 372}, Case{480, 1600, 1860}, Case{960, 1600, 1860}}) {
        const PopoverSize size = PopoverSizeForDpi(c.dpi);
        EXPECT_EQ(size.width, c.width) << c.dpi;
        EXPECT_EQ(size.height, c.height) << c.dpi;
        EXPECT_FLOAT_EQ(size.scale, static_cast<float>(c.width) / 320.0f) << c.dpi;
    }
    // The anchor's monitor decides; the hidden window's own DPI only when that is unknown.
    EXPECT_EQ(ChoosePopoverDpi(144, 96), 144u);
    EXPECT_EQ(ChoosePopoverDpi(96, 144), 96u);
    EXPECT_EQ(ChoosePopoverDpi(0, 144), 144u);
}

TEST(PopoverShowGuard, FocusLossRightAfterAShowIsIgnoredThenCheckedAgain) {
    PopoverShowGuard guard;
    EXPECT_TRUE(guard.ShouldHideOnDeactivation(5)); // never shown
    guard.Shown(1000);
    EXPECT_FALSE(guard.ShouldHideOnDeactivation(1000));
    EXPECT_FALSE(guard.ShouldHideOnDeactivation(1649));
    EXPECT_EQ(guard.RecheckDelayMs(1200), 450u);
    EXPECT_TRUE(guard.ShouldHideOnDeactivation(1650));
    EXPECT_EQ(guard.RecheckDelayMs(1650), 0u);
}

TEST(PopoverShowGuard, ToggleHidesAnOpenPanelOnlyAfterTheGuard) {
    PopoverShowGuard guard;
    EXPECT_EQ(guard.OnToggle(false, 0), PopoverShowGuard::Toggle::Show);
    guard.Shown(1000);
    EXPECT_EQ(guard.OnToggle(true, 1300), PopoverShowGuard::Toggle::Nothing);
    EXPECT_EQ(guard.OnToggle(true, 1650), PopoverShowGuard::Toggle::Hide);
}

TEST(PopoverShowGuard, TrayClickThatFirstTookTheFocusLeavesThePanelClosed) {
    PopoverShowGuard guard;
    guard.Shown(1000);
    // Pressing on the notification area takes the focus; the panel hides...
    ASSERT_TRUE(guard.ShouldHideOnDeactivation(5000));
    guard.HiddenByDeactivation(5000);
    // ...and the same click's release toggles a hidden panel: it stays hidden.
    EXPECT_EQ(guard.OnToggle(false, 5200), PopoverShowGuard::Toggle::Nothing);
    // The memory is used once; the next click opens it again.
    EXPECT_EQ(guard.OnToggle(false, 5300), PopoverShowGuard::Toggle::Show);

    // A click long after the panel lost the focus opens it.
    guard.Shown(9000);
    guard.HiddenByDeactivation(10000);
    EXPECT_EQ(guard.OnToggle(false, 10500), PopoverShowGuard::Toggle::Show);
    // A show forgets an earlier focus hide.
    guard.HiddenByDeactivation(20000);
    guard.Shown(20100);
    EXPECT_EQ(guard.OnToggle(true, 20900), PopoverShowGuard::Toggle::Hide);
}

} // namespace
} // namespace Quve

#include "display/DisplaySummary.h"

#include <gtest/gtest.h>

#include <limits>

namespace Quve {
namespace {

TEST(DisplaySummary, CountLineCarriesTheNumberOfMonitors) {
    EXPECT_EQ(DisplayCountLine(1), "Display configuration refreshed. Active monitors: 1");
    EXPECT_EQ(DisplayCountLine(0), "Display configuration refreshed. Active monitors: 0");
    EXPECT_EQ(DisplayCountLine(12), "Display configuration refreshed. Active monitors: 12");
}

TEST(DisplaySummary, MonitorLinesShowEveryField) {
    struct Case {
        const char* what;
        std::size_t index;
        DisplayInfo display;
        std::wstring expected;
    };
    auto make = [](int32_t left, int32_t top, int32_t right, int32_t bottom, bool primary,
                   const wchar_t* name, float hz, uint32_t dpi) {
        DisplayInfo info = MakeDisplayInfo(left, top, right, bottom, primary, name);
        info.refreshHz = hz;
        info.dpi = dpi;
        return info;
    };
    const Case cases[] = {
        {"primary at the origin", 0, make(0, 0, 2560, 1440, true, L"\\\\.\\DISPLAY1", 144.0f, 144),
         L"  [0] \\\\.\\DISPLAY1 (Primary) : 2560x1440 @ 144 Hz (DPI: 144, Bounds: [0,0 - 2560,1440])"},
        {"left of the primary", 1, make(-1920, 0, 0, 1080, false, L"\\\\.\\DISPLAY2", 59.0f, 96),
         L"  [1] \\\\.\\DISPLAY2 : 1920x1080 @ 59 Hz (DPI: 96, Bounds: [-1920,0 - 0,1080])"},
        {"above and left", 2, make(-1280, -1024, 0, 0, false, L"\\\\.\\DISPLAY3", 75.0f, 120),
         L"  [2] \\\\.\\DISPLAY3 : 1280x1024 @ 75 Hz (DPI: 120, Bounds: [-1280,-1024 - 0,0])"},
        {"fractional rate truncated", 3, make(0, 0, 3840, 2160, false, L"DISPLAY4", 59.94f, 192),
         L"  [3] DISPLAY4 : 3840x2160 @ 59 Hz (DPI: 192, Bounds: [0,0 - 3840,2160])"},
        {"non-ASCII device name", 4, make(0, 0, 800, 600, true, L"\u00c9cran", 60.0f, 96),
         L"  [4] \u00c9cran (Primary) : 800x600 @ 60 Hz (DPI: 96, Bounds: [0,0 - 800,600])"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayLine(c.index, c.display), c.expected) << c.what;
    }
}

TEST(DisplaySummary, UnreadableValuesFallBackTo60HzAnd96Dpi) {
    struct Case {
        bool modeRead;
        uint32_t frequency;
        float expectedHz;
    };
    const Case rates[] = {
        {true, 59, 59.0f}, {true, 144, 144.0f}, {false, 144, 60.0f},
        {true, 0, 60.0f},  {true, 1, 60.0f},    {true, 2, 2.0f},
    };
    for (const Case& c : rates) {
        EXPECT_EQ(RefreshRateFromMode(c.modeRead, c.frequency), c.expectedHz)
            << c.modeRead << " " << c.frequency;
    }
    EXPECT_EQ(DpiFromQuery(true, 144), 144u);
    EXPECT_EQ(DpiFromQuery(false, 144), 96u);
    EXPECT_EQ(DpiFromQuery(true, 0), 96u);

    // A fresh record prints the fallbacks.
    const DisplayInfo fresh = MakeDisplayInfo(0, 0, 1024, 768, false, L"D");
    EXPECT_EQ(DisplayLine(0, fresh), L"  [0] D : 1024x768 @ 60 Hz (DPI: 96, Bounds: [0,0 - 1024,768])");
}

TEST(DisplaySummary, SizesComeFromTheRectangle) {
    const DisplayInfo shifted = MakeDisplayInfo(-2560, -300, -640, 780, false, L"");
    EXPECT_EQ(shifted.width, 1920u);
    EXPECT_EQ(shifted.height, 1080u);

    // Inverted or extreme rectangles never wrap around.
    const DisplayInfo inverted = MakeDisplayInfo(100, 100, 50, 20, false, L"");
    EXPECT_EQ(inverted.width, 0u);
    EXPECT_EQ(inverted.height, 0u);
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    const DisplayInfo huge = MakeDisplayInfo(lo, lo, hi, hi, false, L"");
    EXPECT_EQ(huge.width, 0xFFFFFFFFu);
    EXPECT_EQ(huge.height, 0xFFFFFFFFu);
}

} // namespace
} // namespace Quve

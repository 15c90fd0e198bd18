/*
 * Checks the popover's dot mark, swatch gradients and font choice without a window or graphics
 * device. The dot mark is drawn on a RecordingCanvas and its recorded circles are inspected, while
 * the swatch and font functions are called directly. Font choice takes a predicate that says which
 * families exist, so the results do not depend on the machine.
 */
#include "ui/canvas/RecordingCanvas.h"
#include "ui/popover/DotMark.h"
#include "ui/popover/FontChoice.h"
#include "ui/popover/PaletteSwatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Quve {
namespace {

TEST(DotMark, TwentyEightDotsFitTheSquareAndSitOnTheGrid) {
    RecordingCanvas canvas;
    const Color dots = White(0.95f);
    DrawDotMark(canvas, dots, 16, 23, 26);

    const auto circles = canvas.OfKind(DrawKind::FillCircle);
    ASSERT_EQ(circles.size(), 28u);
    float minCentre = 1e9f, maxCentre = -1e9f;
    for (const DrawCommand* dot : circles) {
        EXPECT_EQ(dot->color, dots);
        // Whole dots inside the 26 x 26 square at (16, 23).
        EXPECT_GE(dot->rect.left, 16.0f);
        EXPECT_GE(dot->rect.top, 23.0f);
        EXPECT_LE(dot->rect.right, 16.0f + 26.0f);
        EXPECT_LE(dot->rect.bottom, 23.0f + 26.0f);
        // Centres are measured from the square's own corner, x and y together, so the two extremes
        // cover both axes.
        minCentre = std::min({minCentre, dot->center.x - 16.0f, dot->center.y - 23.0f});
        maxCentre = std::max({maxCentre, dot->center.x - 16.0f, dot->center.y - 23.0f});
    }
    // The outermost centres sit at 1/14 and 13/14 of the side, about 1.86 and 24.14 for a side of
    // 26.
    EXPECT_NEAR(minCentre, 0.0714f * 26, 1e-4f);
    EXPECT_NEAR(maxCentre, 0.9286f * 26, 1e-4f);

    // A 7 x 7 grid of pitch 1/7: every centre is an odd multiple of 1/14.
    for (const DotMarkDot& dot : DotMark) {
        for (float c : {dot.x, dot.y}) {
            // Cell k has its centre at (2k + 1) / 14, so 0.9286 * 14 = 13.0004 rounds to the odd
            // 13. An even number would put a dot on a line between cells.
            const float cells = c * 14.0f;
            EXPECT_NEAR(cells, std::round(cells), 0.01f);
            EXPECT_EQ(static_cast<int>(std::round(cells)) % 2, 1) << c;
        }
    }
}

TEST(PaletteSwatch, SpectrumRowShowsTheSevenFixedHues) {
    const PaletteSwatchStops& rgb = PaletteSwatchStopsFor(SpectrumPaletteIndex);
    ASSERT_EQ(rgb.count, 7u);
    for (size_t i = 0; i < rgb.count; ++i) {
        // Seven stops leave six gaps, so stop 3 sits at 0.5.
        EXPECT_FLOAT_EQ(rgb.stops[i].position, static_cast<float>(i) / 6.0f);
        EXPECT_EQ(rgb.stops[i].color, ColorFromRgb(SpectrumSwatchColors[i]));
    }
    EXPECT_EQ(rgb.stops[0].color, ColorFromRgb(0xFF3B3B));
    EXPECT_EQ(rgb.stops[6].color, ColorFromRgb(0xFF3BC6));
}

TEST(PaletteSwatch, RowsSpreadTheirColoursEvenlyFromCornerToCorner) {
    struct Case {
        int index;
        size_t count;
        float middle; // position of the second stop
    };
    // With two colours the second stop is also the last, hence 1.0; with three it falls at 0.5.
    // Index -4 is clamped and must give row 0.
    for (const Case c : {Case{0, 2, 1.0f}, Case{5, 3, 0.5f}, Case{18, 2, 1.0f}, Case{-4, 2, 1.0f}}) {
        const PaletteSwatchStops& row = PaletteSwatchStopsFor(c.index);
        const Palette& palette = Palettes[std::clamp(c.index, 0, PaletteCount - 1)];
        ASSERT_EQ(row.count, c.count) << c.index;
        EXPECT_FLOAT_EQ(row.stops[0].position, 0.0f);
        EXPECT_FLOAT_EQ(row.stops[1].position, c.middle);
        EXPECT_FLOAT_EQ(row.stops[row.count - 1].position, 1.0f);
        for (size_t i = 0; i < row.count; ++i) {
            EXPECT_EQ(row.stops[i].color, ColorFromRgb(palette.colors[i])) << c.index << " " << i;
            EXPECT_FLOAT_EQ(row.stops[i].color.a, 1.0f);
        }
    }

    const LinearGradient chip = PaletteSwatchGradient(12, {18, 260, 46, 288}, 0.35f);
    EXPECT_EQ(chip.start, (PointF{18, 260}));
    EXPECT_EQ(chip.end, (PointF{46, 288}));
    // Opacity travels beside the stops, whose own alpha stays 1, so fading a chip leaves the row's
    // colours alone.
    EXPECT_FLOAT_EQ(chip.opacity, 0.35f);
    EXPECT_EQ(chip.stopCount, 3u);
    EXPECT_EQ(chip.stops[0].color, ColorFromRgb(0x1DE9B6));
    // Each row has its own key, so a canvas never mixes two rows' stop collections.
    EXPECT_NE(chip.cacheKey, 0u);
    EXPECT_NE(PaletteSwatchCacheKey(11), PaletteSwatchCacheKey(12));
    // An index past the end is clamped as well: 99 shares the key of row 18.
    EXPECT_EQ(PaletteSwatchGradient(99, {}, 1).cacheKey, PaletteSwatchCacheKey(18));
}

TEST(FontChoice, PreferredFamilyWhenInstalledElseItsFallback) {
    const auto everything = [](const wchar_t*) { return true; };
    // Only Segoe UI exists here, yet the icon role still gets Segoe MDL2 Assets: the fallback is
    // returned without needing the predicate's approval.
    const auto windows10 = [](const wchar_t* family) { return std::wcscmp(family, L"Segoe UI") == 0; };
    EXPECT_STREQ(ChooseFontFamily(FontRole::Display, everything), L"Segoe UI Variable Display");
    EXPECT_STREQ(ChooseFontFamily(FontRole::Text, everything), L"Segoe UI Variable Text");
    EXPECT_STREQ(ChooseFontFamily(FontRole::Icon, everything), L"Segoe Fluent Icons");
    EXPECT_STREQ(ChooseFontFamily(FontRole::Display, windows10), L"Segoe UI");
    EXPECT_STREQ(ChooseFontFamily(FontRole::Text, windows10), L"Segoe UI");
    EXPECT_STREQ(ChooseFontFamily(FontRole::Icon, windows10), L"Segoe MDL2 Assets");
    // A null predicate counts as nothing installed, so the fallback is chosen.
    EXPECT_STREQ(ChooseFontFamily(FontRole::Icon, nullptr), L"Segoe MDL2 Assets");
}

} // namespace
} // namespace Quve

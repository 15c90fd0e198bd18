#include "ui/tray/TrayGlyph.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Quve {
namespace {

TEST(TrayGlyphTest, IconSizeStepsWithTheSystemDpi) {
    const std::pair<uint32_t, int> cases[] = {{72, 16},  {96, 16},  {119, 16}, {120, 20}, {143, 20},
                                              {144, 24}, {191, 24}, {192, 32}, {288, 32}, {0, 16}};
    for (const auto& [dpi, size] : cases) {
        EXPECT_EQ(TrayIconSizeForDpi(dpi), size) << dpi;
    }
}

TEST(TrayGlyphTest, ThemeChoosesTheGlyphThatContrasts) {
    EXPECT_EQ(TrayGlyphGroupFor(true), 3);  // dark glyph on a light taskbar
    EXPECT_EQ(TrayGlyphGroupFor(false), 2); // white glyph on a dark taskbar
}

// Pixels computed independently in double precision; each channel may differ by one step of
// rounding.
TEST(TrayGlyphTest, PixelsMatchTheDoublePrecisionReference) {
    struct Case {
        int side, x, y;
        uint32_t a, r, g, b;
    };
    const Case cases[] = {
        {16, 0, 0, 0, 0, 0, 0},                                       // outside: transparent
        {16, 8, 8, 0, 0, 0, 0},                                       // the hollow middle
        {16, 15, 15, 0, 0, 0, 0},        {16, 2, 8, 121, 61, 61, 61}, // the left edge of the stroke
        {16, 3, 8, 170, 119, 119, 119},                               // inside the stroke
        {16, 1, 8, 36, 4, 4, 5},                                      // the dark rim outside it
        {16, 12, 3, 211, 209, 198, 184}, // the warm glow near the top-right corner
        {16, 8, 2, 134, 78, 76, 74},     {16, 13, 2, 14, 2, 2, 2},    {32, 4, 16, 121, 61, 61, 61},
        {32, 5, 16, 242, 242, 242, 242}, // a stroke two pixels wide is fully covered
        {32, 16, 16, 0, 0, 0, 0},        {32, 27, 4, 69, 31, 26, 19}, {32, 16, 3, 36, 4, 4, 5},
        {32, 3, 16, 36, 4, 4, 5},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> pixels = DrawTrayGlyph(c.side);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(c.side * c.side));
        const uint32_t p = pixels[static_cast<size_t>(c.y * c.side + c.x)];
        const auto near = [](uint32_t actual, uint32_t expected) {
            return std::abs(static_cast<int>(actual) - static_cast<int>(expected)) <= 1;
        };
        EXPECT_TRUE(near(p >> 24, c.a) && near((p >> 16) & 0xFF, c.r) && near((p >> 8) & 0xFF, c.g) &&
                    near(p & 0xFF, c.b))
            << c.side << " (" << c.x << ", " << c.y << "): " << std::hex << p;
    }
}

TEST(TrayGlyphTest, EverySizeIsPremultipliedAndMirrorsOnTheDiagonalAwayFromTheGlow) {
    for (const int side : {16, 20, 24, 32, 48}) {
        const std::vector<uint32_t> pixels = DrawTrayGlyph(side);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y * side + x)];
                const uint32_t alpha = p >> 24;
                EXPECT_LE((p >> 16) & 0xFF, alpha);
                EXPECT_LE((p >> 8) & 0xFF, alpha);
                EXPECT_LE(p & 0xFF, alpha);
                // The square and the glow from the top-right corner are both symmetric about
                // the diagonal through that corner.
                EXPECT_EQ(p, pixels[static_cast<size_t>((side - 1 - x) * side + (side - 1 - y))])
                    << side << " (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(TrayGlyphTest, SidesBelowTheMinimumAreDrawnAtTheMinimum) {
    EXPECT_EQ(DrawTrayGlyph(8), DrawTrayGlyph(16));
    EXPECT_EQ(DrawTrayGlyph(0).size(), 256u);
}

} // namespace
} // namespace Quve

#include "overlay/BandGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quve {
namespace {

TEST(BandGeometry, BandsForTypicalAndSmallDisplays) {
    struct Case {
        uint32_t width;
        uint32_t height;
        BandLayout expected; // top, bottom, left, right
    };
    const Case cases[] = {
        {3840,
         2160,
         {{{0, 0, 3840, 340}, {0, 1820, 3840, 2160}, {0, 340, 340, 1820}, {3500, 340, 3840, 1820}}}},
        {1920, 1080, {{{0, 0, 1920, 340}, {0, 740, 1920, 1080}, {0, 340, 340, 740}, {1580, 340, 1920, 740}}}},
        // Bands meet in the middle; the side bands have no height.
        {600, 400, {{{0, 0, 600, 200}, {0, 200, 600, 400}, {0, 200, 200, 200}, {400, 200, 600, 200}}}},
        // A portrait display narrower than two bands: the depth follows the width.
        {500, 1200, {{{0, 0, 500, 250}, {0, 950, 500, 1200}, {0, 250, 250, 950}, {250, 250, 500, 950}}}},
        // Odd sizes halve with integer division; one row stays between the top and bottom bands.
        {601, 401, {{{0, 0, 601, 200}, {0, 201, 601, 401}, {0, 200, 200, 201}, {401, 200, 601, 201}}}},
        {0, 0, {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeBands(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

TEST(BandGeometry, EmptyBandsAreRecognised) {
    const BandLayout small = ComputeBands(600, 400);
    EXPECT_FALSE(small[static_cast<std::size_t>(BandSide::Top)].IsEmpty());
    EXPECT_FALSE(small[static_cast<std::size_t>(BandSide::Bottom)].IsEmpty());
    EXPECT_TRUE(small[static_cast<std::size_t>(BandSide::Left)].IsEmpty());
    EXPECT_TRUE(small[static_cast<std::size_t>(BandSide::Right)].IsEmpty());
    for (const BandRect& band : ComputeBands(0, 0)) {
        EXPECT_TRUE(band.IsEmpty());
    }
    for (const BandRect& band : ComputeBands(1, 1)) {
        EXPECT_TRUE(band.IsEmpty()); // depth 0
    }
}

// Every pixel within the band depth of an edge is covered exactly once, and no pixel deeper
// inside is covered at all.
TEST(BandGeometry, BandsTileTheEdgesExactlyOnce) {
    const struct {
        uint32_t width, height, bandSize;
    } sizes[] = {{700, 700, 340}, {1000, 683, 340}, {640, 360, 340}, {97, 53, 20}, {50, 300, 16}};
    for (const auto& size : sizes) {
        const BandLayout bands = ComputeBands(size.width, size.height, size.bandSize);
        const int32_t depth =
            static_cast<int32_t>(std::min({size.bandSize, size.width / 2, size.height / 2}));
        const int32_t w = static_cast<int32_t>(size.width);
        const int32_t h = static_cast<int32_t>(size.height);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                int covered = 0;
                for (const BandRect& band : bands) {
                    covered += (x >= band.left && x < band.right && y >= band.top && y < band.bottom) ? 1 : 0;
                }
                const bool nearEdge = x < depth || y < depth || x >= w - depth || y >= h - depth;
                ASSERT_EQ(covered, nearEdge ? 1 : 0)
                    << size.width << "x" << size.height << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace Quve

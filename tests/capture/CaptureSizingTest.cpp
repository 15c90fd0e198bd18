/*
 * Checks, against tables of exact expected sizes, the two ways an output is reduced to a sample at
 * most 480 wide: repeated halving and one scale factor. Only width decides, so portrait outputs
 * can stay taller than 480.
 */
#include "capture/CaptureSizing.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

struct SizeCase {
    uint32_t outputWidth;
    uint32_t outputHeight;
    uint32_t mipLevel;
    uint32_t width;
    uint32_t height;
};

TEST(CaptureSizing, MipChainIsHalvedUntilAtMost480Wide) {
    // Each level halves both sides rounding down, but a nonzero side stays at least 1: 481x1
    // becomes 240x1, not 240x0. 1366 takes two levels (683, then 341), and an empty output stays
    // 0x0.
    const SizeCase cases[] = {
        {1920, 1080, 2, 480, 270}, {2560, 1440, 3, 320, 180}, {3840, 2160, 3, 480, 270},
        {1280, 720, 2, 320, 180},  {1366, 768, 2, 341, 192},  {1080, 1920, 2, 270, 480},
        {5120, 1440, 4, 320, 90},  {7680, 4320, 4, 480, 270}, {481, 1, 1, 240, 1},
        {961, 3, 1, 480, 1},       {480, 270, 0, 480, 270},   {320, 200, 0, 320, 200},
        {1, 1, 0, 1, 1},           {0, 0, 0, 0, 0},
    };
    for (const SizeCase& c : cases) {
        const SampleSize size = MipSampleSize(c.outputWidth, c.outputHeight);
        EXPECT_EQ(size.mipLevel, c.mipLevel) << c.outputWidth << "x" << c.outputHeight;
        EXPECT_EQ(size.width, c.width) << c.outputWidth << "x" << c.outputHeight;
        EXPECT_EQ(size.height, c.height) << c.outputWidth << "x" << c.outputHeight;
    }
}

// Smaller outputs are never enlarged, and both sides are at least 1: 4000x2 scales by 0.12, so its
// height of 0.24 truncates to 0 and is raised to 1. Unlike the mip path, 0x0 gives 1x1.
TEST(CaptureSizing, GdiScalesTo480WideInSinglePrecision) {
    // 480 / 533 rounds down in f32, so 533 * scale lands just below 480 and truncates to 479;
    // 1366 x 768 and 3440 x 1440 truncate their heights the same way.
    const SizeCase cases[] = {
        {1920, 1080, 0, 480, 270}, {1366, 768, 0, 480, 269},  {533, 300, 0, 479, 270},
        {3440, 1440, 0, 480, 200}, {1080, 1920, 0, 480, 853}, {2560, 1080, 0, 480, 202},
        {1360, 768, 0, 480, 271},  {5120, 1440, 0, 480, 135}, {480, 270, 0, 480, 270},
        {320, 200, 0, 320, 200},   {1, 1, 0, 1, 1},           {0, 0, 0, 1, 1},
        {0, 10, 0, 1, 10},         {4000, 2, 0, 480, 1},
    };
    for (const SizeCase& c : cases) {
        const SampleSize size = GdiSampleSize(c.outputWidth, c.outputHeight);
        EXPECT_EQ(size.mipLevel, 0u);
        EXPECT_EQ(size.width, c.width) << c.outputWidth << "x" << c.outputHeight;
        EXPECT_EQ(size.height, c.height) << c.outputWidth << "x" << c.outputHeight;
    }
}

} // namespace
} // namespace Quve

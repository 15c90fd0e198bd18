#include "ui/popover/GlassModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/popover/GlassShaderSource.h"

namespace {

using Quve::Float2;
using Quve::Float4;
using Quve::GlassBackdrop;
using Quve::GlassConstants;

std::vector<std::uint8_t> Capture(std::size_t pixels, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::vector<std::uint8_t> bgra;
    for (std::size_t i = 0; i < pixels; ++i) {
        bgra.insert(bgra.end(), {b, g, r, 0});
    }
    return bgra;
}

TEST(GlassTintTest, BlackBackdropKeepsTheLightestTintAndBrightOnesDarkenTheGlass) {
    struct Case {
        float luminance;
        float tint;
    };
    const Case cases[] = {{0.0f, 0.52f}, {-1.0f, 0.52f}, {0.3f, 0.61f}, {0.5f, 0.67f},
                          {0.9f, 0.79f}, {1.0f, 0.8f},   {0.94f, 0.8f}, {5.0f, 0.8f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Quve::GlassTint(c.luminance), c.tint, 1e-6f) << "luminance " << c.luminance;
    }
}

TEST(BackdropLuminanceTest, BlackAndWhiteCapturesGiveTheEnds) {
    EXPECT_FLOAT_EQ(Quve::BackdropLuminance(Capture(320 * 372, 0, 0, 0)), 0.0f);
    EXPECT_FLOAT_EQ(Quve::BackdropLuminance(Capture(320 * 372, 255, 255, 255)), 1.0f);
    EXPECT_FLOAT_EQ(Quve::GlassTint(Quve::BackdropLuminance(Capture(480 * 558, 0, 0, 0))), 0.52f);
    EXPECT_FLOAT_EQ(Quve::GlassTint(Quve::BackdropLuminance(Capture(480 * 558, 200, 200, 200))),
                    0.52f + 0.3f * 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(Quve::GlassTint(Quve::BackdropLuminance(Capture(480 * 558, 250, 250, 250))), 0.8f);
    EXPECT_FLOAT_EQ(Quve::BackdropLuminance({}), Quve::InitialBackdropLuminance);
}

TEST(BackdropLuminanceTest, WeighsTheChannelsAsLumaAndReadsEverySixteenthPixel) {
    // Pure blue, green and red bytes, in the capture's B, G, R, A order.
    EXPECT_NEAR(Quve::BackdropLuminance(Capture(64, 255, 0, 0)), 0.0722f, 1e-6f);
    EXPECT_NEAR(Quve::BackdropLuminance(Capture(64, 0, 255, 0)), 0.7152f, 1e-6f);
    EXPECT_NEAR(Quve::BackdropLuminance(Capture(64, 0, 0, 255)), 0.2126f, 1e-6f);

    // 40 pixels: 0, 16 and 32 are read, so the mean is over three. Only pixel 16 is white;
    // every pixel that is not read is white too, and must not count.
    std::vector<std::uint8_t> bgra = Capture(40, 255, 255, 255);
    for (const std::size_t read : {0u, 32u}) {
        for (int channel = 0; channel < 3; ++channel) {
            bgra[read * 4 + static_cast<std::size_t>(channel)] = 0;
        }
    }
    EXPECT_NEAR(Quve::BackdropLuminance(bgra), 1.0f / 3.0f, 1e-6f);
    // Alpha bytes do not count, and a partial trailing pixel is no pixel.
    bgra[3] = 255;
    bgra.push_back(255);
    EXPECT_NEAR(Quve::BackdropLuminance(bgra), 1.0f / 3.0f, 1e-6f);
}

TEST(BackdropLuminanceTest, MakeOpaqueSetsOnlyAlpha) {
    std::vector<std::uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8};
    Quve::MakeOpaque(bgra);
    EXPECT_EQ(bgra, (std::vector<std::uint8_t>{1, 2, 3, 255, 5, 6, 7, 255}));
}

TEST(GlassConstantsTest, FollowTheRadiusAndTheBackdrop) {
    const GlassConstants c = Quve::MakeGlassConstants(480.0f, 558.0f, 33.0f, 0.25f, 0.9775f, 1.0f);
    EXPECT_EQ(c.u_Size.x, 480.0f);
    EXPECT_EQ(c.u_Size.y, 558.0f);
    EXPECT_EQ(c.u_Radius, 33.0f);
    EXPECT_FLOAT_EQ(c.u_Bezel, 1.2f * 33.0f);
    EXPECT_FLOAT_EQ(c.u_Refraction, 1.4f * 33.0f);
    EXPECT_EQ(c.u_Dispersion, 0.18f);
    EXPECT_EQ(c.u_Tint, 0.8f);
    EXPECT_EQ(c.u_Opacity, 0.25f);
    EXPECT_EQ(c.u_Scale, 0.9775f);
    EXPECT_EQ(c.u_Blur, 3.2f);
    EXPECT_EQ(c.u_Pad.x, 0.0f);
    EXPECT_EQ(c.u_Pad.y, 0.0f);
}

TEST(GlassShaderSourceTest, EmbeddedShaderIsTheFileInTheTree) {
    std::ifstream file(QUVE_GLASS_HLSL_PATH, std::ios::binary);
    ASSERT_TRUE(file) << "cannot open " << QUVE_GLASS_HLSL_PATH;
    const std::string onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string_view embedded = Quve::GlassHlsl();
    ASSERT_FALSE(onDisk.empty());
    EXPECT_EQ(embedded, onDisk);
    EXPECT_EQ(embedded.data()[embedded.size()], '\0');
    EXPECT_NE(embedded.find("float4 PSMain("), std::string_view::npos);
    EXPECT_NE(embedded.find("VSOutput VSMain("), std::string_view::npos);
}

// A 4 x 2 backdrop whose texels are their own index, so every lookup's weights show.
GlassBackdrop IndexBackdrop() {
    std::vector<Float4> texels;
    for (int i = 0; i < 8; ++i) {
        const float v = static_cast<float>(i);
        texels.push_back({v, v, v, 1.0f});
    }
    return GlassBackdrop::WithBoxMipChain(4, 2, texels);
}

TEST(GlassBackdropTest, BoxMipChainRunsDownToOneTexel) {
    const GlassBackdrop backdrop = IndexBackdrop();
    ASSERT_EQ(backdrop.Levels().size(), 3u);
    EXPECT_EQ(backdrop.Levels()[1].width, 2);
    EXPECT_EQ(backdrop.Levels()[1].height, 1);
    // Row 0 is 0 1 2 3, row 1 is 4 5 6 7.
    EXPECT_EQ(backdrop.Levels()[1].texels[0].x, (0 + 1 + 4 + 5) / 4.0f);
    EXPECT_EQ(backdrop.Levels()[1].texels[1].x, (2 + 3 + 6 + 7) / 4.0f);
    EXPECT_EQ(backdrop.Levels()[2].width, 1);
    EXPECT_EQ(backdrop.Levels()[2].texels[0].x, 3.5f);

    // A 5 x 3 chain: 2 x 1, then 1 x 1; the odd last column and row of level 0 are dropped.
    const GlassBackdrop odd = GlassBackdrop::WithBoxMipChain(5, 3, std::vector<Float4>(15, {1, 1, 1, 1}));
    ASSERT_EQ(odd.Levels().size(), 3u);
    EXPECT_EQ(odd.Levels()[1].width, 2);
    EXPECT_EQ(odd.Levels()[1].height, 1);
}

TEST(GlassBackdropTest, SamplesTrilinearlyWithClampedEdgesAndLevels) {
    const GlassBackdrop backdrop = IndexBackdrop();
    struct Case {
        Float2 uv;
        float level;
        float expected;
    };
    const Case cases[] = {
        {{0.125f, 0.25f}, 0.0f, 0.0f}, // centre of texel 0
        {{0.625f, 0.75f}, 0.0f, 6.0f}, // centre of texel 6
        {{0.25f, 0.25f}, 0.0f, 0.5f},  // halfway between 0 and 1
        {{0.25f, 0.5f}, 0.0f, 2.5f},   // between 0, 1, 4 and 5
        {{0.0f, 0.0f}, 0.0f, 0.0f},    // the edge texel repeats outward
        {{-3.0f, 7.0f}, 0.0f, 4.0f},   // uv clamped to the bottom-left corner
        {{1.0f, 1.0f}, 0.0f, 7.0f},
        {{0.25f, 0.5f}, 1.0f, 2.5f}, // centre of level 1's texel 0
        {{0.5f, 0.5f}, 1.0f, 3.5f},  // between level 1's two texels
        {{0.25f, 0.5f}, 0.5f, 2.5f}, // both levels agree there
        {{0.125f, 0.25f}, 0.25f, 0.75f * 0.0f + 0.25f * 2.5f},
        {{0.125f, 0.25f}, 2.0f, 3.5f},
        {{0.125f, 0.25f}, 9.0f, 3.5f}, // beyond the chain: the last level
        {{0.125f, 0.25f}, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(backdrop.SampleLevel(c.uv, c.level).x, c.expected)
            << "uv (" << c.uv.x << ", " << c.uv.y << ") level " << c.level;
    }
}

// A flat grey backdrop, so each pixel's colour shows only the glass's own steps.
GlassBackdrop Flat(int width, int height, float grey) {
    return GlassBackdrop::WithBoxMipChain(
        width, height,
        std::vector<Float4>(static_cast<std::size_t>(width * height), {grey, grey, grey, 1.0f}));
}

TEST(GlassPixelTest, OutsideThePanelIsTransparentAndOpacityScalesEverything) {
    const GlassBackdrop backdrop = Flat(320, 372, 0.5f);
    const GlassConstants full = Quve::MakeGlassConstants(320, 372, 22, 1.0f, 1.0f, 0.3f);
    GlassConstants half = full;
    half.u_Opacity = 0.5f;
    GlassConstants none = full;
    none.u_Opacity = 0.0f;
    // The corner pixel lies beyond the rounded corner; the rim runs along the second pixel.
    const Float4 corner = Quve::ShadeGlassPixel(full, backdrop, {0.5f, 0.5f});
    EXPECT_EQ(corner.w, 0.0f);
    EXPECT_EQ(corner.x, 0.0f);
    const Float4 edge = Quve::ShadeGlassPixel(full, backdrop, {160.5f, 0.5f});
    EXPECT_EQ(edge.w, 0.0f);
    const Float4 rim = Quve::ShadeGlassPixel(full, backdrop, {160.5f, 1.5f});
    EXPECT_EQ(rim.w, 1.0f);

    for (const Float2 q : {Float2{160.5f, 186.5f}, Float2{160.5f, 3.5f}, Float2{20.5f, 20.5f}}) {
        const Float4 a = Quve::ShadeGlassPixel(full, backdrop, q);
        const Float4 b = Quve::ShadeGlassPixel(half, backdrop, q);
        const Float4 c = Quve::ShadeGlassPixel(none, backdrop, q);
        EXPECT_EQ(a.w, 1.0f);
        EXPECT_FLOAT_EQ(b.x, 0.5f * a.x);
        EXPECT_FLOAT_EQ(b.w, 0.5f);
        EXPECT_EQ(c.x, 0.0f);
        EXPECT_EQ(c.w, 0.0f);
    }
}

TEST(GlassPixelTest, TheMiddleIsTintedBlurredBackdropAndTheRimRefractsSharper) {
    const GlassBackdrop backdrop = Flat(320, 372, 0.5f);
    const GlassConstants c = Quve::MakeGlassConstants(320, 372, 22, 1.0f, 1.0f, 0.0f);
    Quve::GlassPixelTrace middle;
    const Float4 colour = Quve::ShadeGlassPixel(c, backdrop, {160.5f, 300.5f}, middle);
    EXPECT_EQ(middle.lens, 0.0f);
    EXPECT_EQ(middle.level, 3.2f);
    EXPECT_EQ(middle.offset.x, 0.0f);
    EXPECT_LT(middle.light.x, 1e-6f) << "no sheen low in the panel, rim and glow have faded";
    // 0.5 pulled 52 % of the way to graphite.
    EXPECT_NEAR(colour.x, 0.5f + (0.075f - 0.5f) * 0.52f, 1e-6f);
    EXPECT_NEAR(colour.z, 0.5f + (0.085f - 0.5f) * 0.52f, 1e-6f);

    // At the top rim the normal points up, the lens is at full strength, the backdrop is read
    // from below (inward) at the sharper level, and the light from the top left brightens it.
    Quve::GlassPixelTrace top;
    Quve::ShadeGlassPixel(c, backdrop, {160.5f, 1.5f}, top);
    EXPECT_NEAR(top.n.x, 0.0f, 1e-4f);
    EXPECT_NEAR(top.n.y, -1.0f, 1e-4f);
    EXPECT_GT(top.lens, 0.9f);
    EXPECT_GT(top.offset.y, 0.9f * 1.4f * 22.0f);
    EXPECT_LT(top.level, 0.5f * 3.2f);
    Quve::GlassPixelTrace bottom;
    Quve::ShadeGlassPixel(c, backdrop, {160.5f, 370.5f}, bottom);
    EXPECT_NEAR(bottom.n.y, 1.0f, 1e-4f);
    EXPECT_GT(top.light.x, bottom.light.x + 0.1f);
}

TEST(GlassPixelTest, EntranceScaleShrinksThePanelTowardItsBottomCentre) {
    const GlassBackdrop backdrop = Flat(320, 372, 0.5f);
    const GlassConstants shrunk = Quve::MakeGlassConstants(320, 372, 22, 1.0f, 0.9f, 0.3f);
    // The bottom rim stays where it was; the top moves down by 10 % of the height (37 rows),
    // and so do the sides, by 16 columns each.
    for (const Float2 q : {Float2{160.5f, 370.5f}, Float2{160.5f, 40.5f}, Float2{18.5f, 300.5f}}) {
        EXPECT_EQ(Quve::ShadeGlassPixel(shrunk, backdrop, q).w, 1.0f) << q.x << ", " << q.y;
    }
    for (const Float2 q : {Float2{160.5f, 36.5f}, Float2{15.5f, 300.5f}, Float2{304.5f, 300.5f}}) {
        EXPECT_EQ(Quve::ShadeGlassPixel(shrunk, backdrop, q).w, 0.0f) << q.x << ", " << q.y;
    }
    const Float2 p = Quve::PanelPosition(shrunk, {160.0f, 372.0f});
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 186.0f);
}

} // namespace

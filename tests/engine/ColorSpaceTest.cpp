/*
 * Holds the engine's single-precision colour functions against the double-precision reference and
 * against each other. The forward path is checked on all greys and on random packed colours, the
 * way back both as a round trip and directly on colours outside the gamut. Chroma scaling is
 * compared with a polar calculation made in the test, and the sRGB curve is followed through
 * decode and encode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "engine/ColorSpace.h"
#include "tests/engine/ColorReference.h"

namespace {

using Quve::Float3;

// Floats just below 1 lie about 6e-8 apart, so this leaves some thirty steps for rounding that
// builds up through the matrices and roots.
constexpr double LabTolerance = 2e-6;

// The packed colour plays no part in the comparison; it is printed in hex so that a failure inside
// a loop names its input.
void ExpectNearLab(const Float3& actual, const QuveTest::Lab& expected, double tolerance, uint32_t rgb) {
    EXPECT_NEAR(actual.x, expected.L, tolerance) << std::hex << rgb;
    EXPECT_NEAR(actual.y, expected.a, tolerance) << std::hex << rgb;
    EXPECT_NEAR(actual.z, expected.b, tolerance) << std::hex << rgb;
}

TEST(SrgbToOklab, EveryGreyLevelMatchesTheDoubleReference) {
    for (uint32_t level = 0; level < 256; ++level) {
        const uint32_t rgb = level << 16 | level << 8 | level;
        ExpectNearLab(Quve::SrgbToOklab(rgb), QuveTest::SrgbToOklab(rgb), LabTolerance, rgb);
    }
}

TEST(SrgbToOklab, RandomColoursMatchTheDoubleReference) {
    // The seed is fixed and the standard defines the generator's output, so each run tests the
    // same colours.
    std::mt19937 random(20240611u);
    for (int i = 0; i < 4000; ++i) {
        const uint32_t rgb = random() & 0xFFFFFFu;
        ExpectNearLab(Quve::SrgbToOklab(rgb), QuveTest::SrgbToOklab(rgb), LabTolerance, rgb);
    }
}

TEST(SrgbToOklab, BlackWhiteAndTheChannelOrder) {
    const Float3 black = Quve::SrgbToOklab(0x000000);
    // Exact equality holds because zero passes through the linear branch, the matrices and the
    // cube root without rounding.
    EXPECT_EQ(black.x, 0.0f);
    EXPECT_EQ(black.y, 0.0f);
    EXPECT_EQ(black.z, 0.0f);

    const Float3 white = Quve::SrgbToOklab(0xFFFFFF);
    // Each row of the reference's first matrix sums to about 1, so white gives three equal
    // responses of 1, and the a and b rows then cancel to almost 0.
    EXPECT_NEAR(white.x, 1.0f, 1e-4);
    EXPECT_NEAR(white.y, 0.0f, 1e-4);
    EXPECT_NEAR(white.z, 0.0f, 1e-4);

    // Red sits at positive a, blue at negative b: a swapped channel would flip these.
    const Float3 red = Quve::SrgbToOklab(0xFF0000);
    const Float3 blue = Quve::SrgbToOklab(0x0000FF);
    EXPECT_GT(red.y, 0.2f);
    EXPECT_LT(blue.z, -0.3f);
}

TEST(OklabToLinearSrgb, InvertsTheForwardTransformOverRandomColours) {
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 4000; ++i) {
        // Braces evaluate from left to right, so x, y and z take successive draws.
        const Float3 linear{unit(random), unit(random), unit(random)};
        const Float3 back = Quve::OklabToLinearSrgb(Quve::LinearSrgbToOklab(linear));
        EXPECT_NEAR(back.x, linear.x, 2e-5);
        EXPECT_NEAR(back.y, linear.y, 2e-5);
        EXPECT_NEAR(back.z, linear.z, 2e-5);
    }
}

TEST(OklabToLinearSrgb, MatchesTheDoubleReferenceOutsideTheGamutWithoutClamping) {
    std::mt19937 random(99u);
    std::uniform_real_distribution<float> lightness(0.0f, 1.0f);
    std::uniform_real_distribution<float> opponent(-0.4f, 0.4f);
    for (int i = 0; i < 2000; ++i) {
        const Float3 lab{lightness(random), opponent(random), opponent(random)};
        const Float3 rgb = Quve::OklabToLinearSrgb(lab);
        const QuveTest::Rgb expected = QuveTest::OklabToLinear({lab.x, lab.y, lab.z});
        EXPECT_NEAR(rgb.x, expected.r, 1e-5);
        EXPECT_NEAR(rgb.y, expected.g, 1e-5);
        EXPECT_NEAR(rgb.z, expected.b, 1e-5);
    }
    // A vivid, dark colour leaves the unit cube and must come back unclamped.
    const Float3 outside = Quve::OklabToLinearSrgb({0.4f, 0.3f, 0.0f});
    // By the reference this colour gives about 0.42, -0.06 and 0.05, so green is the channel below
    // zero.
    EXPECT_LT(std::fmin(outside.x, std::fmin(outside.y, outside.z)), 0.0f);
}

TEST(ScaleChroma, KeepsLightnessAndScalesOrRotatesTheOpponentAxes) {
    struct Case {
        Float3 lab;
        float k;
        float hueShift;
    };
    // The cases cover identity, full removal of chroma, scaling alone, rotation alone and both
    // together. In the last one a and b are zero, so three times the chroma must still be zero,
    // whatever the hue shift.
    const Case cases[] = {
        {{0.6f, 0.1f, -0.05f}, 1.0f, 0.0f},  {{0.6f, 0.1f, -0.05f}, 0.0f, 0.0f},
        {{0.3f, -0.2f, 0.12f}, 1.7f, 0.0f},  {{0.8f, 0.02f, 0.2f}, 1.0f, 1.2f},
        {{0.5f, -0.1f, -0.1f}, 0.5f, -2.5f}, {{0.7f, 0.0f, 0.0f}, 3.0f, 0.7f},
    };
    for (const Case& c : cases) {
        const Float3 out = Quve::ScaleChroma(c.lab, c.k, c.hueShift);
        const double chroma = std::hypot(static_cast<double>(c.lab.y), static_cast<double>(c.lab.z));
        const double hue =
            std::atan2(static_cast<double>(c.lab.z), static_cast<double>(c.lab.y)) + c.hueShift;
        // Lightness has to pass through untouched, hence no tolerance.
        EXPECT_EQ(out.x, c.lab.x);
        EXPECT_NEAR(out.y, c.k * chroma * std::cos(hue), 1e-6);
        EXPECT_NEAR(out.z, c.k * chroma * std::sin(hue), 1e-6);
    }
}

TEST(SrgbTransfer, DecodeAndEncodeAgreeWithTheDoubleCurve) {
    for (int level = 0; level < 256; ++level) {
        const float encoded = static_cast<float>(level) / 255.0f;
        const float linear = Quve::SrgbToLinear(encoded);
        EXPECT_NEAR(linear, QuveTest::SrgbDecode(encoded), 1e-6) << level;
        // The encoder is fed the engine's own decoded value, so this checks that the pair returns
        // to the starting level.
        EXPECT_NEAR(Quve::LinearToSrgb(linear), encoded, 2e-6) << level;
    }
}

} // namespace

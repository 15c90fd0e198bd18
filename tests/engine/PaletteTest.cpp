/*
 * Checks the colour palettes in two ways: the stored rows against a written-out list, and the
 * colour lookup against exact stops, hand-worked midpoints and a slower double-precision copy of
 * the same formula. Lookups take a row and a position on a loop of length 1 and return an OKLab
 * colour. Ordinary rows blend between neighbouring stops, and the spectrum row computes its hue
 * from the angle instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "engine/ColorSpace.h"
#include "engine/Palette.h"
#include "tests/engine/ColorReference.h"

namespace {

using Quve::Float3;
using Quve::PaletteColorAt;
using Quve::Palettes;

void ExpectSameColour(const Float3& actual, const Float3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// For results that must come out with no blending error at all, such as a position exactly on a
// stop.
void ExpectIdentical(const Float3& actual, const Float3& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// The slow form of the palette loop: double precision, smoothstep between neighbouring stops.
QuveTest::Lab ReferencePaletteColour(int index, double t) {
    const Quve::Palette& palette = Palettes[index];
    const double f = t - std::floor(t);
    // Must return before the blend: this row has no stops, and a count of 0 would make the modulo
    // below divide by zero.
    if (palette.isSpectrum != 0) {
        return {0.72, 0.26 * std::cos(2.0 * std::numbers::pi * f),
                0.26 * std::sin(2.0 * std::numbers::pi * f)};
    }
    const int n = static_cast<int>(palette.count);
    const double x = n * f;
    // A tiny negative t can make f round up to 1, which would give i = n. Capping it makes u = 1
    // instead, which blends fully into colour 0.
    const int i = std::min(n - 1, static_cast<int>(x));
    const double u = x - i;
    // The smoothstep weight is flat at both ends, so colours ease through each stop. u = 0.25
    // gives 0.15625 and u = 0.5 gives 0.5.
    const double w = u * u * (3.0 - 2.0 * u);
    const QuveTest::Lab c0 = QuveTest::SrgbToOklab(palette.colors[i % n]);
    // The modulo joins the last stop to the first and closes the loop. With three colours, f = 0.9
    // lies 0.7 of the way from colour 2 to colour 0.
    const QuveTest::Lab c1 = QuveTest::SrgbToOklab(palette.colors[(i + 1) % n]);
    return {c0.L + (c1.L - c0.L) * w, c0.a + (c1.a - c0.a) * w, c0.b + (c1.b - c0.b) * w};
}

TEST(PaletteTable, RowsAreInStoredOrderWithOneSpectrumRow) {
    const wchar_t* const names[Quve::PaletteCount] = {
        L"Amber",     L"Velvet",   L"Frost",  L"Solar",  L"RGB",   L"Aurora", L"Sunset",
        L"Ocean",     L"Forest",   L"Sakura", L"Neon",   L"Ember", L"Lagoon", L"Candy",
        L"Cyberpunk", L"Lavender", L"Mint",   L"Candle", L"Studio"};
    ASSERT_EQ(std::size(Palettes), 19u);
    for (int row = 0; row < Quve::PaletteCount; ++row) {
        const Quve::Palette& palette = Palettes[row];
        EXPECT_EQ(std::wstring(palette.name), std::wstring(names[row])) << row;
        EXPECT_EQ(palette.isSpectrum != 0, row == Quve::SpectrumPaletteIndex) << row;
        if (palette.isSpectrum != 0) {
            EXPECT_EQ(palette.count, 0u);
        } else {
            EXPECT_TRUE(palette.count == 2 || palette.count == 3) << row;
        }
        for (uint32_t slot = palette.count; slot < 3; ++slot) {
            EXPECT_EQ(palette.colors[slot], 0u) << row;
        }
    }
    EXPECT_EQ(Palettes[0].colors[0], 0xF2A541u);
    EXPECT_EQ(Palettes[14].colors[2], 0x00F0FFu);
    EXPECT_EQ(Palettes[18].colors[1], 0xE6ECFFu);
}

TEST(PaletteColorAt, StopsAreExactAndTheMidpointIsHalfway) {
    const Float3 first = Quve::SrgbToOklab(0xF2A541);
    const Float3 second = Quve::SrgbToOklab(0xA3402B);
    ExpectIdentical(PaletteColorAt(0, 0.0f), first);
    ExpectIdentical(PaletteColorAt(0, 0.5f), second);
    // With two colours, 0.25 is half-way along the first segment, where the weight is exactly one
    // half.
    ExpectSameColour(PaletteColorAt(0, 0.25f),
                     {(first.x + second.x) / 2, (first.y + second.y) / 2, (first.z + second.z) / 2}, 1e-6f);

    // Three colours: f = 1/3 and 2/3 land on colours 1 and 2; just below 1 eases back to colour 0.
    const Quve::Palette& aurora = Palettes[5];
    ExpectSameColour(PaletteColorAt(5, 1.0f / 3.0f), Quve::SrgbToOklab(aurora.colors[1]), 1e-5f);
    ExpectSameColour(PaletteColorAt(5, 2.0f / 3.0f), Quve::SrgbToOklab(aurora.colors[2]), 1e-5f);
    ExpectSameColour(PaletteColorAt(5, 0.99999f), Quve::SrgbToOklab(aurora.colors[0]), 1e-5f);
}

TEST(PaletteColorAt, WrapsWithPeriodOne) {
    for (int row = 0; row < Quve::PaletteCount; ++row) {
        SCOPED_TRACE(row);
        ExpectSameColour(PaletteColorAt(row, 1.0f), PaletteColorAt(row, 0.0f), 1e-6f);
        ExpectSameColour(PaletteColorAt(row, -0.25f), PaletteColorAt(row, 0.75f), 1e-6f);
        // A looser tolerance, because 2.4 as a float keeps fewer digits after the point than 0.4
        // does.
        ExpectSameColour(PaletteColorAt(row, 2.4f), PaletteColorAt(row, 0.4f), 1e-5f);
    }
}

TEST(PaletteColorAt, EveryRowMatchesTheDoubleReferenceAlongThePerimeter) {
    for (int row = 0; row < Quve::PaletteCount; ++row) {
        for (int step = 0; step < 520; ++step) {
            const float t = static_cast<float>(step) / 520.0f;
            const Float3 actual = PaletteColorAt(row, t);
            // The reference gets the same rounded float, so the difference measures the lookup and
            // not the conversion of t.
            const QuveTest::Lab expected = ReferencePaletteColour(row, t);
            EXPECT_NEAR(actual.x, expected.L, 4e-6) << row << " " << t;
            EXPECT_NEAR(actual.y, expected.a, 4e-6) << row << " " << t;
            EXPECT_NEAR(actual.z, expected.b, 4e-6) << row << " " << t;
        }
    }
}

TEST(PaletteColorAt, SpectrumRowHasFixedLightnessAndChroma) {
    ExpectSameColour(PaletteColorAt(4, 0.0f), {0.72f, 0.26f, 0.0f}, 1e-6f);
    ExpectSameColour(PaletteColorAt(4, 0.25f), {0.72f, 0.0f, 0.26f}, 1e-6f);
    for (int step = 0; step < 100; ++step) {
        // Positions run from -0.3 to about 1.06, so both wrapping directions are included.
        // Lightness is compared exactly because it doesn't depend on the angle.
        const Float3 c = PaletteColorAt(4, static_cast<float>(step) * 0.0137f - 0.3f);
        EXPECT_EQ(c.x, 0.72f);
        EXPECT_NEAR(std::hypot(c.y, c.z), 0.26f, 1e-6f);
    }
}

// A row past the end gives the last palette and a negative one the first, so a bad stored index
// still yields a colour.
TEST(PaletteColorAt, OutOfRangeIndicesClampToTheTable) {
    for (const float t : {0.0f, 0.3f, 0.77f}) {
        ExpectIdentical(PaletteColorAt(25, t), PaletteColorAt(18, t));
        ExpectIdentical(PaletteColorAt(-1, t), PaletteColorAt(0, t));
    }
}

} // namespace

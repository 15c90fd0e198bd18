/*
 * Checks the settings sliders in both directions. Apply turns a position along the bar into a
 * stored value, Fraction turns a stored value back into the position to draw, and ValueText words
 * the reading from what is stored. Positions are pinned when they are applied, but stored values
 * beyond the bar are drawn and read as they are. The first two tests run through tables with fresh
 * settings for each row, while the last probes where the responsiveness names change.
 */
#include "ui/settings/SliderMappings.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

// Each slider at both ends and at a middle value: what it stores and what it reads.
struct SliderCase {
    const char* name;
    const SliderMapping* slider;
    // Position along the bar, 0 at the left and 1 at the right. Presses outside that range are
    // allowed.
    float fraction;
    float stored;
    const wchar_t* reading;
};

// The middle of the glow size bar gives 10 + 0.5 * 230 = 125. Responsiveness runs backwards, from
// 0.8 on the left to 0.05 on the right.
const SliderCase SliderCases[] = {
    {"brightness left end keeps a glimmer", &Sliders::Brightness, 0.0f, 0.05f, L"5%"},
    {"brightness right end", &Sliders::Brightness, 1.0f, 1.0f, L"100%"},
    {"glow size left end", &Sliders::GlowSize, 0.0f, 10.0f, L"10 px"},
    {"glow size right end", &Sliders::GlowSize, 1.0f, 240.0f, L"240 px"},
    {"glow size middle", &Sliders::GlowSize, 0.5f, 125.0f, L"125 px"},
    {"colour boost left end", &Sliders::ColorBoost, 0.0f, 0.0f, L"0%"},
    {"colour boost right end", &Sliders::ColorBoost, 1.0f, 1.0f, L"100%"},
    {"saturation left end", &Sliders::Saturation, 0.0f, 0.4f, L"40%"},
    {"saturation right end", &Sliders::Saturation, 1.0f, 1.8f, L"180%"},
    {"decay left end", &Sliders::Decay, 0.0f, 0.05f, L"50 ms"},
    {"decay right end", &Sliders::Decay, 1.0f, 0.9f, L"900 ms"},
    {"responsiveness left end is slow", &Sliders::Responsiveness, 0.0f, 0.8f, L"Smooth"},
    {"responsiveness right end is fast", &Sliders::Responsiveness, 1.0f, 0.05f, L"Fast"},
    {"a press beyond the right end pins", &Sliders::GlowSize, 1.7f, 240.0f, L"240 px"},
    {"a press beyond the left end pins", &Sliders::Decay, -0.4f, 0.05f, L"50 ms"},
};

TEST(SliderMappings, EndsAndMiddleStoreAndRead) {
    for (const SliderCase& c : SliderCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        c.slider->Apply(settings, c.fraction);
        EXPECT_NEAR(c.slider->field->GetFloat(settings), c.stored, 1e-6f);
        EXPECT_EQ(c.slider->ValueText(settings), c.reading);
    }
}

// The bar drawn for a stored value, and its reading.
struct PositionCase {
    const char* name;
    const SliderMapping* slider;
    float stored;
    float fraction;
    const wchar_t* reading;
};

// Responsiveness 0.18 is drawn at (0.8 - 0.18) / 0.75 = 0.8267, and saturation 2.0 at (2.0 - 0.4)
// / 1.4 = 1.1429, past the end. Brightness 0.05 is drawn at 0.05, not 0: its bar starts at zero
// though the left end stores 0.05.
const PositionCase PositionCases[] = {
    {"default responsiveness", &Sliders::Responsiveness, 0.18f, 0.8267f, L"Fast"},
    {"balanced responsiveness", &Sliders::Responsiveness, 0.40f, 0.5333f, L"Balanced"},
    {"smooth responsiveness", &Sliders::Responsiveness, 0.65f, 0.2f, L"Smooth"},
    {"brightness stored at its minimum", &Sliders::Brightness, 0.05f, 0.05f, L"5%"},
    {"default decay", &Sliders::Decay, 0.22f, 0.2f, L"220 ms"},
    {"saturation the reader accepts beyond the bar", &Sliders::Saturation, 2.0f, 1.1429f, L"200%"},
    {"saturation below the bar", &Sliders::Saturation, 0.2f, -0.1429f, L"20%"},
};

TEST(SliderMappings, StoredValuesDrawWhereTheyBelongAndReadTheirTrueValue) {
    for (const PositionCase& c : PositionCases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        // Written straight to the field, since Apply would pin the values that lie beyond the bar.
        c.slider->field->SetFloat(settings, c.stored);
        // The expected fractions are rounded to four decimals, hence the wider tolerance.
        EXPECT_NEAR(c.slider->Fraction(settings), c.fraction, 1e-4f);
        EXPECT_EQ(c.slider->ValueText(settings), c.reading);
    }
}

TEST(SliderMappings, ResponsivenessNamesChangeAtTheirBoundaries) {
    Settings settings;
    // Just above and at the boundaries, in drawn position.
    const struct {
        float fraction;
        const wchar_t* reading;
    } cases[] = {{0.67f, L"Fast"}, {0.65f, L"Balanced"}, {0.34f, L"Balanced"}, {0.32f, L"Smooth"}};
    // Position 0.67 stores 0.8 - 0.67 * 0.75 = 0.2975 and 0.65 stores 0.3125, so Fast gives way to
    // Balanced between them. Balanced gives way to Smooth between 0.545 and 0.56.
    for (const auto& c : cases) {
        Sliders::Responsiveness.Apply(settings, c.fraction);
        EXPECT_EQ(Sliders::Responsiveness.ValueText(settings), c.reading) << c.fraction;
    }
}

} // namespace
} // namespace Quve

#include "ui/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(RecordingCanvas, NestedClipsIntersectAndUnwind) {
    RecordingCanvas canvas;
    canvas.PushClip({0, 0, 100, 50});
    canvas.PushClip({20, 10, 200, 40});
    canvas.FillCircle({30, 20}, 5, White(1));
    canvas.PopClip();
    canvas.FillCircle({30, 20}, 5, White(1));
    canvas.PopClip();
    canvas.FillCircle({30, 20}, 5, White(1));

    const auto circles = canvas.OfKind(DrawKind::FillCircle);
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_TRUE(circles[0]->clipped);
    EXPECT_EQ(circles[0]->clip, (RectF{20, 10, 100, 40}));
    EXPECT_EQ(circles[1]->clip, (RectF{0, 0, 100, 50}));
    EXPECT_FALSE(circles[2]->clipped);
    EXPECT_TRUE(canvas.Balanced());
}

TEST(RecordingCanvas, OpacitiesMultiplyWithTheColourAndTheGradient) {
    RecordingCanvas canvas;
    canvas.PushOpacity(0.5f);
    canvas.PushOpacity(0.5f);
    canvas.FillRoundedRect({0, 0, 10, 10}, 2, White(0.8f));
    const GradientStop stops[] = {{0.0f, ColorFromRgb(0xFF0000)}, {1.0f, ColorFromRgb(0x0000FF)}};
    canvas.FillCircleGradient({5, 5}, 5, {stops, 2, {0, 0}, {10, 10}, 0.35f, 7});
    canvas.PopOpacity();
    EXPECT_FALSE(canvas.Balanced());
    canvas.PopOpacity();

    const DrawCommand& rect = canvas.Commands()[0];
    EXPECT_FLOAT_EQ(rect.EffectiveAlpha(), 0.8f * 0.25f);
    const DrawCommand& chip = canvas.Commands()[1];
    ASSERT_EQ(chip.stops.size(), 2u);
    EXPECT_FLOAT_EQ(chip.stops[1].color.b, 1.0f);
    EXPECT_FLOAT_EQ(chip.opacity, 0.25f * 0.35f);
    EXPECT_EQ(chip.gradient.cacheKey, 7u);
    EXPECT_EQ(chip.rect, (RectF{0, 0, 10, 10}));
    EXPECT_TRUE(canvas.Balanced());
}

TEST(RecordingCanvas, TextKeepsItsStyleTransformAndMeasure) {
    RecordingCanvas canvas;
    const Transform2D shifted = Transform2D::Translation(0, 6);
    canvas.SetTransform(shifted);
    const TextStyle title{FontRole::Display, 15, 600, TextAlign::Leading, ParagraphAlign::Center, false};
    canvas.DrawText(L"Quvela", title, {52, 18, 216, 38}, White(0.95f));
    const DrawCommand* text = canvas.FindText(L"Quvela");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->style, title);
    EXPECT_EQ(text->transform, shifted);
    EXPECT_EQ(canvas.FindText(L"quvela"), nullptr);

    EXPECT_FLOAT_EQ(canvas.MeasureText(L"Quvela", title).width, 6 * 7.5f);
    const TextStyle icon{FontRole::Icon, 14};
    EXPECT_FLOAT_EQ(canvas.MeasureText(L"\xE713", icon).width, 14.0f);
    canvas.SetMeasure([](std::wstring_view, const TextStyle&) { return SizeF{3, 4}; });
    EXPECT_FLOAT_EQ(canvas.MeasureText(L"anything", title).width, 3.0f);
}

} // namespace
} // namespace Quve

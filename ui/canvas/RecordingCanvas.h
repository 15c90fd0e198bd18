#pragma once

#include "ui/canvas/Canvas.h"

#include <functional>
#include <string>
#include <vector>

namespace Quve {

enum class DrawKind : uint8_t {
    Clear,
    FillRoundedRect,
    StrokeRoundedRect,
    FillRoundedRectGradient,
    FillCircle,
    StrokeCircle,
    FillCircleGradient,
    Line,
    Text,
};

// One drawing call as the canvas received it, with the state it was drawn in.
struct DrawCommand {
    DrawKind kind = DrawKind::Clear;
    RectF rect;           // rounded rectangles and text layout boxes; a circle's bounding box
    PointF center;        // circles
    PointF from, to;      // lines
    float radius = 0.0f;  // corner radius, or a circle's radius
    float width = 0.0f;   // strokes and lines
    Color color;          // as passed in (gradients: the first stop's colour)
    float opacity = 1.0f; // product of the pushed opacities (and a gradient's own opacity)
    std::wstring text;
    TextStyle style;
    std::vector<GradientStop> stops;
    LinearGradient gradient; // start, end, opacity, cacheKey; stops are copied above
    Transform2D transform;
    bool clipped = false;
    RectF clip; // intersection of the pushed clips, in the space they were pushed in

    // The alpha that reaches the target: the colour's own times the pushed opacities.
    float EffectiveAlpha() const { return color.a * opacity; }
};

// A canvas that draws nothing and remembers every call, so layout, colours and texts can be
// checked without a GPU. Text is measured by a simple deterministic rule unless a test
// installs its own.
class RecordingCanvas final : public Canvas {
public:
    using MeasureFunction = std::function<SizeF(std::wstring_view, const TextStyle&)>;

    // Every character is 0.5 of the font size wide (a glyph of the icon font a whole size)
    // and a line is 1.25 sizes high.
    static SizeF ApproximateMeasure(std::wstring_view text, const TextStyle& style);

    void SetMeasure(MeasureFunction measure) { measureFunction = std::move(measure); }

    const std::vector<DrawCommand>& Commands() const { return commands; }
    void Reset();

    // The first text command that draws exactly this text, or null.
    const DrawCommand* FindText(std::wstring_view text) const;
    // Every command of one kind, in drawing order.
    std::vector<const DrawCommand*> OfKind(DrawKind kind) const;
    // True when every push was matched by a pop.
    bool Balanced() const { return clipStack.empty() && opacityStack.empty(); }

    void Clear(Color color) override;
    void SetTransform(const Transform2D& newTransform) override { transform = newTransform; }
    void FillRoundedRect(const RectF& rect, float radius, Color color) override;
    void StrokeRoundedRect(const RectF& rect, float radius, Color color, float width) override;
    void FillRoundedRectGradient(const RectF& rect, float radius, const LinearGradient& gradient) override;
    void FillCircle(PointF center, float radius, Color color) override;
    void StrokeCircle(PointF center, float radius, Color color, float width) override;
    void FillCircleGradient(PointF center, float radius, const LinearGradient& gradient) override;
    void DrawLine(PointF from, PointF to, Color color, float width) override;
    void DrawText(std::wstring_view text, const TextStyle& style, const RectF& rect, Color color) override;
    SizeF MeasureText(std::wstring_view text, const TextStyle& style) override;
    void PushClip(const RectF& rect) override;
    void PopClip() override;
    void PushOpacity(float opacity) override;
    void PopOpacity() override;

private:
    DrawCommand& Add(DrawKind kind);
    static void CopyGradient(DrawCommand& command, const LinearGradient& gradient);

    std::vector<DrawCommand> commands;
    std::vector<RectF> clipStack; // each entry is already intersected with the one below
    std::vector<float> opacityStack;
    Transform2D transform;
    MeasureFunction measureFunction;
};

} // namespace Quve

#include "ui/canvas/RecordingCanvas.h"

#include <algorithm>

namespace Quve {

SizeF RecordingCanvas::ApproximateMeasure(std::wstring_view text, const TextStyle& style) {
    const float advance = style.role == FontRole::Icon ? style.size : 0.5f * style.size;
    return {advance * static_cast<float>(text.size()), 1.25f * style.size};
}

void RecordingCanvas::Reset() {
    commands.clear();
    clipStack.clear();
    opacityStack.clear();
    transform = Transform2D::Identity();
}

const DrawCommand* RecordingCanvas::FindText(std::wstring_view text) const {
    for (const DrawCommand& command : commands) {
        if (command.kind == DrawKind::Text && command.text == text) {
            return &command;
        }
    }
    return nullptr;
}

std::vector<const DrawCommand*> RecordingCanvas::OfKind(DrawKind kind) const {
    std::vector<const DrawCommand*> found;
    for (const DrawCommand& command : commands) {
        if (command.kind == kind) {
            found.push_back(&command);
        }
    }
    return found;
}

DrawCommand& RecordingCanvas::Add(DrawKind kind) {
    DrawCommand& command = commands.emplace_back();
    command.kind = kind;
    command.transform = transform;
    for (float opacity : opacityStack) {
        command.opacity *= opacity;
    }
    if (!clipStack.empty()) {
        command.clipped = true;
        command.clip = clipStack.back();
    }
    return command;
}

void RecordingCanvas::CopyGradient(DrawCommand& command, const LinearGradient& gradient) {
    command.gradient = gradient;
    command.gradient.stops = nullptr;
    command.stops.assign(gradient.stops, gradient.stops + gradient.stopCount);
    if (!command.stops.empty()) {
        command.color = command.stops.front().color;
    }
    command.opacity *= gradient.opacity;
}

void RecordingCanvas::Clear(Color color) {
    Add(DrawKind::Clear).color = color;
}

void RecordingCanvas::FillRoundedRect(const RectF& rect, float radius, Color color) {
    DrawCommand& command = Add(DrawKind::FillRoundedRect);
    command.rect = rect;
    command.radius = radius;
    command.color = color;
}

void RecordingCanvas::StrokeRoundedRect(const RectF& rect, float radius, Color color, float width) {
    DrawCommand& command = Add(DrawKind::StrokeRoundedRect);
    command.rect = rect;
    command.radius = radius;
    command.color = color;
    command.width = width;
}

void RecordingCanvas::FillRoundedRectGradient(const RectF& rect, float radius,
                                              const LinearGradient& gradient) {
    DrawCommand& command = Add(DrawKind::FillRoundedRectGradient);
    command.rect = rect;
    command.radius = radius;
    CopyGradient(command, gradient);
}

namespace {
RectF CircleBounds(PointF center, float radius) {
    return {center.x - radius, center.y - radius, center.x + radius, center.y + radius};
}
} // namespace

void RecordingCanvas::FillCircle(PointF center, float radius, Color color) {
    DrawCommand& command = Add(DrawKind::FillCircle);
    command.center = center;
    command.radius = radius;
    command.rect = CircleBounds(center, radius);
    command.color = color;
}

void RecordingCanvas::StrokeCircle(PointF center, float radius, Color color, float width) {
    DrawCommand& command = Add(DrawKind::StrokeCircle);
    command.center = center;
    command.radius = radius;
    command.rect = CircleBounds(center, radius);
    command.color = color;
    command.width = width;
}

void RecordingCanvas::FillCircleGradient(PointF center, float radius, const LinearGradient& gradient) {
    DrawCommand& command = Add(DrawKind::FillCircleGradient);
    command.center = center;
    command.radius = radius;
    command.rect = CircleBounds(center, radius);
    CopyGradient(command, gradient);
}

void RecordingCanvas::DrawLine(PointF from, PointF to, Color color, float width) {
    DrawCommand& command = Add(DrawKind::Line);
    command.from = from;
    command.to = to;
    command.color = color;
    command.width = width;
}

void RecordingCanvas::DrawText(std::wstring_view text, const TextStyle& style, const RectF& rect,
                               Color color) {
    DrawCommand& command = Add(DrawKind::Text);
    command.text.assign(text);
    command.style = style;
    command.rect = rect;
    command.color = color;
}

SizeF RecordingCanvas::MeasureText(std::wstring_view text, const TextStyle& style) {
    return measureFunction ? measureFunction(text, style) : ApproximateMeasure(text, style);
}

void RecordingCanvas::PushClip(const RectF& rect) {
    RectF clip = rect;
    if (!clipStack.empty()) {
        const RectF& outer = clipStack.back();
        clip = {std::max(clip.left, outer.left), std::max(clip.top, outer.top),
                std::min(clip.right, outer.right), std::min(clip.bottom, outer.bottom)};
    }
    clipStack.push_back(clip);
}

void RecordingCanvas::PopClip() {
    if (!clipStack.empty()) {
        clipStack.pop_back();
    }
}

void RecordingCanvas::PushOpacity(float opacity) {
    opacityStack.push_back(opacity);
}

void RecordingCanvas::PopOpacity() {
    if (!opacityStack.empty()) {
        opacityStack.pop_back();
    }
}

} // namespace Quve

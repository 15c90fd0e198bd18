#include "ui/canvas/D2DCanvas_win.h"

#include <algorithm>
#include <array>

using Microsoft::WRL::ComPtr;

namespace Quve {
namespace {

// Longer stop lists are cut at this length; swatches use at most seven stops.
constexpr size_t MaxGradientStops = 16;
// Wide enough that one unwrapped line of any label is measured whole.
constexpr float MeasureLayoutExtent = 100000.0f;

// Wine's Direct2D (8.x, measured) writes gradient colours without multiplying them by their
// alpha, so a fading white stop lights the target up instead of fading out. Handing it stops
// that are already premultiplied gives the same pixels Windows produces from straight ones.
bool GradientStopsArePremultipliedByUs() {
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

D2D1_RECT_F ToD2D(const RectF& rect) {
    return D2D1::RectF(rect.left, rect.top, rect.right, rect.bottom);
}

D2D1_POINT_2F ToD2D(PointF point) {
    return D2D1::Point2F(point.x, point.y);
}

D2D1_ELLIPSE Circle(PointF center, float radius) {
    return D2D1::Ellipse(ToD2D(center), radius, radius);
}

DWRITE_TEXT_ALIGNMENT ToDWrite(TextAlign align) {
    switch (align) {
    case TextAlign::Center:
        return DWRITE_TEXT_ALIGNMENT_CENTER;
    case TextAlign::Trailing:
        return DWRITE_TEXT_ALIGNMENT_TRAILING;
    case TextAlign::Leading:
        break;
    }
    return DWRITE_TEXT_ALIGNMENT_LEADING;
}

DWRITE_PARAGRAPH_ALIGNMENT ToDWrite(ParagraphAlign align) {
    switch (align) {
    case ParagraphAlign::Center:
        return DWRITE_PARAGRAPH_ALIGNMENT_CENTER;
    case ParagraphAlign::Far:
        return DWRITE_PARAGRAPH_ALIGNMENT_FAR;
    case ParagraphAlign::Near:
        break;
    }
    return DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
}

} // namespace

void D2DCanvas::SetTarget(ID2D1RenderTarget* newTarget) {
    if (newTarget != target) {
        ReleaseDeviceResources();
        target = newTarget;
    }
    opacityStack.clear();
    opacity = 1.0f;
    clipDepth = 0;
}

void D2DCanvas::ReleaseDeviceResources() {
    solidBrush.Reset();
    scratch.Reset();
    gradients.clear();
}

void D2DCanvas::SetFontFamily(FontRole role, std::wstring family) {
    std::wstring& slot = families[static_cast<size_t>(role)];
    if (slot != family) {
        slot = std::move(family);
        std::erase_if(formats, [role](const auto& entry) { return entry.first.role == role; });
    }
}

ID2D1SolidColorBrush* D2DCanvas::SolidBrush(Color color) {
    if (target == nullptr) {
        return nullptr;
    }
    const D2D1_COLOR_F d2dColor = D2D1::ColorF(color.r, color.g, color.b, color.a * opacity);
    if (solidBrush == nullptr) {
        if (FAILED(target->CreateSolidColorBrush(d2dColor, &solidBrush))) {
            return nullptr;
        }
    } else {
        solidBrush->SetColor(d2dColor);
    }
    return solidBrush.Get();
}

ComPtr<ID2D1LinearGradientBrush> D2DCanvas::MakeGradientBrush(const LinearGradient& gradient) {
    std::array<D2D1_GRADIENT_STOP, MaxGradientStops> stops{};
    const size_t count = std::min(gradient.stopCount, stops.size());
    if (count == 0 || gradient.stops == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        const Color& c = gradient.stops[i].color;
        const float k = GradientStopsArePremultipliedByUs() ? c.a : 1.0f;
        stops[i] = {gradient.stops[i].position, D2D1::ColorF(c.r * k, c.g * k, c.b * k, c.a)};
    }
    ComPtr<ID2D1GradientStopCollection> collection;
    ComPtr<ID2D1LinearGradientBrush> brush;
    if (FAILED(target->CreateGradientStopCollection(stops.data(), static_cast<UINT32>(count), D2D1_GAMMA_2_2,
                                                    D2D1_EXTEND_MODE_CLAMP, &collection)) ||
        FAILED(target->CreateLinearGradientBrush(
            D2D1::LinearGradientBrushProperties(ToD2D(gradient.start), ToD2D(gradient.end)),
            D2D1::BrushProperties(gradient.opacity), collection.Get(), &brush))) {
        return nullptr;
    }
    return brush;
}

ID2D1LinearGradientBrush* D2DCanvas::GradientBrush(const LinearGradient& gradient) {
    if (target == nullptr) {
        return nullptr;
    }
    ID2D1LinearGradientBrush* brush = nullptr;
    if (gradient.cacheKey == 0) {
        scratch = MakeGradientBrush(gradient);
        brush = scratch.Get();
    } else {
        auto cached = std::find_if(gradients.begin(), gradients.end(), [&](const CachedGradient& entry) {
            return entry.key == gradient.cacheKey;
        });
        if (cached == gradients.end()) {
            ComPtr<ID2D1LinearGradientBrush> made = MakeGradientBrush(gradient);
            if (made == nullptr) {
                return nullptr;
            }
            cached = gradients.insert(gradients.end(), {gradient.cacheKey, std::move(made)});
        }
        brush = cached->brush.Get();
    }
    if (brush != nullptr) {
        brush->SetStartPoint(ToD2D(gradient.start));
        brush->SetEndPoint(ToD2D(gradient.end));
        brush->SetOpacity(gradient.opacity * opacity);
    }
    return brush;
}

IDWriteTextFormat* D2DCanvas::TextFormat(const TextStyle& style) {
    for (const auto& [key, format] : formats) {
        if (key == style) {
            return format.Get();
        }
    }
    if (dwrite == nullptr) {
        return nullptr;
    }
    ComPtr<IDWriteTextFormat> format;
    const std::wstring& family = families[static_cast<size_t>(style.role)];
    if (FAILED(dwrite->CreateTextFormat(
            family.c_str(), nullptr, static_cast<DWRITE_FONT_WEIGHT>(style.weight), DWRITE_FONT_STYLE_NORMAL,
            DWRITE_FONT_STRETCH_NORMAL, std::max(style.size, 0.01f), CanvasLocale, &format))) {
        return nullptr;
    }
    format->SetTextAlignment(ToDWrite(style.align));
    format->SetParagraphAlignment(ToDWrite(style.paragraph));
    format->SetWordWrapping(style.wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
    if (!style.wrap) {
        // A line longer than its box (a long program name) ends in an ellipsis rather than
        // being cut off mid-letter.
        // The sign takes the format's font and size, so each format has its own.
        ComPtr<IDWriteInlineObject> ellipsis;
        if (SUCCEEDED(dwrite->CreateEllipsisTrimmingSign(format.Get(), &ellipsis))) {
            const DWRITE_TRIMMING trimming = {DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
            format->SetTrimming(&trimming, ellipsis.Get());
        }
    }
    formats.emplace_back(style, format);
    return format.Get();
}

void D2DCanvas::Clear(Color color) {
    if (target != nullptr) {
        target->Clear(D2D1::ColorF(color.r, color.g, color.b, color.a));
    }
}

void D2DCanvas::SetTransform(const Transform2D& t) {
    if (target != nullptr) {
        target->SetTransform(D2D1::Matrix3x2F(t.m11, t.m12, t.m21, t.m22, t.dx, t.dy));
    }
}

void D2DCanvas::FillRoundedRect(const RectF& rect, float radius, Color color) {
    if (ID2D1SolidColorBrush* brush = SolidBrush(color)) {
        target->FillRoundedRectangle(D2D1::RoundedRect(ToD2D(rect), radius, radius), brush);
    }
}

void D2DCanvas::StrokeRoundedRect(const RectF& rect, float radius, Color color, float width) {
    if (ID2D1SolidColorBrush* brush = SolidBrush(color)) {
        target->DrawRoundedRectangle(D2D1::RoundedRect(ToD2D(rect), radius, radius), brush, width);
    }
}

void D2DCanvas::FillRoundedRectGradient(const RectF& rect, float radius, const LinearGradient& gradient) {
    if (ID2D1LinearGradientBrush* brush = GradientBrush(gradient)) {
        target->FillRoundedRectangle(D2D1::RoundedRect(ToD2D(rect), radius, radius), brush);
    }
}

void D2DCanvas::FillCircle(PointF center, float radius, Color color) {
    if (ID2D1SolidColorBrush* brush = SolidBrush(color)) {
        target->FillEllipse(Circle(center, radius), brush);
    }
}

void D2DCanvas::StrokeCircle(PointF center, float radius, Color color, float width) {
    if (ID2D1SolidColorBrush* brush = SolidBrush(color)) {
        target->DrawEllipse(Circle(center, radius), brush, width);
    }
}

void D2DCanvas::FillCircleGradient(PointF center, float radius, const LinearGradient& gradient) {
    if (ID2D1LinearGradientBrush* brush = GradientBrush(gradient)) {
        target->FillEllipse(Circle(center, radius), brush);
    }
}

void D2DCanvas::DrawLine(PointF from, PointF to, Color color, float width) {
    if (ID2D1SolidColorBrush* brush = SolidBrush(color)) {
        target->DrawLine(ToD2D(from), ToD2D(to), brush, width);
    }
}

void D2DCanvas::DrawText(std::wstring_view text, const TextStyle& style, const RectF& rect, Color color) {
    IDWriteTextFormat* format = TextFormat(style);
    ID2D1SolidColorBrush* brush = format != nullptr ? SolidBrush(color) : nullptr;
    if (brush != nullptr && !text.empty()) {
        // The explicit clip as well as the option: Wine's Direct2D ignores the option.
        target->PushAxisAlignedClip(ToD2D(rect), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        // Declared under <windows.h>'s DrawText macro, which the canvas header takes back.
        target->DrawTextW(text.data(), static_cast<UINT32>(text.size()), format, ToD2D(rect), brush,
                          D2D1_DRAW_TEXT_OPTIONS_CLIP);
        target->PopAxisAlignedClip();
    }
}

SizeF D2DCanvas::MeasureText(std::wstring_view text, const TextStyle& style) {
    IDWriteTextFormat* format = TextFormat(style);
    ComPtr<IDWriteTextLayout> layout;
    DWRITE_TEXT_METRICS metrics{};
    if (format == nullptr || text.empty() ||
        FAILED(dwrite->CreateTextLayout(text.data(), static_cast<UINT32>(text.size()), format,
                                        MeasureLayoutExtent, MeasureLayoutExtent, &layout)) ||
        FAILED(layout->GetMetrics(&metrics))) {
        return {};
    }
    return {metrics.widthIncludingTrailingWhitespace, metrics.height};
}

void D2DCanvas::PushClip(const RectF& rect) {
    if (target != nullptr) {
        target->PushAxisAlignedClip(ToD2D(rect), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        ++clipDepth;
    }
}

void D2DCanvas::PopClip() {
    if (target != nullptr && clipDepth > 0) {
        target->PopAxisAlignedClip();
        --clipDepth;
    }
}

void D2DCanvas::PushOpacity(float value) {
    opacityStack.push_back(value);
    opacity *= value;
}

void D2DCanvas::PopOpacity() {
    if (opacityStack.empty()) {
        return;
    }
    opacityStack.pop_back();
    opacity = 1.0f;
    for (float value : opacityStack) {
        opacity *= value;
    }
}

} // namespace Quve

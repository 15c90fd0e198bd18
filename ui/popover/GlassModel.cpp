#include "ui/popover/GlassModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Quve {
namespace {

// The shader's constants, named as there.
constexpr Float3 Graphite = {0.075f, 0.075f, 0.085f};
constexpr float NormalStep = 0.75f;
constexpr float LensPower = 2.2f;
constexpr float RimLevelSharpness = 0.45f;
constexpr float SheenDepth = 0.45f;
constexpr float SheenStrength = 0.06f;
constexpr Float2 LightFrom = {-0.55f, -0.85f};
constexpr float RimWidth = 1.2f;
constexpr float RimBase = 0.10f;
constexpr float RimFacing = 0.55f;
constexpr float GlowWidth = 7.0f;
constexpr float GlowStrength = 0.10f;

// Rec. 709 luma weights, applied to the gamma-encoded bytes as they come.
constexpr double LumaBlue = 0.0722;
constexpr double LumaGreen = 0.7152;
constexpr double LumaRed = 0.2126;
constexpr std::size_t BytesPerPixel = 4;

float Saturate(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
Float4 Lerp(Float4 a, Float4 b, float t) {
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), Lerp(a.w, b.w, t)};
}
float Length(Float2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
Float2 Normalize(Float2 v) {
    const float inverse = 1.0f / Length(v);
    return {v.x * inverse, v.y * inverse};
}

} // namespace

float GlassTint(float backdropLuminance) {
    return std::clamp(GlassMinTint + GlassTintPerLuminance * backdropLuminance, GlassMinTint, GlassMaxTint);
}

float BackdropLuminance(std::span<const std::uint8_t> bgra) {
    const std::size_t pixels = bgra.size() / BytesPerPixel;
    if (pixels == 0) {
        return InitialBackdropLuminance;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < pixels; i += BackdropLuminanceStride) {
        const std::uint8_t* pixel = &bgra[i * BytesPerPixel];
        sum += (LumaBlue * pixel[0] + LumaGreen * pixel[1] + LumaRed * pixel[2]) / 255.0;
    }
    const std::size_t samples = (pixels + BackdropLuminanceStride - 1) / BackdropLuminanceStride;
    return static_cast<float>(sum / static_cast<double>(samples));
}

void MakeOpaque(std::span<std::uint8_t> bgra) {
    for (std::size_t alpha = 3; alpha < bgra.size(); alpha += BytesPerPixel) {
        bgra[alpha] = 255;
    }
}

GlassConstants MakeGlassConstants(float width, float height, float radius, float opacity, float scale,
                                  float backdropLuminance) {
    GlassConstants constants;
    constants.u_Size = {width, height};
    constants.u_Radius = radius;
    constants.u_Bezel = GlassBezelPerRadius * radius;
    constants.u_Refraction = GlassRefractionPerRadius * radius;
    constants.u_Dispersion = GlassDispersion;
    constants.u_Tint = GlassTint(backdropLuminance);
    constants.u_Opacity = opacity;
    constants.u_Scale = scale;
    constants.u_Blur = GlassBlurLevel;
    return constants;
}

GlassBackdrop GlassBackdrop::WithBoxMipChain(int width, int height, std::vector<Float4> texels) {
    GlassBackdrop backdrop;
    backdrop.levels.push_back({width, height, std::move(texels)});
    while (backdrop.levels.back().width > 1 || backdrop.levels.back().height > 1) {
        const Level& above = backdrop.levels.back();
        Level level;
        level.width = std::max(1, above.width / 2);
        level.height = std::max(1, above.height / 2);
        level.texels.resize(static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height));
        const auto at = [&above](int x, int y) {
            x = std::min(x, above.width - 1);
            y = std::min(y, above.height - 1);
            return above.texels[static_cast<std::size_t>(y) * static_cast<std::size_t>(above.width) +
                                static_cast<std::size_t>(x)];
        };
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) {
                const Float4 a = at(2 * x, 2 * y), b = at(2 * x + 1, 2 * y);
                const Float4 c = at(2 * x, 2 * y + 1), e = at(2 * x + 1, 2 * y + 1);
                level.texels[static_cast<std::size_t>(y) * static_cast<std::size_t>(level.width) +
                             static_cast<std::size_t>(x)] = {
                    (a.x + b.x + c.x + e.x) * 0.25f, (a.y + b.y + c.y + e.y) * 0.25f,
                    (a.z + b.z + c.z + e.z) * 0.25f, (a.w + b.w + c.w + e.w) * 0.25f};
            }
        }
        backdrop.levels.push_back(std::move(level));
    }
    return backdrop;
}

Float4 GlassBackdrop::Bilinear(const Level& level, Float2 uv) const {
    // Texel centres sit at (i + 0.5) / size; beyond the outer centres the edge texel repeats.
    const float x = uv.x * static_cast<float>(level.width) - 0.5f;
    const float y = uv.y * static_cast<float>(level.height) - 0.5f;
    const float x0 = std::floor(x);
    const float y0 = std::floor(y);
    const float fx = x - x0;
    const float fy = y - y0;
    const auto at = [&level](float tx, float ty) {
        const int ix = std::clamp(static_cast<int>(tx), 0, level.width - 1);
        const int iy = std::clamp(static_cast<int>(ty), 0, level.height - 1);
        return level.texels[static_cast<std::size_t>(iy) * static_cast<std::size_t>(level.width) +
                            static_cast<std::size_t>(ix)];
    };
    const Float4 top = Lerp(at(x0, y0), at(x0 + 1.0f, y0), fx);
    const Float4 bottom = Lerp(at(x0, y0 + 1.0f), at(x0 + 1.0f, y0 + 1.0f), fx);
    return Lerp(top, bottom, fy);
}

Float4 GlassBackdrop::SampleLevel(Float2 uv, float level) const {
    if (levels.empty()) {
        return {};
    }
    uv = {Saturate(uv.x), Saturate(uv.y)};
    const float last = static_cast<float>(levels.size() - 1);
    level = std::clamp(level, 0.0f, last);
    const float lower = std::floor(level);
    const float fraction = level - lower;
    const std::size_t index = static_cast<std::size_t>(lower);
    const Float4 near = Bilinear(levels[index], uv);
    if (fraction == 0.0f) {
        return near;
    }
    return Lerp(near, Bilinear(levels[index + 1], uv), fraction);
}

// 1.
Float2 PanelPosition(const GlassConstants& c, Float2 q) {
    const Float2 pivot = {0.5f * c.u_Size.x, c.u_Size.y};
    return {(q.x - pivot.x) / c.u_Scale + pivot.x - 0.5f * c.u_Size.x,
            (q.y - pivot.y) / c.u_Scale + pivot.y - 0.5f * c.u_Size.y};
}

// 2.
float RoundedBoxDistance(Float2 p, Float2 halfSize, float radius) {
    const Float2 v = {std::abs(p.x) - halfSize.x + radius, std::abs(p.y) - halfSize.y + radius};
    return Length({std::max(v.x, 0.0f), std::max(v.y, 0.0f)}) + std::min(std::max(v.x, v.y), 0.0f) - radius;
}

// 3.
Float2 OutwardNormal(const GlassConstants& c, Float2 p, Float2 halfSize) {
    const float r = c.u_Radius;
    const Float2 gradient = {RoundedBoxDistance({p.x + NormalStep, p.y}, halfSize, r) -
                                 RoundedBoxDistance({p.x - NormalStep, p.y}, halfSize, r),
                             RoundedBoxDistance({p.x, p.y + NormalStep}, halfSize, r) -
                                 RoundedBoxDistance({p.x, p.y - NormalStep}, halfSize, r)};
    return Normalize({gradient.x + 1e-5f, gradient.y + 1e-5f});
}

// 4.
float Lens(const GlassConstants& c, float inside) {
    return std::pow(1.0f - Saturate(inside / c.u_Bezel), LensPower);
}

// 5.
Float3 SampleBackdrop(const GlassConstants& c, const GlassBackdrop& backdrop, Float2 q, Float2 offset,
                      float lens) {
    const float level = Lerp(c.u_Blur, RimLevelSharpness * c.u_Blur, lens);
    const Float2 uv = {q.x / c.u_Size.x, q.y / c.u_Size.y};
    const Float2 shift = {offset.x / c.u_Size.x, offset.y / c.u_Size.y};
    const auto at = [&](float spread) {
        return backdrop.SampleLevel({uv.x + shift.x * spread, uv.y + shift.y * spread}, level);
    };
    return {at(1.0f + c.u_Dispersion).x, at(1.0f).y, at(1.0f - c.u_Dispersion).z};
}

// 6.
Float3 Tint(const GlassConstants& c, Float3 colour) {
    return {Lerp(colour.x, Graphite.x, c.u_Tint), Lerp(colour.y, Graphite.y, c.u_Tint),
            Lerp(colour.z, Graphite.z, c.u_Tint)};
}

// 7.
Float3 Light(const GlassConstants& c, Float2 p, Float2 halfSize, Float2 n, float inside, float lens) {
    const float sheen = (1.0f - Saturate((p.y + halfSize.y) / (SheenDepth * c.u_Size.y))) * SheenStrength;
    const float rim = std::exp(-inside / RimWidth);
    const Float2 light = Normalize(LightFrom);
    const float facing = Saturate(n.x * light.x + n.y * light.y);
    const float specular = rim * (RimBase + RimFacing * facing * facing * facing);
    const float innerGlow = std::exp(-inside / GlowWidth) * lens * GlowStrength;
    const float sum = sheen + specular + innerGlow;
    return {sum, sum, sum};
}

Float4 ShadeGlassPixel(const GlassConstants& constants, const GlassBackdrop& backdrop, Float2 q) {
    GlassPixelTrace trace;
    return ShadeGlassPixel(constants, backdrop, q, trace);
}

Float4 ShadeGlassPixel(const GlassConstants& c, const GlassBackdrop& backdrop, Float2 q,
                       GlassPixelTrace& trace) {
    // 1.
    const Float2 p = PanelPosition(c, q);
    trace.p = p;

    // 2.
    const Float2 halfSize = {0.5f * c.u_Size.x - 1.0f, 0.5f * c.u_Size.y - 1.0f};
    const float d = RoundedBoxDistance(p, halfSize, c.u_Radius);
    const float coverage = Saturate(0.5f - d);
    trace.d = d;
    trace.coverage = coverage;
    if (coverage <= 0.0f) {
        return {};
    }

    // 3. and 4.
    const Float2 n = OutwardNormal(c, p, halfSize);
    const float inside = -d;
    const float lens = Lens(c, inside);
    const Float2 offset = {-n.x * lens * c.u_Refraction, -n.y * lens * c.u_Refraction};
    trace.n = n;
    trace.inside = inside;
    trace.lens = lens;
    trace.offset = offset;
    trace.level = Lerp(c.u_Blur, RimLevelSharpness * c.u_Blur, lens);

    // 5. to 7.
    const Float3 sampled = SampleBackdrop(c, backdrop, q, offset, lens);
    const Float3 tinted = Tint(c, sampled);
    const Float3 light = Light(c, p, halfSize, n, inside, lens);
    trace.backdrop = sampled;
    trace.tinted = tinted;
    trace.light = light;

    // 8.
    const float alpha = coverage * c.u_Opacity;
    return {Saturate(tinted.x + light.x) * alpha, Saturate(tinted.y + light.y) * alpha,
            Saturate(tinted.z + light.z) * alpha, alpha};
}

} // namespace Quve

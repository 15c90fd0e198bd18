#include "ui/tray/TrayGlyph.h"

#include <algorithm>
#include <cmath>

namespace Quve {
namespace {

// Rounded to the nearest integer, halves away from zero.
float Nint(float value) {
    return std::round(value);
}

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

uint32_t Premultiplied(float r, float g, float b, float alpha) {
    const float a = Clamp01(alpha);
    const auto channel = [a](float value) {
        return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 255.0f) * a));
    };
    const auto alphaByte = static_cast<uint32_t>(std::lround(a * 255.0f));
    return (alphaByte << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

} // namespace

int TrayIconSizeForDpi(uint32_t dpi) {
    if (dpi >= 192) {
        return 32;
    }
    if (dpi >= 144) {
        return 24;
    }
    if (dpi >= 120) {
        return 20;
    }
    return 16;
}

std::vector<uint32_t> DrawTrayGlyph(int side) {
    const int s = std::max(side, MinDrawnTrayIconSize);
    const float size = static_cast<float>(s);
    const float inset = std::max(Nint(0.125f * size), 2.0f);
    const float far = size - inset - 1.0f;
    const float radius = std::max(Nint(0.2f * size), 2.5f);
    const float stroke = std::max(Nint(0.085f * size), 1.2f);
    const float centre = (inset + far) / 2.0f;
    const float halfExtent = (far - inset) / 2.0f;
    const float glowReach = 0.55f * size;

    std::vector<uint32_t> pixels(static_cast<size_t>(s) * static_cast<size_t>(s), 0u);
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
            const float px = static_cast<float>(x);
            const float py = static_cast<float>(y);
            // Signed distance to the rounded square: negative inside.
            const float qx = std::fabs(px - centre) - halfExtent + radius;
            const float qy = std::fabs(py - centre) - halfExtent + radius;
            const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
            const float d = outside + std::min(std::max(qx, qy), 0.0f) - radius;

            // A band of the stroke's width just inside the border, a thin rim at the border and
            // a glow from the top-right corner.
            const float strokeCover = Clamp01(0.5f - (std::fabs(d + stroke / 2.0f) - stroke / 2.0f));
            const float rim = 0.5f * Clamp01(1.0f - std::fabs(d - 0.4f));
            const float glowBase = Clamp01(1.0f - std::hypot(px - far, py - inset) / glowReach);
            const float glow = 0.45f * glowBase * glowBase;
            if (strokeCover <= 0.01f && glow <= 0.01f && rim <= 0.01f) {
                continue;
            }
            uint32_t& pixel =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(s) + static_cast<size_t>(x)];
            if (strokeCover < 0.2f && rim > 0.05f) {
                pixel = Premultiplied(30.0f, 30.0f, 35.0f, 0.7f * rim);
            } else {
                pixel =
                    Premultiplied(255.0f * glow + 255.0f * strokeCover, 215.0f * glow + 255.0f * strokeCover,
                                  160.0f * glow + 255.0f * strokeCover,
                                  std::max(0.4f * rim, 0.6f * glow + 0.95f * strokeCover));
            }
        }
    }
    return pixels;
}

} // namespace Quve

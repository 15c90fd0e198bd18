#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/VectorTypes.h"

// The glass backdrop of the quick-controls panel on the CPU: the `Glass` program's constant
// block, how the panel fills it, and the pixel stage step for step with the shader's helper
// names ("Glass.hlsl"), so the two read side by side and a test can hold one against the other.
namespace Quve {

// The `Glass` program's constant block at register b0, byte for byte.
struct GlassConstants {
    Float2 u_Size;             // target width and height in pixels
    float u_Radius = 0.0f;     // corner radius in pixels
    float u_Bezel = 0.0f;      // reach of the lens inward from the rim, pixels
    float u_Refraction = 0.0f; // the lens's largest displacement, pixels
    float u_Dispersion = 0.0f; // spread of the colour channels, fraction of the displacement
    float u_Tint = 0.0f;       // pull toward graphite, 0..1
    float u_Opacity = 0.0f;    // 0..1
    float u_Scale = 1.0f;      // entrance scale about the bottom centre
    float u_Blur = 0.0f;       // mip level read in the middle of the panel
    Float2 u_Pad;              // 0
};

static_assert(sizeof(GlassConstants) == 48, "one 48-byte constant buffer");
static_assert(offsetof(GlassConstants, u_Size) == 0);
static_assert(offsetof(GlassConstants, u_Radius) == 8);
static_assert(offsetof(GlassConstants, u_Bezel) == 12);
static_assert(offsetof(GlassConstants, u_Refraction) == 16);
static_assert(offsetof(GlassConstants, u_Dispersion) == 20);
static_assert(offsetof(GlassConstants, u_Tint) == 24);
static_assert(offsetof(GlassConstants, u_Opacity) == 28);
static_assert(offsetof(GlassConstants, u_Scale) == 32);
static_assert(offsetof(GlassConstants, u_Blur) == 36);
static_assert(offsetof(GlassConstants, u_Pad) == 40);

// The panel's glass, in proportion to its corner radius where it scales with the display.
inline constexpr float GlassBezelPerRadius = 1.2f;
inline constexpr float GlassRefractionPerRadius = 1.4f;
inline constexpr float GlassDispersion = 0.18f;
inline constexpr float GlassBlurLevel = 3.2f;

// The tint follows the backdrop: bright wallpaper gets darker glass so white text stays legible.
inline constexpr float GlassMinTint = 0.52f;
inline constexpr float GlassTintPerLuminance = 0.3f;
inline constexpr float GlassMaxTint = 0.8f;
// Assumed before the first capture.
inline constexpr float InitialBackdropLuminance = 0.3f;
// The luminance estimate reads one pixel in this many, in row-major order.
inline constexpr std::size_t BackdropLuminanceStride = 16;

// clamp(0.52 + 0.3 * luminance, 0.52, 0.8).
float GlassTint(float backdropLuminance);

// The mean luma (0.0722 B + 0.7152 G + 0.2126 R) / 255 of the gamma-encoded bytes of every
// 16th pixel (0, 16, 32, ... in row-major order) of a B, G, R, A capture. An empty capture gives
// InitialBackdropLuminance.
float BackdropLuminance(std::span<const std::uint8_t> bgra);

// A screen capture's alpha bytes are undefined; the glass is opaque.
void MakeOpaque(std::span<std::uint8_t> bgra);

// The constant block for one frame of a width x height target.
GlassConstants MakeGlassConstants(float width, float height, float radius, float opacity, float scale,
                                  float backdropLuminance);

// A backdrop with its full mip chain as the shader samples it: RGBA in [0, 1], top row first,
// level 0 at full size and each next level half the size (rounded down, at least 1) down to 1 x 1.
class GlassBackdrop {
public:
    struct Level {
        int width = 0;
        int height = 0;
        std::vector<Float4> texels;
    };

    // Each level averages 2 x 2 texels of the one above (clamped at an odd edge).
    static GlassBackdrop WithBoxMipChain(int width, int height, std::vector<Float4> texels);

    std::span<const Level> Levels() const { return levels; }

    // The sampler's trilinear lookup at uv (clamped to the edges) and a fractional mip level
    // (clamped to the chain): bilinear within the two nearest levels, linear between them.
    Float4 SampleLevel(Float2 uv, float level) const;

private:
    Float4 Bilinear(const Level& level, Float2 uv) const;

    std::vector<Level> levels;
};

// What one pixel went through, for tests. Fields after coverage are written only when the
// pixel is covered.
struct GlassPixelTrace {
    Float2 p;       // panel position relative to the centre
    float d = 0.0f; // signed distance to the rounded box
    float coverage = 0.0f;
    Float2 n;            // outward normal
    float inside = 0.0f; // -d
    float lens = 0.0f;
    Float2 offset;      // backdrop displacement in pixels
    float level = 0.0f; // mip level read
    Float3 backdrop;    // the three displaced lookups
    Float3 tinted;
    Float3 light; // sheen + specular + inner glow
};

// The pixel stage for the pixel whose centre is q (column i, row j: (i + 0.5, j + 0.5)):
// premultiplied RGBA in [0, 1].
Float4 ShadeGlassPixel(const GlassConstants& constants, const GlassBackdrop& backdrop, Float2 q);
Float4 ShadeGlassPixel(const GlassConstants& constants, const GlassBackdrop& backdrop, Float2 q,
                       GlassPixelTrace& trace);

// The shader's helpers, in its order.
Float2 PanelPosition(const GlassConstants& constants, Float2 q);
float RoundedBoxDistance(Float2 p, Float2 halfSize, float radius);
Float2 OutwardNormal(const GlassConstants& constants, Float2 p, Float2 halfSize);
float Lens(const GlassConstants& constants, float inside);
Float3 SampleBackdrop(const GlassConstants& constants, const GlassBackdrop& backdrop, Float2 q, Float2 offset,
                      float lens);
Float3 Tint(const GlassConstants& constants, Float3 colour);
Float3 Light(const GlassConstants& constants, Float2 p, Float2 halfSize, Float2 n, float inside, float lens);

} // namespace Quve

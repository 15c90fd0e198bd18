#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The overlay lights only four strips along the display edges; the middle of the screen is
// never allocated, drawn or composed.
namespace Quve {

// Deepest reach of a band into the screen, in pixels. The shader caps the light at 330 px,
// so the light always ends inside its band.
inline constexpr uint32_t DefaultBandSize = 340;

enum class BandSide : std::size_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
inline constexpr std::size_t BandCount = 4;

// A band in the overlay's own pixel coordinates (the display's top-left corner is 0, 0).
struct BandRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    // An empty band has nothing to draw and gets no surface at all.
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }

    friend bool operator==(const BandRect&, const BandRect&) = default;
};

using BandLayout = std::array<BandRect, BandCount>;

// The bands of a width x height display, in the order top, bottom, left, right. Their depth
// is min(bandSize, width / 2, height / 2); the corners belong to the top and bottom bands, so
// on a display smaller than twice the depth the bands meet in the middle and the side bands
// may vanish.
BandLayout ComputeBands(uint32_t width, uint32_t height, uint32_t bandSize = DefaultBandSize);

} // namespace Quve

/*
 * Draws a ring of dots of varying size on a square grid, with the radii in one table that the
 * lookup function shares.
 */
#include "ui/settings/LargeDotMark.h"

namespace Quve {
namespace {
// clang-format off
constexpr uint16_t Radii[LargeDotMarkGrid][LargeDotMarkGrid] = {
    {  0,   0,   0, 193, 258, 277, 248, 178,   0,   0,   0},
    {  0,   0, 288, 394, 418, 409, 398, 359, 254,   0,   0},
    {  0, 288, 422, 386, 290, 244, 271, 344, 363, 243,   0},
    {193, 394, 386, 212,   0,   0,   0, 183, 323, 324, 157},
    {258, 418, 290,   0,   0,   0,   0,   0, 234, 336, 207},
    {277, 409, 244,   0,   0,   0,   0,   0, 193, 324, 220},
    {248, 398, 271,   0,   0,   0,   0,   0, 216, 316, 197},
    {178, 359, 344, 183,   0,   0,   0, 153, 280, 289, 143},
    {  0, 254, 363, 323, 234, 193, 216, 280, 304, 208,   0},
    {  0,   0, 243, 324, 336, 324, 316, 289, 208,   0,   0},
    {  0,   0,   0, 157, 207, 220, 197, 143,   0,   0,   0},
};
// clang-format on
constexpr float RadiusUnit = 10000.0f;
} // namespace

// An index outside the grid gives 0, the same answer as an empty cell.
uint16_t LargeDotMarkRadius(int row, int column) {
    if (row < 0 || row >= LargeDotMarkGrid || column < 0 || column >= LargeDotMarkGrid) {
        return 0;
    }
    return Radii[row][column];
}

void DrawLargeDotMark(Canvas& canvas, Color color, float left, float top, float size) {
    constexpr float cells = static_cast<float>(LargeDotMarkGrid);
    for (int j = 0; j < LargeDotMarkGrid; ++j) {
        for (int k = 0; k < LargeDotMarkGrid; ++k) {
            const uint16_t radius = Radii[j][k];
            if (radius == 0) {
                continue;
            }
            // Centers sit half a cell in: at size 110 a cell is 10 wide, so column 0 lands at left
            // + 5 and column 10 at left + 105.
            const PointF center{left + (static_cast<float>(k) + 0.5f) / cells * size,
                                top + (static_cast<float>(j) + 0.5f) / cells * size};
            // The largest entry, 422, gives a radius of 4.642 at size 110, under half a cell, so
            // neighboring dots do not touch.
            canvas.FillCircle(center, static_cast<float>(radius) / RadiusUnit * size, color);
        }
    }
}

} // namespace Quve

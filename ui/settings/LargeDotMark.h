#pragma once

#include "ui/canvas/Canvas.h"

#include <cstdint>

namespace Quve {

// The large form of the logo on the About page: 76 dots on an 11 by 11 grid, a thick ring
// that is heavier at the upper left. Each dot is centred in its grid cell.
inline constexpr int LargeDotMarkGrid = 11;
inline constexpr int LargeDotMarkDots = 76;

// Radius of the dot in grid row j and column k, in ten-thousandths of the side; 0 where the
// grid has no dot.
uint16_t LargeDotMarkRadius(int row, int column);

// Fills the dots of a mark of side length size whose top-left corner is (left, top).
void DrawLargeDotMark(Canvas& canvas, Color color, float left, float top, float size);

} // namespace Quve

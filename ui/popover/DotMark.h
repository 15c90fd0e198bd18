#pragma once

#include "ui/canvas/Canvas.h"

#include <cstddef>

namespace Quve {

// One dot of the logo mark, as fractions of the mark's side length.
struct DotMarkDot {
    float x;
    float y;
    float r;
};

inline constexpr size_t DotMarkDotCount = 28;

// The program's logo: 28 dots of slightly varying size on a 7 by 7 grid, a ring with an open
// centre. The panel's header and the settings window's sidebar draw it.
inline constexpr DotMarkDot DotMark[DotMarkDotCount] = {
    {0.3571f, 0.0714f, 0.058f},  {0.5f, 0.0714f, 0.0612f},    {0.6429f, 0.0714f, 0.0543f},
    {0.2143f, 0.2143f, 0.0667f}, {0.3571f, 0.2143f, 0.0561f}, {0.5f, 0.2143f, 0.0442f},
    {0.6429f, 0.2143f, 0.0511f}, {0.7857f, 0.2143f, 0.0573f}, {0.0714f, 0.3571f, 0.058f},
    {0.2143f, 0.3571f, 0.0561f}, {0.7857f, 0.3571f, 0.0461f}, {0.9286f, 0.3571f, 0.0469f},
    {0.0714f, 0.5f, 0.0612f},    {0.2143f, 0.5f, 0.0442f},    {0.7857f, 0.5f, 0.0351f},
    {0.9286f, 0.5f, 0.0485f},    {0.0714f, 0.6429f, 0.0543f}, {0.2143f, 0.6429f, 0.0511f},
    {0.7857f, 0.6429f, 0.0411f}, {0.9286f, 0.6429f, 0.0432f}, {0.2143f, 0.7857f, 0.0573f},
    {0.3571f, 0.7857f, 0.0461f}, {0.5f, 0.7857f, 0.0351f},    {0.6429f, 0.7857f, 0.0411f},
    {0.7857f, 0.7857f, 0.048f},  {0.3571f, 0.9286f, 0.0469f}, {0.5f, 0.9286f, 0.0485f},
    {0.6429f, 0.9286f, 0.0432f},
};

// Fills the mark's dots in one colour inside the square of side length `side` whose top-left
// corner is (left, top).
void DrawDotMark(Canvas& canvas, Color color, float left, float top, float side);

} // namespace Quve

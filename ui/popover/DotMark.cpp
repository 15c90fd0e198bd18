#include "ui/popover/DotMark.h"

namespace Quve {

void DrawDotMark(Canvas& canvas, Color color, float left, float top, float side) {
    for (const DotMarkDot& dot : DotMark) {
        canvas.FillCircle({left + dot.x * side, top + dot.y * side}, dot.r * side, color);
    }
}

} // namespace Quve

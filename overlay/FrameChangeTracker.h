#pragma once

#include <array>
#include <span>

#include "common/VectorTypes.h"
#include "engine/LightingParams.h"

namespace Quve {

// Remembers the frame an overlay last drew, so a frame that would look the same costs two
// comparisons and no drawing at all. The engine snaps its smoothing to the target, which
// makes the inputs of a still light exactly repeat.
class FrameChangeTracker {
public:
    // Control points closer than this in x, y and z count as unchanged; far below what an
    // 8-bit target can show. The w component is not read by the shader and is not compared.
    static constexpr float PointTolerance = 0.0005f;

    // True when the frame must be drawn: nothing was drawn since the last Reset, the
    // parameters differ in any byte (the shimmer's phase only while there is shimmer), or a
    // point moved by the tolerance or more; never while the light stays at zero intensity.
    // The frame then becomes the last drawn one. The comparison is made on the caller's
    // parameters, before any per-band change.
    bool Accept(const LightingParams& params, std::span<const Float4, ControlPointCount> points);

    // Forgets the last frame (after the drawing surfaces were rebuilt), so the next one is
    // always drawn.
    void Reset() { hasLastFrame = false; }

    bool HasLastFrame() const { return hasLastFrame; }

private:
    bool hasLastFrame = false;
    LightingParams lastParams;
    std::array<Float4, ControlPointCount> lastPoints{};
};

} // namespace Quve

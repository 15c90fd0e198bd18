#include "overlay/FrameChangeTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quve {
namespace {

bool Near(float a, float b) {
    return std::fabs(a - b) < FrameChangeTracker::PointTolerance;
}

} // namespace

bool FrameChangeTracker::Accept(const LightingParams& params,
                                std::span<const Float4, ControlPointCount> points) {
    // LightingParams has no padding, so its bytes are exactly its values.
    static_assert(sizeof(LightingParams) == 208);
    // The shimmer's phase runs on even while its amount is zero, when it cannot change a
    // single pixel; comparing it then would keep a still light drawing every frame.
    LightingParams compared = params;
    if (params.u_Shimmer == 0.0f && lastParams.u_Shimmer == 0.0f) {
        compared.u_ShimmerPhase = lastParams.u_ShimmerPhase;
    }
    // With no intensity every pixel's alpha is zero, whatever the waves and colours do: a
    // light that stays out (paused, faded, locked screen) costs nothing.
    if (hasLastFrame && params.u_GlobalIntensity <= 0.0f && lastParams.u_GlobalIntensity <= 0.0f) {
        return false;
    }
    if (hasLastFrame && std::memcmp(&compared, &lastParams, sizeof(LightingParams)) == 0) {
        bool pointsMoved = false;
        for (int i = 0; i < ControlPointCount && !pointsMoved; ++i) {
            const Float4& a = points[i];
            const Float4& b = lastPoints[i];
            pointsMoved = !(Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z));
        }
        if (!pointsMoved) {
            return false;
        }
    }
    std::memcpy(&lastParams, &params, sizeof(LightingParams));
    std::copy(points.begin(), points.end(), lastPoints.begin());
    hasLastFrame = true;
    return true;
}

} // namespace Quve

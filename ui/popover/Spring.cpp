/*
 * Moves a value toward its target by a closed-form step and tells callers whether any motion is
 * left.
 */
#include "ui/popover/Spring.h"

#include <algorithm>
#include <cmath>

namespace Quve {

void StepSpring(Spring& spring, float dt) {
    if (spring.snap != 0.0f) {
        SnapSpring(spring);
        return;
    }
    const float h = std::clamp(dt, SpringMinStep, SpringMaxStep);
    const float omega = spring.omega;
    const float d = spring.value - spring.target;
    const float a = spring.velocity + omega * d;
    const float e = std::exp(-omega * h);
    // With omega 10, a spring at rest 1 away from its target keeps 1.5 * e^-0.5, about 0.91, of
    // that distance after 0.05 s.
    spring.value = (d + a * h) * e + spring.target;
    spring.velocity = (a - omega * (d + a * h)) * e;
    if (std::fabs(spring.value - spring.target) < SpringSettleDistance &&
        std::fabs(spring.velocity) < SpringSettleSpeed) {
        SnapSpring(spring);
    }
}

bool SpringMoving(const Spring& spring) {
    // Written so that NaN compares as moving.
    return !(spring.value == spring.target) || !(spring.velocity == 0.0f);
}

} // namespace Quve

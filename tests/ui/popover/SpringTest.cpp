/*
 * Checks the spring stepper against an independent solution and at its edges. A spring is built by
 * hand, passed to StepSpring, which changes it in place, and then read back, with SpringMoving
 * deciding whether more steps are needed. The tests cover accuracy at several step lengths, the
 * limits on a step, an exact stop on the target, and the snapping and NaN cases.
 */
#include "ui/popover/Spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Quve {
namespace {

// The critically damped spring's closed form in double precision: x(t) = (d + (v + w d) t) e^(-w t).
struct Reference {
    double value;
    double velocity;
};

// Here d is the offset from the target, not the position, so callers add the target back. With d =
// -1, v = 0, omega = 26 and t = 0.16 the offset is -5.16 * e^-4.16, about -0.08, which puts a
// spring aimed at 1 near 0.92.
Reference Solve(double d, double v, double omega, double t) {
    const double a = v + omega * d;
    const double e = std::exp(-omega * t);
    return {(d + a * t) * e, (a - omega * (d + a * t)) * e};
}

TEST(Spring, ExactStepFollowsTheClosedFormWhateverTheStepping) {
    struct Case {
        float omega, start, target, velocity, dt;
        int steps;
    };
    // The step lengths have to stay within the stepper's limits, because a clamped step would
    // cover less time than Solve is given.
    for (const Case c : {Case{26, 0, 1, 0, 0.016f, 10}, Case{30, 3, 0, 0, 0.016f, 6},
                         Case{36, 0, 1, 4, 0.008f, 9}, Case{30, 1, 2, -2, 0.05f, 3}}) {
        Spring spring{c.start, c.target, c.velocity, c.omega, 0.0f};
        for (int i = 0; i < c.steps; ++i) {
            StepSpring(spring, c.dt);
        }
        const Reference expected = Solve(c.start - c.target, c.velocity, c.omega, double(c.dt) * c.steps);
        EXPECT_NEAR(spring.value, expected.value + c.target, 2e-6) << c.omega << " " << c.steps;
        EXPECT_NEAR(spring.velocity, expected.velocity, 2e-5) << c.omega << " " << c.steps;
    }
}

TEST(Spring, StepsAreClampedToTheirRange) {
    Spring longStep{0, 1, 0, 26, 0};
    Spring maxStep = longStep;
    StepSpring(longStep, 1.0f);
    StepSpring(maxStep, SpringMaxStep);
    EXPECT_EQ(longStep.value, maxStep.value);

    Spring zeroStep{0, 1, 0, 26, 0};
    Spring minStep = zeroStep;
    StepSpring(zeroStep, 0.0f);
    StepSpring(minStep, SpringMinStep);
    EXPECT_EQ(zeroStep.value, minStep.value);
    EXPECT_GT(zeroStep.value, 0.0f);
}

TEST(Spring, SettlesExactlyOnItsTargetAndStopsMoving) {
    Spring spring{0, 1, 0, 26, 0};
    int steps = 0;
    // The cap of 1000 ends the loop if the spring never comes to rest; the equality checks below
    // then fail.
    while (SpringMoving(spring) && steps < 1000) {
        StepSpring(spring, 0.016f);
        ++steps;
    }
    EXPECT_EQ(spring.value, 1.0f);
    EXPECT_EQ(spring.velocity, 0.0f);
    // About half a second at omega 26, never overshooting on the way.
    EXPECT_GT(steps, 15);
    EXPECT_LT(steps, 60);

    Spring overshootCheck{0, 1, 0, 26, 0};
    for (int i = 0; i < 60; ++i) {
        StepSpring(overshootCheck, 0.016f);
        EXPECT_LE(overshootCheck.value, 1.0f);
    }
}

TEST(Spring, SnapTakesTheTargetAtOnceAndNanCountsAsMoving) {
    Spring snapping{0.2f, 3, 5, 30, 1.0f};
    EXPECT_TRUE(SpringMoving(snapping));
    StepSpring(snapping, 0.016f);
    EXPECT_EQ(snapping.value, 3.0f);
    EXPECT_EQ(snapping.velocity, 0.0f);
    EXPECT_FALSE(SpringMoving(snapping));

    Spring broken{std::numeric_limits<float>::quiet_NaN(), 1, 0, 30, 0};
    EXPECT_TRUE(SpringMoving(broken));
    Spring resting{1, 1, 0, 30, 0};
    EXPECT_FALSE(SpringMoving(resting));
    // Even a tiny velocity counts as moving, so rest is reached only when a step sets the value
    // and velocity exactly.
    resting.velocity = 1e-9f;
    EXPECT_TRUE(SpringMoving(resting));
}

} // namespace
} // namespace Quve

#pragma once

namespace Quve {

// A critically damped spring: the panel's animations ease toward their targets without
// overshoot, at a speed set by omega (1/s).
struct Spring {
    float value = 0.0f;
    float target = 0.0f;
    float velocity = 0.0f;
    float omega = 0.0f;
    float snap = 0.0f; // non-zero when the system asks for reduced motion: targets are taken at once
};

// Once within these of its target (value, and value per second) a spring settles exactly on it.
inline constexpr float SpringSettleDistance = 0.0005f;
inline constexpr float SpringSettleSpeed = 0.001f;
// Steps longer than this are cut, so a stalled timer cannot make a spring jump.
inline constexpr float SpringMinStep = 0.001f;
inline constexpr float SpringMaxStep = 0.05f;

// Advances the spring by dt seconds with the exact solution of the critically damped
// equation, so the motion does not depend on how the time is split into steps.
void StepSpring(Spring& spring, float dt);

// True while the spring is away from its target or still moving (NaN counts as moving).
bool SpringMoving(const Spring& spring);

// Puts the spring on its target at rest.
inline void SnapSpring(Spring& spring) {
    spring.value = spring.target;
    spring.velocity = 0.0f;
}

} // namespace Quve

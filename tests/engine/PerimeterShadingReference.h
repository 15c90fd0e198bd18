#pragma once

#include <span>

#include "common/VectorTypes.h"
#include "engine/LightingParams.h"

// A slow double-precision rendition of the perimeter shading model, written from the model's
// definition rather than from the single-precision code, for comparisons with a tolerance.
namespace QuveTest {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct ReferencePixel {
    double s = 0.0;
    double height = 0.0;
    double wave = 0.0;
    double ripple = 0.0;
    double spectrum = 0.0;
    double comet = 0.0;
    double pan = 0.0;
    double reach = 0.0;
    double d = 0.0;
    bool shaded = false;
    Vec3 sampledLab;
    double energy = 0.0;
    Vec3 lab;
    bool gamutMapped = false;
    Vec3 rgb;
    double pool = 0.0;
    double falloff = 0.0;
    double alpha = 0.0;
    double dither = 0.0;
    double out[4] = {0.0, 0.0, 0.0, 0.0};
    // How far the nearest branch decision (which edge, beyond the reach or not, in gamut or
    // not, a wrap of the comet or the dither) lay from its threshold, in units of what single
    // precision may get wrong there. Below 1 the float model may legitimately branch the other
    // way, so such a sample says nothing about its accuracy.
    double margin = 1e300;
};

ReferencePixel ShadeReference(const Quve::LightingParams& params,
                              std::span<const Quve::Float4, Quve::ControlPointCount> points, double fragX,
                              double fragY);

Vec3 ReferenceLinearSrgbToOklab(Vec3 c);
Vec3 ReferenceOklabToLinearSrgb(Vec3 lab);
Vec3 ReferenceSpline(std::span<const Quve::Float4, Quve::ControlPointCount> points, double sPrime);

} // namespace QuveTest

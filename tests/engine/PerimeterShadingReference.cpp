/*
 * Computes the perimeter light a second time in double precision, as a yardstick for other
 * implementations. ShadeReference turns a pixel into a position s round the display's edge,
 * derives wave, ripple, spectrum and comet from it, and uses them to set how far the light
 * reaches. Pixels beyond the reach return early; the rest get a spline colour, a gamut fit, a
 * falloff and a dither. Intermediate results stay in the ReferencePixel, whose margin records how
 * close the pixel came to a decision that rounding could tip the other way.
 */
#include "tests/engine/PerimeterShadingReference.h"

#include <algorithm>
#include <cmath>

namespace QuveTest {

namespace {

constexpr double TwoPiD = 6.28318530718;

double Sat(double v) {
    return std::clamp(v, 0.0, 1.0);
}

double Mix(double a, double b, double t) {
    return a * (1.0 - t) + b * t;
}

// The edges must differ, as their difference is the divisor. SmoothStep(0.25, 1.0, 0.625) is 0.5.
double SmoothStep(double edge0, double edge1, double v) {
    const double t = Sat((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// Negative values wrap upwards, so Fract(-0.25) is 0.75; positions on the closed loop depend on
// this.
double Fract(double v) {
    return v - std::floor(v);
}

double DistanceToInteger(double v) {
    const double f = Fract(v);
    return std::min(f, 1.0 - f);
}

// Dividing by the tolerance puts pixels, colours and hashes on one scale: 0.0005 px against 1e-3
// gives 0.5, and a value below 1 means too close to call.
void Near(ReferencePixel& pixel, double distance, double tolerance) {
    pixel.margin = std::min(pixel.margin, std::abs(distance) / tolerance);
}

bool AllIn(Vec3 c, double lowest, double highest) {
    return c.x >= lowest && c.x <= highest && c.y >= lowest && c.y <= highest && c.z >= lowest &&
           c.z <= highest;
}

void NearBounds(ReferencePixel& pixel, Vec3 c, double lowest, double highest) {
    for (double channel : {c.x, c.y, c.z}) {
        Near(pixel, channel - lowest, 1e-5);
        Near(pixel, channel - highest, 1e-5);
    }
}

double EncodeSrgb(double v) {
    // Slightly negative input takes the linear branch and stays negative until the final clamp on
    // output.
    return v < 0.0031308 ? 12.92 * v : 1.055 * std::pow(std::max(v, 0.0), 1.0 / 2.4) - 0.055;
}

} // namespace

Vec3 ReferenceLinearSrgbToOklab(Vec3 c) {
    const double l = std::cbrt(std::max(0.0, 0.4122214708 * c.x + 0.5363325363 * c.y + 0.0514459929 * c.z));
    const double m = std::cbrt(std::max(0.0, 0.2119034982 * c.x + 0.6806995451 * c.y + 0.1073969566 * c.z));
    const double s = std::cbrt(std::max(0.0, 0.0883024619 * c.x + 0.2817188376 * c.y + 0.6299787005 * c.z));
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Vec3 ReferenceOklabToLinearSrgb(Vec3 lab) {
    // A whole exponent keeps the sign of a negative base, so colours outside the gamut come out
    // with channels below 0 or above 1, which the gamut fit looks for.
    const double l = std::pow(lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z, 3.0);
    const double m = std::pow(lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z, 3.0);
    const double s = std::pow(lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z, 3.0);
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

Vec3 ReferenceSpline(std::span<const Quve::Float4, Quve::ControlPointCount> points, double sPrime) {
    // The uniform Catmull-Rom basis functions, weighting the four neighbouring points.
    const double sK = Fract(sPrime) * 52.0;
    const int i = static_cast<int>(std::floor(sK));
    const double u = sK - i;
    // The weights sum to 1. At u = 0 they are 0, 1, 0, 0, so the curve passes through its points;
    // at u = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
    const double weights[4] = {0.5 * (-u * u * u + 2.0 * u * u - u),
                               0.5 * (3.0 * u * u * u - 5.0 * u * u + 2.0),
                               0.5 * (-3.0 * u * u * u + 4.0 * u * u + u), 0.5 * (u * u * u - u * u)};
    Vec3 sum;
    for (int j = 0; j < 4; ++j) {
        // The double modulo keeps the index in range across the seam: for i = 0 and j = 0, -1
        // becomes 51.
        const Quve::Float4& point = points[static_cast<size_t>(((i - 1 + j) % 52 + 52) % 52)];
        sum.x += weights[j] * point.x;
        sum.y += weights[j] * point.y;
        sum.z += weights[j] * point.z;
    }
    return sum;
}

ReferencePixel ShadeReference(const Quve::LightingParams& params,
                              std::span<const Quve::Float4, Quve::ControlPointCount> points, double fragX,
                              double fragY) {
    ReferencePixel pixel;
    const double W = params.u_Resolution.x;
    const double H = params.u_Resolution.y;
    const double px = fragX + params.u_Origin.x;
    const double py = fragY + params.u_Origin.y;
    const double baseReach = params.u_Thickness * (1.0 + 0.35 * params.u_PulseModulation);

    // Perimeter coordinate on the inset rectangle.
    const double inset = 0.6 * baseReach;
    const double loX = inset, loY = inset, hiX = W - inset, hiY = H - inset;
    for (double edge : {px - loX, hiX - px, py - loY, hiY - py}) {
        Near(pixel, edge, 1e-3);
    }
    // Min and max are used in this order because std::clamp is undefined when the inset exceeds
    // half the display and the bounds cross. Pixels outside the inset rectangle land on its edge.
    const double cx = std::min(std::max(px, loX), hiX);
    const double cy = std::min(std::max(py, loY), hiY);
    const double perimeter = 2.0 * (W + H);
    pixel.height = 1.0 - (cy - loY) / std::max(hiY - loY, 1.0);
    // Stretches the inset rectangle back to full width, so that s still runs over the whole
    // perimeter.
    const double x = W * (cx - loX) / std::max(hiX - loX, 1.0);
    const double y = H * (cy - loY) / std::max(hiY - loY, 1.0);
    const double distances[4] = {cy - loY, hiX - cx, hiY - cy, cx - loX}; // top, right, bottom, left
    const double nearest = *std::min_element(distances, distances + 4);
    const int edge = static_cast<int>(std::find(distances, distances + 4, nearest) - distances);
    for (int other = 0; other < 4; ++other) {
        // Exact ties at distance 0 are the corner pockets, settled the same way in any precision.
        if (other != edge && !(distances[other] == nearest && nearest == 0.0)) {
            Near(pixel, distances[other] - nearest, 1e-3);
        }
    }
    // Runs clockwise from the top left corner. Adjacent sides agree at their shared corner: top
    // and right both give W at the top right.
    const double along[4] = {x, W + y, W + H + (W - x), 2.0 * W + H + (H - y)};
    // Near a corner the coordinates along the nearest side and along the nearer of its two
    // neighbours meet halfway on the diagonal, where both sides are equally near.
    const int neighbours[4][2] = {{1, 3}, {0, 2}, {1, 3}, {2, 0}};
    const int a = neighbours[edge][0], b = neighbours[edge][1];
    const int next = distances[a] <= distances[b] ? a : b;
    double s = along[edge] / perimeter;
    const double gap = distances[next];
    if (gap > 0.0) {
        // No blending until the nearest side is over a quarter as far as the next one, then up to
        // one half on the diagonal, where both sides give the same mix.
        const double blend = 0.5 * SmoothStep(0.25, 1.0, nearest / gap);
        if (blend > 0.0) {
            Near(pixel, distances[a] - distances[b], 1e-3);
        }
        double sNext = along[next] / perimeter;
        // For s = 0.01 and sNext = 0.99 this gives -0.01, so the halfway mix is 0 and not 0.5 on
        // the opposite side.
        sNext += std::round(s - sNext); // the same point of the loop, on s's side of the seam
        s = Mix(s, sNext, blend);
    }
    s = Fract(s);
    pixel.s = s;

    // Whole numbers of cycles make the wave join up where s wraps from 1 to 0; the shimmer's 31
    // and 7 do the same.
    const double cycles[4] = {3.0, 5.0, 9.0, 14.0};
    const double phase[4] = {params.u_WavePhase.x, params.u_WavePhase.y, params.u_WavePhase.z,
                             params.u_WavePhase.w};
    const double amp[4] = {params.u_WaveAmp.x, params.u_WaveAmp.y, params.u_WaveAmp.z, params.u_WaveAmp.w};
    for (int k = 0; k < 4; ++k) {
        pixel.wave += amp[k] * std::sin(TwoPiD * cycles[k] * s + phase[k]);
    }
    pixel.wave += 0.04 * params.u_Shimmer * std::sin(TwoPiD * 31.0 * s + params.u_ShimmerPhase) *
                  std::sin(TwoPiD * 7.0 * s - 0.6 * params.u_ShimmerPhase);

    for (const Quve::Float4& slot : params.u_Ripples) {
        // Shortest way round the loop, at most 0.5: s = 0.95 and x = 0.05 are 0.1 apart.
        const double ds = std::abs(Fract(s - slot.x + 0.5) - 0.5);
        const double q = (ds - slot.y) / slot.w;
        // The ripple peaks at distance y on both sides of its centre and fades out before the two
        // fronts meet at 0.5.
        pixel.ripple += slot.z * std::exp(-q * q) * (1.0 - SmoothStep(0.32, 0.5, slot.y));
    }

    const double bands[4] = {params.u_Bands.x, params.u_Bands.y, params.u_Bands.z, params.u_Bands.w};
    const double h = 3.0 * Sat(pixel.height);
    // Capped at 2 so that height 1, where h is 3, reads bands 2 and 3 with full weight on the
    // latter.
    const int lower = std::min(static_cast<int>(h), 2);
    const double band = Mix(bands[lower], bands[lower + 1], Sat(h - lower));
    pixel.spectrum = params.u_SpectrumMix * (band - 0.35);

    // A comet that is off may have zero widths, so the divisions are skipped.
    if (params.u_Comet.y > 0.0f) {
        const double delta = Fract(s - params.u_Comet.x + 0.5) - 0.5;
        // Directly opposite the head, delta jumps between -0.5 and 0.5 and the tail switches on or
        // off.
        Near(pixel, 0.5 - std::abs(delta), 1e-5);
        const double head = std::exp(-(delta * delta) / (double(params.u_Comet.z) * params.u_Comet.z));
        const double tail = delta < 0.0 ? 0.8 * std::exp(delta / params.u_Comet.w) : 0.0;
        pixel.comet = params.u_Comet.y * std::max(head, tail);
    }

    const double side = 2.0 * px / W - 1.0;
    pixel.pan = 1.0 + double(params.u_Stereo.x) * params.u_Stereo.y * side;
    const double swell = (1.0 + pixel.wave + 0.55 * pixel.ripple + pixel.spectrum + 0.75 * pixel.comet) *
                         Mix(1.0, pixel.pan, 0.5);
    pixel.reach = std::min(baseReach * std::clamp(swell, 0.35, 1.9), 330.0);

    // Inward distance from the rounded rectangle of corner radius r.
    const double r = 0.9 * baseReach;
    const double vx = std::abs(px - W / 2.0) - (W / 2.0 - r);
    const double vy = std::abs(py - H / 2.0) - (H / 2.0 - r);
    const double outside = std::hypot(std::max(vx, 0.0), std::max(vy, 0.0)) + std::min(std::max(vx, vy), 0.0);
    // Halfway along an edge, 10 px in, outside is r - 10 and d is 10. Pixels beyond the rounded
    // corner get 0.
    pixel.d = std::max(r - outside, 0.0);
    Near(pixel, pixel.d - pixel.reach, 1e-3);
    // A pixel exactly at the reach is still shaded; its falloff is 0, leaving the dither alone.
    if (pixel.d > pixel.reach) {
        return pixel;
    }
    pixel.shaded = true;

    const Vec3 colour = ReferenceSpline(points, s + params.u_Rotation);
    Vec3 lab = params.u_UseOKLab == 1
                   ? colour
                   : ReferenceLinearSrgbToOklab({Sat(colour.x), Sat(colour.y), Sat(colour.z)});
    pixel.sampledLab = lab;
    // Taken before the lift below, so dark control points still give dim light after their
    // lightness is raised.
    pixel.energy = SmoothStep(0.04, 0.42, lab.x);
    // Greys gain most, 1.54 times at vibrance 0.6, and chroma of 0.22 or more is left alone.
    const double gain = 1.0 + 0.9 * params.u_Vibrance * (1.0 - Sat(std::hypot(lab.y, lab.z) / 0.22));
    lab.y *= gain;
    lab.z *= gain;
    lab.x = Mix(lab.x, std::max(lab.x, 0.74), params.u_Lift);
    lab.x = std::min(lab.x + 0.1 * pixel.ripple, 0.97);
    pixel.lab = lab;

    Vec3 rgb = ReferenceOklabToLinearSrgb(lab);
    NearBounds(pixel, rgb, -0.0001, 1.0001);
    if (!AllIn(rgb, -0.0001, 1.0001)) {
        // Bisect the chroma factor six times, then take the secant between the bracket's ends
        // on how far each lies inside the cube.
        pixel.gamutMapped = true;
        auto margin = [](Vec3 c) { return std::min({c.x, 1.0 - c.x, c.y, 1.0 - c.y, c.z, 1.0 - c.z}); };
        // keep is a chroma factor that fits the cube and drop one that does not. Six halvings
        // bring them within 1/64, and the margins, one at least 0 and the other negative, place
        // the crossing between them.
        double keep = 0.0, drop = 1.0;
        double keepMargin = margin(ReferenceOklabToLinearSrgb({lab.x, 0.0, 0.0})), dropMargin = margin(rgb);
        for (int step = 0; step < 6; ++step) {
            const double mid = (keep + drop) / 2.0;
            const Vec3 trial = ReferenceOklabToLinearSrgb({lab.x, lab.y * mid, lab.z * mid});
            NearBounds(pixel, trial, 0.0, 1.0);
            if (AllIn(trial, 0.0, 1.0)) {
                keep = mid;
                keepMargin = margin(trial);
            } else {
                drop = mid;
                dropMargin = margin(trial);
            }
        }
        const double k = keep + (drop - keep) * Sat(keepMargin / (keepMargin - dropMargin));
        rgb = ReferenceOklabToLinearSrgb({lab.x, lab.y * k, lab.z * k});
        rgb = {Sat(rgb.x), Sat(rgb.y), Sat(rgb.z)};
    }
    pixel.rgb = rgb;

    const double spread =
        (1.0 + 0.6 * pixel.wave + 0.9 * pixel.ripple + 0.5 * pixel.spectrum + 0.9 * pixel.comet) * pixel.pan;
    // An active comet dims the light away from itself: at full strength the factor is 0.35 where
    // the comet is 0 and 1.35 at its head.
    pixel.pool = std::clamp(spread, 0.25, 2.2) * Mix(1.0, 0.35 + pixel.comet, Sat(params.u_Comet.y));

    const double depth = Sat(pixel.d / std::max(pixel.reach, 1.0));
    const double t = 1.0 - depth;
    const double taper = t * t * (3.0 - 2.0 * t);
    switch (params.u_ProfileType) {
    case 1:
        pixel.falloff = Sat(0.85 * std::exp(-16.0 * depth) + 0.55 * std::pow(t, 4.0)) * taper;
        break;
    case 2:
        pixel.falloff = 0.8 * std::pow(t, 1.6) * taper;
        break;
    // Unknown profile types share this curve. Its second term reaches 0 at the reach without the
    // taper.
    default:
        pixel.falloff = Sat(0.45 * std::exp(-8.0 * depth) * taper + 0.72 * std::pow(t, 1.7));
        break;
    }
    pixel.alpha = Sat(pixel.falloff * params.u_GlobalIntensity * (1.0 + params.u_PulseModulation) *
                      Mix(0.35, 1.0, pixel.energy) * pixel.pool);

    const double hash = 0.06711056 * fragX + 0.00583715 * fragY;
    Near(pixel, DistanceToInteger(hash), 1e-4);
    // The multiplication by about 53 enlarges an error of 1e-4 in the hash to about 5e-3, hence
    // the wider tolerance.
    Near(pixel, DistanceToInteger(52.9829189 * Fract(hash)), 5e-3);
    pixel.dither = (Fract(52.9829189 * Fract(hash)) - 0.5) / 255.0;

    const double encoded[3] = {EncodeSrgb(rgb.x), EncodeSrgb(rgb.y), EncodeSrgb(rgb.z)};
    for (int channel = 0; channel < 3; ++channel) {
        // Colour is multiplied by alpha after sRGB encoding, and all four channels get the same
        // dither, at most half an 8-bit level.
        pixel.out[channel] = Sat(encoded[channel] * pixel.alpha + pixel.dither);
    }
    pixel.out[3] = Sat(pixel.alpha + pixel.dither);
    return pixel;
}

} // namespace QuveTest

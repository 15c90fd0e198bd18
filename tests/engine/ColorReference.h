/*
 * Turns packed 0xRRGGBB colours into linear light and then OKLab, and OKLab back into linear
 * light, all in double. SrgbToOklab chains SrgbDecode and LinearToOklab; OklabToLinear is the way
 * back and stops at linear values, so no sRGB encoding takes place here. The functions keep no
 * state.
 */
#pragma once

#include <cmath>
#include <cstdint>

// Slow double-precision colour conversions from the published OKLab definition, to hold the
// single-precision engine code against.
namespace QuveTest {

struct Lab {
    double L = 0.0;
    double a = 0.0;
    double b = 0.0;
};

struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

// The two branches split between levels 10 and 11: 10 / 255 is about 0.0392 and is divided, 11 /
// 255 is about 0.0431 and takes the power.
inline double SrgbDecode(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

inline Lab LinearToOklab(Rgb c) {
    const double l = 0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b;
    const double m = 0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b;
    const double s = 0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b;
    // Negative responses are cut to zero before the root, so a colour far outside the gamut does
    // not survive a round trip.
    const double l_ = std::cbrt(std::fmax(l, 0.0));
    const double m_ = std::cbrt(std::fmax(m, 0.0));
    const double s_ = std::cbrt(std::fmax(s, 0.0));
    return {0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
            1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
            0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_};
}

inline Lab SrgbToOklab(uint32_t rgb) {
    return LinearToOklab({SrgbDecode(((rgb >> 16) & 0xFF) / 255.0), SrgbDecode(((rgb >> 8) & 0xFF) / 255.0),
                          SrgbDecode((rgb & 0xFF) / 255.0)});
}

inline Rgb OklabToLinear(Lab c) {
    const double l_ = c.L + 0.3963377774 * c.a + 0.2158037573 * c.b;
    const double m_ = c.L - 0.1055613458 * c.a - 0.0638541728 * c.b;
    const double s_ = c.L - 0.0894841775 * c.a - 1.2914855480 * c.b;
    // Cubing keeps the sign and nothing is clamped, so channels may come back below 0 or above 1.
    const double l = l_ * l_ * l_;
    const double m = m_ * m_ * m_;
    const double s = s_ * s_ * s_;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

} // namespace QuveTest

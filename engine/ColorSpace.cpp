#include "engine/ColorSpace.h"

#include <algorithm>
#include <cmath>

namespace Quve {

float SrgbToLinear(float encoded) {
    return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float linear) {
    return linear < 0.0031308f ? 12.92f * linear
                               : 1.055f * std::pow(std::max(linear, 0.0f), 1.0f / 2.4f) - 0.055f;
}

Float3 SrgbToOklab(uint32_t rgb) {
    const float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(rgb & 0xFF) / 255.0f;
    return LinearSrgbToOklab({SrgbToLinear(r), SrgbToLinear(g), SrgbToLinear(b)});
}

Float3 LinearSrgbToOklab(Float3 c) {
    const float l = 0.4122214708f * c.x + 0.5363325363f * c.y + 0.0514459929f * c.z;
    const float m = 0.2119034982f * c.x + 0.6806995451f * c.y + 0.1073969566f * c.z;
    const float s = 0.0883024619f * c.x + 0.2817188376f * c.y + 0.6299787005f * c.z;
    const float l_ = std::cbrt(std::max(l, 0.0f));
    const float m_ = std::cbrt(std::max(m, 0.0f));
    const float s_ = std::cbrt(std::max(s, 0.0f));
    return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
            1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
            0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

Float3 OklabToLinearSrgb(Float3 lab) {
    const float l_ = lab.x + 0.3963377774f * lab.y + 0.2158037573f * lab.z;
    const float m_ = lab.x - 0.1055613458f * lab.y - 0.0638541728f * lab.z;
    const float s_ = lab.x - 0.0894841775f * lab.y - 1.2914855480f * lab.z;
    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
            -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

Float3 ScaleChroma(Float3 lab, float k, float hueShift) {
    const float chroma = std::sqrt(lab.y * lab.y + lab.z * lab.z);
    float hue = std::atan2(lab.z, lab.y);
    if (hue < 0.0f) {
        hue += TwoPi;
    }
    const float scaled = k * chroma;
    return {lab.x, scaled * std::cos(hue + hueShift), scaled * std::sin(hue + hueShift)};
}

} // namespace Quve

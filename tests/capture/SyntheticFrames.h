#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// Deterministic BGRA frames for the sampler's tests and benchmark.
namespace QuveTest {

struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t rowPitch = 0;
    std::vector<uint8_t> bytes; // exactly (height - 1) * rowPitch + width * 4 bytes

    uint8_t* At(uint32_t x, uint32_t y) { return bytes.data() + y * rowPitch + static_cast<size_t>(x) * 4; }

    void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t r, uint8_t g, uint8_t b) {
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                uint8_t* p = At(x, y);
                p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
            }
        }
    }
};

// rowPitch 0 means tightly packed. The buffer ends right after the last pixel, so a read past
// it is caught by AddressSanitizer.
inline Frame MakeFrame(uint32_t width, uint32_t height, size_t rowPitch = 0) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.rowPitch = rowPitch != 0 ? rowPitch : static_cast<size_t>(width) * 4;
    if (width > 0 && height > 0) {
        frame.bytes.assign((height - 1) * frame.rowPitch + static_cast<size_t>(width) * 4, 0);
    }
    return frame;
}

inline Frame MakeSolidFrame(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b,
                            size_t rowPitch = 0) {
    Frame frame = MakeFrame(width, height, rowPitch);
    frame.Fill(0, 0, width, height, r, g, b);
    return frame;
}

// Something like a picture: smooth colour gradients, grain, a few bright and dark patches
// (icons, windows) and, when barRows is non-zero, black bars of that many rows at the top and
// bottom.
inline Frame MakePictureFrame(uint32_t width, uint32_t height, uint32_t seed, uint32_t barRows = 0,
                              size_t rowPitch = 0) {
    Frame frame = MakeFrame(width, height, rowPitch);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double phase[3] = {unit(random) * 6.283, unit(random) * 6.283, unit(random) * 6.283};
    const double scale = 0.3 + unit(random);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
            const double v = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
            uint8_t* p = frame.At(x, y);
            for (int c = 0; c < 3; ++c) {
                const double wave = 0.5 + 0.45 * std::sin(scale * (3.0 + c) * u + 2.0 * v + phase[c]);
                const int value = static_cast<int>(wave * 255.0) + grain(random);
                p[c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
            p[3] = 255;
        }
    }
    std::uniform_int_distribution<uint32_t> pick(0, 1u << 20);
    for (int patch = 0; patch < 12 && width > 4 && height > 4; ++patch) {
        const uint32_t x0 = pick(random) % width, y0 = pick(random) % height;
        const uint32_t x1 = std::min(width, x0 + 1 + pick(random) % std::max(width / 12, 1u));
        const uint32_t y1 = std::min(height, y0 + 1 + pick(random) % std::max(height / 12, 1u));
        const uint8_t level = patch % 2 == 0 ? 250 : 8;
        frame.Fill(x0, y0, x1, y1, level, static_cast<uint8_t>(level - patch % 3), level);
    }
    if (barRows > 0) {
        frame.Fill(0, 0, width, std::min(barRows, height), 0, 0, 0);
        frame.Fill(0, height - std::min(barRows, height), width, height, 0, 0, 0);
    }
    return frame;
}

} // namespace QuveTest

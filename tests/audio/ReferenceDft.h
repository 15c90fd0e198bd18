#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

// Slow double-precision references and deterministic signals shared by the audio tests.
namespace QuveTest {

constexpr double Pi = 3.14159265358979323846;

// Direct DFT of a real signal at one bin: sum x[n] e^(-2 pi i k n / N). The angle table makes
// it cheap enough to evaluate every band bin of a 2048-point frame per test frame.
class ReferenceDft {
public:
    explicit ReferenceDft(size_t size) : n(size), cosine(size), sine(size) {
        for (size_t i = 0; i < size; ++i) {
            const double angle = 2.0 * Pi * static_cast<double>(i) / static_cast<double>(size);
            cosine[i] = std::cos(angle);
            sine[i] = std::sin(angle);
        }
    }

    template <typename T>
    std::complex<double> Bin(const T* x, size_t k) const {
        double re = 0.0;
        double im = 0.0;
        size_t phase = 0;
        for (size_t i = 0; i < n; ++i) {
            re += static_cast<double>(x[i]) * cosine[phase];
            im -= static_cast<double>(x[i]) * sine[phase];
            phase = (phase + k) % n;
        }
        return {re, im};
    }

private:
    size_t n;
    std::vector<double> cosine;
    std::vector<double> sine;
};

// Reproducible noise in -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed) {}
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<double>(state >> 8) / 8388608.0 - 1.0);
    }

private:
    uint32_t state;
};

// amplitude * sin(2 pi frequency t) at 48 kHz, from sample `start` on.
inline std::vector<float> Sine(double frequency, double amplitude, size_t count, size_t start = 0) {
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(
            amplitude * std::sin(2.0 * Pi * frequency * static_cast<double>(start + i) / 48000.0));
    }
    return out;
}

} // namespace QuveTest

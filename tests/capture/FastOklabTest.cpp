#include "capture/FastOklab.h"

#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/ColorSpace.h"
#include "tests/capture/ReferenceZoneSampler.h"

namespace Quve {
namespace {

using Reference = QuveTest::ReferenceZoneSampler<double>;

TEST(FastOklab, DecodeTableHoldsTheNearestFloatOfEveryCode) {
    const std::array<float, 256>& table = SrgbDecodeTable();
    for (int code = 0; code < 256; ++code) {
        const long double v = code / 255.0L;
        const long double exact = v <= 0.04045L ? v / 12.92L : std::pow((v + 0.055L) / 1.055L, 2.4L);
        const float value = table[static_cast<size_t>(code)];
        // Nearest: no other float is closer to the exact value.
        EXPECT_LE(std::fabs(value - exact), std::fabs(std::nextafter(value, 2.0f) - exact)) << code;
        EXPECT_LE(std::fabs(value - exact), std::fabs(std::nextafter(value, -1.0f) - exact)) << code;
        // The engine works in f32 throughout, so it lands within a few ulp of the exact value.
        EXPECT_NEAR(value, SrgbToLinear(static_cast<float>(code) / 255.0f), 5e-7f * value + 1e-12f) << code;
    }
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[255], 1.0f);
}

// The sampler adds three rows of the LMS table instead of mixing the decoded channels: the
// same products added in the same order, so the same bits, whatever the colour.
TEST(FastOklab, LmsTableRowsGiveTheBitsOfTheDecodedMix) {
    const std::array<float, 256>& decode = SrgbDecodeTable();
    const SrgbLmsTable& lms = SrgbToLmsTable();
    const int codes[] = {0, 1, 2, 9, 10, 11, 37, 64, 127, 128, 200, 254, 255, 3, 99, 171};
    for (int red : codes) {
        for (int green : codes) {
            for (size_t first = 0; first < std::size(codes); first += 4) {
                const size_t r = static_cast<size_t>(red), g = static_cast<size_t>(green);
                Simd4 samples[4];
                alignas(16) float linearBlue[4];
                for (size_t lane = 0; lane < 4; ++lane) {
                    const size_t b = static_cast<size_t>(codes[first + lane]);
                    samples[lane] = Load4(lms.red[r]) + Load4(lms.green[g]) + Load4(lms.blue[b]);
                    linearBlue[lane] = decode[b];
                }
                Transpose4(samples[0], samples[1], samples[2], samples[3]);
                alignas(16) float unused[4];
                Store4(unused, samples[3]);
                Simd4 table[3], mixed[3];
                LmsToOklab4(samples[0], samples[1], samples[2], table[0], table[1], table[2]);
                LinearSrgbToOklab4(Splat4(decode[r]), Splat4(decode[g]), Load4(linearBlue), mixed[0],
                                   mixed[1], mixed[2]);
                for (size_t channel = 0; channel < 3; ++channel) {
                    alignas(16) float fromTable[4], fromMix[4];
                    Store4(fromTable, table[channel]);
                    Store4(fromMix, mixed[channel]);
                    for (size_t lane = 0; lane < 4; ++lane) {
                        EXPECT_EQ(std::bit_cast<uint32_t>(fromTable[lane]),
                                  std::bit_cast<uint32_t>(fromMix[lane]))
                            << red << " " << green << " " << codes[first + lane] << " channel " << channel;
                        EXPECT_EQ(unused[lane], 0.0f);
                    }
                }
            }
        }
    }
}

// The sampler takes the cube roots of sums of table entries without clearing tiny lanes first
// (CbrtStartZeroOrAbove4, tested in Simd4Test), which holds only while every entry is 0 or well
// above 1e-30.
TEST(FastOklab, LmsTableEntriesAreZeroOrFarAboveTheRootsTinyRange) {
    const SrgbLmsTable& lms = SrgbToLmsTable();
    for (const auto* channel : {lms.red, lms.green, lms.blue}) {
        for (size_t code = 0; code < 256; ++code) {
            for (size_t row = 0; row < 3; ++row) {
                const float entry = channel[code][row];
                EXPECT_TRUE(entry == 0.0f || entry >= 1e-5f) << code << " " << row << " " << entry;
            }
            EXPECT_EQ(channel[code][3], 0.0f) << code;
        }
    }
}

TEST(FastOklab, AgreesWithTheEngineAndDoublePrecisionOnAColourLattice) {
    const std::array<float, 256>& decode = SrgbDecodeTable();
    double worstEngine = 0.0, worstExact = 0.0;
    int codes[] = {0, 1, 2, 10, 11, 12, 127, 128, 254, 255};
    std::vector<int> lattice(codes, codes + std::size(codes));
    for (int code = 3; code < 255; code += 6) {
        lattice.push_back(code);
    }
    for (int red : lattice) {
        for (int green : lattice) {
            for (size_t i = 0; i + 4 <= lattice.size(); i += 4) {
                alignas(16) float r[4], g[4], b[4], outL[4], outA[4], outB[4];
                for (int lane = 0; lane < 4; ++lane) {
                    r[lane] = decode[static_cast<size_t>(red)];
                    g[lane] = decode[static_cast<size_t>(green)];
                    b[lane] = decode[static_cast<size_t>(lattice[i + static_cast<size_t>(lane)])];
                }
                Simd4 lightness, a, bb;
                LinearSrgbToOklab4(Load4(r), Load4(g), Load4(b), lightness, a, bb);
                Store4(outL, lightness);
                Store4(outA, a);
                Store4(outB, bb);
                for (int lane = 0; lane < 4; ++lane) {
                    const int blue = lattice[i + static_cast<size_t>(lane)];
                    const Float3 engine = SrgbToOklab(static_cast<uint32_t>(red << 16 | green << 8 | blue));
                    const Reference::Lab exact =
                        Reference::ToOklab(Reference::Decode(static_cast<uint8_t>(red)),
                                           Reference::Decode(static_cast<uint8_t>(green)),
                                           Reference::Decode(static_cast<uint8_t>(blue)));
                    worstEngine = std::max({worstEngine, std::fabs(double(outL[lane]) - engine.x),
                                            std::fabs(double(outA[lane]) - engine.y),
                                            std::fabs(double(outB[lane]) - engine.z)});
                    worstExact = std::max({worstExact, std::fabs(outL[lane] - exact.l),
                                           std::fabs(outA[lane] - exact.a), std::fabs(outB[lane] - exact.b)});
                }
            }
        }
    }
    EXPECT_LT(worstEngine, 1e-6);
    EXPECT_LT(worstExact, 1e-6);
}

} // namespace
} // namespace Quve

// Built three times: with the SSE2 lanes, with the plain C++ lanes (QUVE_SIMD4_PORTABLE) and
// with the AVX2 lanes (where the processor has them).
#include "common/Simd4.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(Simd4, CubeRootIsWithinTwoUlpAndZeroForBlack) {
    double worst = 0.0;
    for (double x = 1.01e-30; x < 1e30; x *= x < 1e-9 || x > 4.0 ? 1.01 : 1.0001) {
        const float in[4] = {static_cast<float>(x), static_cast<float>(x * 1.00003),
                             static_cast<float>(x * 1.00005), static_cast<float>(x * 1.00007)};
        float out[4];
        Store4(out, Cbrt4(Load4(in)));
        for (int lane = 0; lane < 4; ++lane) {
            const double exact = std::cbrt(static_cast<double>(in[lane]));
            worst = std::max(worst, std::fabs(out[lane] - exact) / exact);
        }
    }
    EXPECT_LT(worst, 2.4e-7); // two units in the last place of a float near 1

    const float edges[][4] = {{0.0f, -0.0f, -1.0f, std::numeric_limits<float>::denorm_min()},
                              {1e-35f, 1e-30f, std::numeric_limits<float>::min(), -1e30f}};
    for (const auto& lanes : edges) {
        float out[4];
        Store4(out, Cbrt4(Load4(lanes)));
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_EQ(out[lane], 0.0f) << lanes[lane];
        }
    }
}

// The pixel lanes of the software overlay's spread: a word's bytes become lanes and back, whole
// numbers cut towards zero, lane 3 (the alpha of a B, G, R, A pixel) spread to every lane.
TEST(Simd4, BytesBecomeLanesAndBack) {
    const uint32_t words[] = {0x00000000u, 0xFFFFFFFFu, 0x80FF0001u, 0x12345678u, 0x01020304u};
    for (const uint32_t word : words) {
        float lanes[4];
        Store4(lanes, BytesToLanes4(word));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(lanes[i], static_cast<float>((word >> (8 * i)) & 0xFFu)) << std::hex << word;
        }
        EXPECT_EQ(LanesToBytes4(BytesToLanes4(word)), word);
    }
    const float fractions[4] = {0.999f, 254.99f, 17.5f, 255.0f};
    EXPECT_EQ(LanesToBytes4(Load4(fractions)), 0xFF11FE00u);

    const float alpha[4] = {1.0f, 2.0f, 3.0f, 4.5f};
    float spread[4];
    Store4(spread, BroadcastLane3(Load4(alpha)));
    for (const float lane : spread) {
        EXPECT_EQ(lane, 4.5f);
    }
}

// The FFT's first pass turns two interleaved complex numbers a quarter turn clockwise; a sign
// lost or a pair swapped the wrong way shows in one of the lanes.
TEST(Simd4, PairsTimesMinusISwapsEachPairAndNegatesItsNewImaginaryPart) {
    const float lanes[4] = {1.5f, -2.25f, 0.0f, 3.0f};
    float turned[4];
    Store4(turned, PairsTimesMinusI4(Load4(lanes)));
    EXPECT_EQ(turned[0], -2.25f);
    EXPECT_EQ(turned[1], -1.5f);
    EXPECT_EQ(turned[2], 3.0f);
    EXPECT_EQ(turned[3], -0.0f);
    EXPECT_TRUE(std::signbit(turned[3]));
}

// The zone sampler's histogram finds the samples of one slice by these masks.
TEST(Simd4, LessMaskHasOneBitPerLaneWhereALaneIsLess) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a[4];
        float b[4];
        unsigned mask;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f, 4.0f}, {2.0f, 2.0f, 2.0f, 5.0f}, 0b1001u},
        {{-1.0f, 0.0f, -0.0f, 7.0f}, {0.0f, -0.0f, 0.0f, 7.0f}, 0b0001u}, // equal is not less
        {{nan, 1.0f, 0.0f, nan}, {1.0f, nan, 1.0f, nan}, 0b0100u},        // NaN compares false
        {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 0b1111u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LessMask4(Load4(c.a), Load4(c.b)), c.mask) << c.mask;
    }
}

// The zone sampler's start of the cube roots of LMS sums, which are 0 or far above 1e-30: the
// same bits as CbrtStart4 there, without clearing tiny lanes first.
TEST(Simd4, CubeRootStartForZeroOrLargerLanesMatchesTheClearingOne) {
    alignas(16) const float lanes[][4] = {{0.0f, 1.0001e-30f, 1.5e-5f, 0.5f}, {1.0f, 3.0f, 2e-10f, 1e30f}};
    for (const auto& four : lanes) {
        const CbrtParts4 cleared = CbrtStart4(LoadAligned4(four));
        const CbrtParts4 kept = CbrtStartZeroOrAbove4(LoadAligned4(four));
        alignas(16) float expected[2][4], actual[2][4];
        Store4(expected[0], cleared.rough);
        Store4(expected[1], cleared.u);
        Store4(actual[0], kept.rough);
        Store4(actual[1], kept.u);
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_EQ(std::bit_cast<uint32_t>(actual[0][lane]), std::bit_cast<uint32_t>(expected[0][lane]))
                << four[lane];
            EXPECT_EQ(std::bit_cast<uint32_t>(actual[1][lane]), std::bit_cast<uint32_t>(expected[1][lane]))
                << four[lane];
        }
    }
}

// The zone sampler's search for the samples of one histogram bucket among their bucket bytes.
TEST(Simd4, EqualBytesMaskHasOneBitPerMatchingByte) {
    struct Case {
        uint8_t value;
        unsigned mask;
    };
    const uint8_t bytes[17] = {7, 0, 7, 255, 128, 7, 1, 6, 8, 7, 0, 0, 255, 127, 129, 7, 7};
    const Case cases[] = {{7, 0b1000'0010'0010'0101u},
                          {0, 0b0000'1100'0000'0010u},
                          {255, 0b0001'0000'0000'1000u},
                          {128, 0b0000'0000'0001'0000u},
                          {42, 0u}};
    for (const Case& c : cases) {
        EXPECT_EQ(EqualBytesMask16(bytes, c.value), c.mask) << int(c.value);
    }
    // Unaligned: the sixteen from the second byte on.
    EXPECT_EQ(EqualBytesMask16(bytes + 1, 7), 0b1100'0001'0001'0010u);
}

// The zone sampler's ranking keys: the bits of each lane above its index, so that keys of
// non-negative values order by value first and by index among equals.
TEST(Simd4, IndexedBitsOrderByValueThenIndex) {
    const float lanes[4] = {0.5f, 0.0f, 3e-39f, 0.5f};
    uint64_t keys[4];
    StoreIndexedBits4(keys, Load4(lanes), 200);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(keys[i] >> 32, std::bit_cast<uint32_t>(lanes[i])) << i;
        EXPECT_EQ(keys[i] & 0xFFFFFFFFu, 200u + i) << i;
    }
    EXPECT_LT(keys[1], keys[2]); // 0 before a subnormal
    EXPECT_LT(keys[2], keys[0]);
    EXPECT_LT(keys[0], keys[3]); // equal values: the lower index first
}

// The perimeter shading's lanes must equal its scalar steps bit for bit: std::floor's signed
// zeros, infinities and NaNs, whole numbers from 2^23 up, and the halves and fractions below.
TEST(Simd4, FloorIsStdFloorBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values = {
        0.0f,       -0.0f,       0.5f, -0.5f, 1.0f, -1.0f, 0.99999994f, -0.99999994f, 8388607.5f, -8388607.5f,
        8388608.0f, -8388609.0f, 3e9f, -3e9f, inf,  -inf,  nan,         1e-45f,       -1e-45f};
    for (float x = -70.0f; x < 70.0f; x += 0.0371f) {
        values.push_back(x);
    }
    values.resize((values.size() + 3) / 4 * 4, 0.25f);
    for (std::size_t i = 0; i < values.size(); i += 4) {
        float out[4];
        Store4(out, Floor4(Load4(&values[i])));
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const float expected = std::floor(values[i + lane]);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(out[lane]));
            } else {
                EXPECT_EQ(std::bit_cast<uint32_t>(out[lane]), std::bit_cast<uint32_t>(expected))
                    << values[i + lane];
            }
        }
    }
}

// Comparisons with a NaN are false, as in scalar code; a selection takes each lane from one
// side by its mask; masks combine lane by lane.
TEST(Simd4, MasksSelectLaneByLane) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float a[4] = {1.0f, 2.0f, nan, -0.0f};
    const float b[4] = {2.0f, 2.0f, 1.0f, 0.0f};
    EXPECT_EQ(LaneBits4(Less4(Load4(a), Load4(b))), 0b0001u);
    EXPECT_EQ(LaneBits4(LessEqual4(Load4(a), Load4(b))), 0b1011u);
    EXPECT_EQ(LaneBits4(Equal4(Load4(a), Load4(b))), 0b1010u); // -0 equals +0
    const Mask4 less = Less4(Load4(a), Load4(b));
    const Mask4 equal = Equal4(Load4(a), Load4(b));
    EXPECT_EQ(LaneBits4(less | equal), 0b1011u);
    EXPECT_EQ(LaneBits4(less & equal), 0b0000u);
    EXPECT_EQ(LaneBits4(AndNot4(LessEqual4(Load4(a), Load4(b)), less)), 0b1010u);
    float picked[4];
    Store4(picked, Select4(equal, Load4(a), Load4(b)));
    EXPECT_EQ(picked[0], 2.0f);
    EXPECT_EQ(picked[1], 2.0f);
    EXPECT_EQ(picked[2], 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(picked[3]), std::bit_cast<uint32_t>(-0.0f));
    const float numerator[4] = {1.0f, -6.0f, 0.0f, 7.0f};
    const float denominator[4] = {3.0f, 4.0f, 5.0f, 0.0f};
    Store4(picked, Load4(numerator) / Load4(denominator));
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(picked[lane], numerator[lane] / denominator[lane]) << lane;
    }
}

// Four pixels' lanes as sixteen consecutive bytes, each lane cut to its integer part.
TEST(Simd4, SixteenBytesFromFourPixels) {
    const float pixels[4][4] = {{0.0f, 1.5f, 254.99f, 255.0f},
                                {17.0f, 18.2f, 19.9f, 20.0f},
                                {128.5f, 0.25f, 64.0f, 200.0f},
                                {3.0f, 2.0f, 1.0f, 0.0f}};
    uint8_t bytes[17];
    bytes[16] = 0xA5;
    LanesToBytes16(bytes, Load4(pixels[0]), Load4(pixels[1]), Load4(pixels[2]), Load4(pixels[3]));
    for (int p = 0; p < 4; ++p) {
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_EQ(bytes[4 * p + lane], static_cast<uint8_t>(pixels[p][lane])) << p << ' ' << lane;
        }
    }
    EXPECT_EQ(bytes[16], 0xA5); // nothing past the sixteenth byte
}

// Lane 0's product 1 + 2^-11 + 2^-24 needs 25 bits: rounded on its own it loses the 2^-24 that
// is all a fused sum leaves. The other lanes are exact either way and catch a swapped sign.
TEST(Simd4, MultiplyAddsRoundOnceOnlyInTheAvx2Build) {
    const float a[4] = {1.0f + 0x1p-12f, 3.0f, -2.0f, 0.5f};
    const float b[4] = {1.0f + 0x1p-12f, 4.0f, 5.0f, 0.25f};
    const float c[4] = {1.0f + 0x1p-11f, 1.0f, -1.0f, -0.125f};
    struct Case {
        const char* name;
        Simd4 (*operation)(Simd4, Simd4, Simd4);
        double productSign;
        double addendSign;
    };
    const Case cases[] = {{"MulAdd4 with -c",
                           [](Simd4 x, Simd4 y, Simd4 z) { return MulAdd4(x, y, Splat4(0.0f) - z); }, 1.0,
                           -1.0},
                          {"MulSub4", MulSub4, 1.0, -1.0},
                          {"NegMulAdd4", NegMulAdd4, -1.0, 1.0}};
    for (const Case& test : cases) {
        float out[4];
        Store4(out, test.operation(Load4(a), Load4(b), Load4(c)));
        for (int lane = 0; lane < 4; ++lane) {
            // The product of two floats is exact in a double, and so is this sum.
            const double exact =
                test.productSign * a[lane] * static_cast<double>(b[lane]) + test.addendSign * c[lane];
            const float product = a[lane] * b[lane];
            const float separately = static_cast<float>(test.productSign) * product +
                                     static_cast<float>(test.addendSign) * c[lane];
#if defined(QUVE_SIMD4_AVX2_FMA)
            const float expected = static_cast<float>(exact);
#else
            const float expected = separately;
#endif
            EXPECT_EQ(std::bit_cast<uint32_t>(out[lane]), std::bit_cast<uint32_t>(expected))
                << test.name << " lane " << lane << ": " << out[lane] << " fused " << exact << " unfused "
                << separately;
        }
    }
}

#if defined(QUVE_SIMD4_SSE2) && defined(__GNUC__)
// GCC's own reading of the processor's features is the yardstick.
TEST(Simd4, CpuHasAvx2FmaAgreesWithTheCompilersCheck) {
    __builtin_cpu_init();
    const bool expected = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    EXPECT_EQ(CpuHasAvx2Fma(), expected);
    EXPECT_EQ(FastestKernelBuild(), expected ? KernelBuild::Avx2Fma : KernelBuild::Baseline);
}
#endif

} // namespace
} // namespace Quve

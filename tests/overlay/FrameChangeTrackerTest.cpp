#include "overlay/FrameChangeTracker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace Quve {
namespace {

class FrameChangeTrackerTest : public testing::Test {
protected:
    FrameChangeTrackerTest() {
        params.u_Resolution = {1920.0f, 1080.0f};
        params.u_Thickness = 130.0f;
        params.u_GlobalIntensity = 0.8f;
        for (int i = 0; i < ControlPointCount; ++i) {
            points[i] = {0.7f, 0.01f * static_cast<float>(i), -0.02f, 1.0f};
        }
    }

    FrameChangeTracker tracker;
    LightingParams params;
    std::array<Float4, ControlPointCount> points{};
};

TEST_F(FrameChangeTrackerTest, IdenticalFramesDrawOnce) {
    EXPECT_FALSE(tracker.HasLastFrame());
    EXPECT_TRUE(tracker.Accept(params, points));
    EXPECT_TRUE(tracker.HasLastFrame());
    EXPECT_FALSE(tracker.Accept(params, points));
    EXPECT_FALSE(tracker.Accept(params, points));
}

TEST_F(FrameChangeTrackerTest, FirstFrameAfterResetIsAlwaysDrawn) {
    ASSERT_TRUE(tracker.Accept(params, points));
    tracker.Reset();
    EXPECT_FALSE(tracker.HasLastFrame());
    EXPECT_TRUE(tracker.Accept(params, points));
    EXPECT_FALSE(tracker.Accept(params, points));
}

TEST_F(FrameChangeTrackerTest, PointMovementsBelowTheToleranceAreNotDrawn) {
    // Values around zero keep the arithmetic exact, so the boundary is tested as written.
    struct Case {
        const char* what;
        int component; // 0 x, 1 y, 2 z, 3 w
        float delta;
        bool drawn;
    };
    const Case cases[] = {
        {"z just below", 2, 0.00049f, false},
        {"z at the tolerance", 2, 0.0005f, true},
        {"z far", 2, 0.25f, true},
        {"x at the tolerance", 0, -0.0005f, true},
        {"y just below", 1, -0.00049f, false},
        {"y at the tolerance", 1, 0.0005f, true},
        {"w ignored", 3, 1.0f, false},
    };
    for (const Case& c : cases) {
        for (int index : {0, 27, ControlPointCount - 1}) {
            std::array<Float4, ControlPointCount> base = points;
            base[index] = {0.0f, 0.0f, 0.0f, 0.0f};
            FrameChangeTracker fresh;
            ASSERT_TRUE(fresh.Accept(params, base));
            std::array<Float4, ControlPointCount> moved = base;
            float* components[] = {&moved[index].x, &moved[index].y, &moved[index].z, &moved[index].w};
            *components[c.component] += c.delta;
            EXPECT_EQ(fresh.Accept(params, moved), c.drawn) << c.what << ", point " << index;
        }
    }
}

TEST_F(FrameChangeTrackerTest, SmallMovementsDoNotCreepPastTheTolerance) {
    // The reference is the frame last drawn, not the last one offered: many small steps add up
    // to a drawn frame once they pass the tolerance together.
    ASSERT_TRUE(tracker.Accept(params, points));
    std::array<Float4, ControlPointCount> moving = points;
    moving[5].x = 0.0f;
    ASSERT_TRUE(tracker.Accept(params, moving));
    int drawn = 0;
    for (int step = 1; step <= 10; ++step) {
        // Steps of 2^-12 (about 0.000244) are exact in binary floating point.
        moving[5].x = 0.000244140625f * static_cast<float>(step);
        drawn += tracker.Accept(params, moving) ? 1 : 0;
    }
    // Every third step has moved 0.00073 from the frame last drawn: steps 3, 6 and 9.
    EXPECT_EQ(drawn, 3);
}

TEST_F(FrameChangeTrackerTest, AnyParameterByteCounts) {
    params.u_Shimmer = 0.3f; // with shimmer, its phase counts as well
    ASSERT_TRUE(tracker.Accept(params, points));
    for (std::size_t offset = 0; offset < sizeof(LightingParams); offset += 4) {
        LightingParams changed = params;
        unsigned char bytes[sizeof(LightingParams)];
        std::memcpy(bytes, &changed, sizeof(bytes));
        bytes[offset] ^= 0x01;
        std::memcpy(&changed, bytes, sizeof(bytes));
        EXPECT_TRUE(tracker.Accept(changed, points)) << "offset " << offset;
        // Back to the original: it differs from the frame just drawn, so it is drawn again.
        EXPECT_TRUE(tracker.Accept(params, points)) << "offset " << offset;
    }
    // The smallest possible float change still counts (exact comparison of the parameters).
    LightingParams nudged = params;
    nudged.u_Rotation = 1e-30f;
    EXPECT_TRUE(tracker.Accept(nudged, points));
}

TEST_F(FrameChangeTrackerTest, ShimmerPhaseCountsOnlyWhileThereIsShimmer) {
    struct Case {
        const char* what;
        float lastShimmer;
        float nextShimmer;
        bool drawn; // when only the phase (and the amount, as given) changes
    };
    const Case cases[] = {
        {"no shimmer in either frame", 0.0f, 0.0f, false},
        {"shimmer in both frames", 0.2f, 0.2f, true},
        {"shimmer fading out", 0.2f, 0.0f, true},
        {"shimmer starting", 0.0f, 0.2f, true},
    };
    for (const Case& c : cases) {
        FrameChangeTracker fresh;
        LightingParams last = params;
        last.u_Shimmer = c.lastShimmer;
        last.u_ShimmerPhase = 1.0f;
        ASSERT_TRUE(fresh.Accept(last, points));
        LightingParams next = last;
        next.u_Shimmer = c.nextShimmer;
        next.u_ShimmerPhase = 1.2f;
        EXPECT_EQ(fresh.Accept(next, points), c.drawn) << c.what;
    }
    // Any other field still counts while the phase is ignored.
    FrameChangeTracker fresh;
    ASSERT_TRUE(fresh.Accept(params, points));
    LightingParams next = params;
    next.u_ShimmerPhase += 0.2f;
    next.u_Rotation += 0.01f;
    EXPECT_TRUE(fresh.Accept(next, points));
}

TEST_F(FrameChangeTrackerTest, ALightThatStaysOutIsNotRedrawn) {
    struct Case {
        const char* what;
        float lastIntensity;
        float nextIntensity;
        bool drawn; // when the waves, colours and intensity change as given
    };
    const Case cases[] = {
        {"out in both frames", 0.0f, 0.0f, false},
        {"fading out to zero", 0.05f, 0.0f, true},
        {"coming back", 0.0f, 0.05f, true},
        {"lit in both frames", 0.5f, 0.5f, true},
    };
    for (const Case& c : cases) {
        FrameChangeTracker fresh;
        LightingParams last = params;
        last.u_GlobalIntensity = c.lastIntensity;
        ASSERT_TRUE(fresh.Accept(last, points));
        LightingParams next = last;
        next.u_GlobalIntensity = c.nextIntensity;
        next.u_WavePhase.x += 0.3f;
        std::array<Float4, ControlPointCount> moved = points;
        moved[7].x += 0.2f;
        EXPECT_EQ(fresh.Accept(next, moved), c.drawn) << c.what;
    }
    // The first frame after a rebuild is drawn even at zero intensity, so the surface is cleared.
    FrameChangeTracker fresh;
    LightingParams out = params;
    out.u_GlobalIntensity = 0.0f;
    EXPECT_TRUE(fresh.Accept(out, points));
}

} // namespace
} // namespace Quve

/*
 * Pins the arithmetic of Transform2D and RectF with plain values, without drawing anything.
 */
#include "ui/canvas/Canvas.h"

#include <gtest/gtest.h>

namespace Quve {
namespace {

TEST(Transform2D, ScaleAboutKeepsItsPivotAndScalesDistances) {
    const Transform2D t = Transform2D::ScaleAbout(0.97f, 160, 372);
    const PointF pivot = t.Apply({160, 372});
    EXPECT_FLOAT_EQ(pivot.x, 160);
    EXPECT_FLOAT_EQ(pivot.y, 372);
    const PointF corner = t.Apply({0, 0});
    EXPECT_FLOAT_EQ(corner.x, 160 - 0.97f * 160);
    EXPECT_FLOAT_EQ(corner.y, 372 - 0.97f * 372);
}

TEST(Transform2D, ThenAppliesThisFirst) {
    const Transform2D scale = Transform2D::ScaleAbout(2, 0, 0);
    const Transform2D move = Transform2D::Translation(10, 0);
    // The scale takes (1, 1) to (2, 2) and the move then gives (12, 2). The other way round, x
    // becomes 11 first and doubles to 22.
    EXPECT_EQ(scale.Then(move).Apply({1, 1}), (PointF{12, 2}));
    EXPECT_EQ(move.Then(scale).Apply({1, 1}), (PointF{22, 2}));
}

TEST(RectF, EdgesCountAsInsideAndEmptinessNeedsBothExtents) {
    const RectF r{10, 20, 30, 40};
    EXPECT_TRUE(r.Contains(10, 20));
    EXPECT_TRUE(r.Contains(30, 40));
    EXPECT_FALSE(r.Contains(30.01f, 40));
    EXPECT_FALSE(r.IsEmpty());
    // One zero extent is enough to be empty: this rectangle is 20 high but has no width.
    EXPECT_TRUE((RectF{10, 20, 10, 40}).IsEmpty());
    EXPECT_TRUE((RectF{}).IsEmpty());
    EXPECT_EQ(r.Inflated(4), (RectF{6, 16, 34, 44}));
}

} // namespace
} // namespace Quve

/*
 * Checks the record that steers the post-processing of decoded laser points, then the point
 * helpers that read it. The first tests pin down reset, equality and copying of the record. The
 * later ones fill a fresh record with filter flags, ranges or reference-line values and pass
 * single points to the filter, which answers whether a point is to be removed, or to the
 * calibration, which changes the point in place. Both double and float point types are tried, so
 * the overloads have to agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "device/QxLaserResultAfterProcParam.h"
#include "blocks/QxLumoInnerUtils.h"

using P = SQxLaserResultAfterProcParam;

TEST(AfterProcParam, ResetEqualsDefaultAndKeepsXRange) {
    P a;
    a.bIsCalibration = 1;
    a.nFlip = 1;
    a.nCaptureInterval = 5;
    a.bFillPoint = 1;
    a.nFillEndRow = 9;
    a.bKeepFrontPoint = 0;
    a.dXRange[1] = 3.0;
    a.Reset();
    // This holds although the X range still differs from the default, because equality looks at a
    // range only while a filter for its axis is switched on.
    EXPECT_TRUE(a == P());
    EXPECT_EQ(a.dXRange[1], 3.0);
    EXPECT_EQ(a.nCaptureInterval, 1u);
    EXPECT_EQ(a.bKeepFrontPoint, 1);
}

// Every field that changes decoded points must make records unequal.
TEST(AfterProcParam, EqualityTable) {
    struct Case {
        // The name also steers the loop below: a case whose name contains "range" gets its filter
        // flags copied into the base record. Without that word the differing flags alone would
        // make the records unequal and the range would go untested.
        const char* name;
        std::function<void(P&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"dXOffset within 1e-8", [](P& p) { p.dXOffset += 5e-9; }, true},
        {"dXOffset beyond 1e-8", [](P& p) { p.dXOffset += 2e-8; }, false},
        {"dFrameOffset", [](P& p) { p.dFrameOffset = 1; }, false},
        {"rotation -0.0 vs 0.0", [](P& p) { p.sRefLaserLine.dRotate[4] = -0.0; }, false},
        {"dRefX", [](P& p) { p.sRefLaserLine.dRefX = 1; }, false},
        {"dMaxDeviation", [](P& p) { p.sRefLaserLine.dMaxDeviation = 1; }, false},
        {"calibration flag", [](P& p) { p.bIsCalibration = 1; }, false},
        {"filter flags", [](P& p) { p.nFilterFlags = kQxFilterKeepY; }, false},
        {"Y range, no filter", [](P& p) { p.dYRange[0] = 4; }, true},
        {"X range, only X filter",
         [](P& p) {
             p.nFilterFlags = kQxFilterKeepX;
             p.dXRange[1] = 1;
         },
         false},
        {"Z range with Y and Z filters",
         [](P& p) {
             // Two filters are on, so the comparison must not stop at the first active axis: Y is
             // equal here and only Z differs.
             p.nFilterFlags = kQxFilterKeepY | kQxFilterCutZ;
             p.dZRange[1] = 1;
         },
         false},
        {"X range with Y and X filters",
         [](P& p) {
             p.nFilterFlags = kQxFilterKeepY | kQxFilterKeepX;
             p.dXRange[0] = -1;
         },
         false},
        {"flip", [](P& p) { p.nFlip = 1; }, false},
        {"interval", [](P& p) { p.nCaptureInterval = 2; }, false},
        {"fill", [](P& p) { p.bFillPoint = 1; }, false},
        {"fill begin", [](P& p) { p.nFillBeginRow = 1; }, false},
        {"fill end", [](P& p) { p.nFillEndRow = 1; }, false},
        {"keep front", [](P& p) { p.bKeepFrontPoint = 0; }, false},
    };
    for (const Case& c : cases) {
        P base;
        base.nFilterFlags = 0;
        P other;
        c.change(other);
        // Filter flags that the change sets belong to both records, so that
        // only the range differs.
        if (std::string(c.name).find("range") != std::string::npos) base.nFilterFlags = other.nFilterFlags;
        EXPECT_EQ(base == other, c.equal) << c.name;
        EXPECT_EQ(other == base, c.equal) << c.name;
    }
}

TEST(AfterProcParam, CopyTakesEveryField) {
    P a;
    a.dXRange[0] = -2;
    a.dZRange[1] = 7;
    a.bKeepFrontPoint = 0;
    a.sRefLaserLine.dZScale = 3;
    P b;
    b = a;
    // The ranges are checked one by one since no filter is on, and the final comparison would not
    // notice if they had been lost.
    EXPECT_EQ(b.dXRange[0], -2);
    EXPECT_EQ(b.dZRange[1], 7);
    EXPECT_EQ(b.bKeepFrontPoint, 0);
    EXPECT_TRUE(a == b);
}

// Flags are written with the Y bits and moved to the other axes by the test; c is the coordinate
// tried against the range 1 to 5.
struct FilterCase {
    uint32_t flags;
    double c;
    bool removed;
};

// Range bounds per axis: keep removes at and outside the bounds, cut removes
// at and inside; the cut bit wins.
TEST(PointFilter, BoundsPerAxis) {
    const FilterCase cases[] = {
        {kQxFilterKeepY, 1.0, true},
        {kQxFilterKeepY, 5.0, true},
        {kQxFilterKeepY, 3.0, false},
        {kQxFilterKeepY, 0.5, true},
        {kQxFilterCutY, 1.0, true},
        {kQxFilterCutY, 5.0, true},
        {kQxFilterCutY, 3.0, true},
        {kQxFilterCutY, 0.5, false},
        {kQxFilterKeepY | kQxFilterCutY, 0.5, false},
        {kQxFilterKeepY | kQxFilterCutY, 3.0, true},
        {0, 100.0, false},
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (const FilterCase& fc : cases) {
            P p;
            // Each axis has its own group of four flag bits in the same layout, so shifting the Y
            // keep bit by 8 gives the X keep bit.
            const uint32_t shift = axis == 0 ? 0 : axis == 1 ? 4 : 8;  // Y, Z, X
            p.nFilterFlags = fc.flags << shift;
            double* range = axis == 0 ? p.dYRange : axis == 1 ? p.dZRange : p.dXRange;
            range[0] = 1.0;
            range[1] = 5.0;
            // The two other coordinates stay at 3 and have no flag set, so only the tested axis
            // decides. All the tried values are exact in float, which keeps the bounds 1 and 5
            // exact for both types.
            SQxLv3DPoint d{3.0, 3.0, 3.0};
            SQxLv3DPointF f{3.0f, 3.0f, 3.0f};
            (axis == 0 ? d.y : axis == 1 ? d.z : d.x) = fc.c;
            (axis == 0 ? f.y : axis == 1 ? f.z : f.x) = float(fc.c);
            EXPECT_EQ(QxLumoInnerUtils::IsFilter3DPoint(p, d), fc.removed) << "axis " << axis << " c " << fc.c;
            EXPECT_EQ(QxLumoInnerUtils::IsFilter3DPoint(p, f), fc.removed) << "axis " << axis << " c " << fc.c;
        }
    }
}

// Comparisons with NaN are false, so a keep filter has to test for being outside the range;
// testing for "not inside" would remove the point.
TEST(PointFilter, NaNNeverRemovedByRanges) {
    P p;
    p.nFilterFlags = kQxFilterCutY | kQxFilterKeepZ;
    p.dYRange[0] = -1e9;
    p.dYRange[1] = 1e9;
    SQxLv3DPoint pt{0, NAN, NAN};
    EXPECT_EQ(QxLumoInnerUtils::IsFilter3DPoint(p, pt), 0);
}

TEST(PointFilter, FakePointAroundReferenceX) {
    P p;
    p.bIsCalibration = 1;
    p.sRefLaserLine.dRefX = 100;
    p.sRefLaserLine.dMaxDeviation = 0.5;
    // With a reference of 100 and a deviation of 0.5, x = 100.4 is 0.4 away and stays, while 100.6
    // is 0.6 away and goes. Clearing the calibration flag turns this check off.
    EXPECT_EQ(QxLumoInnerUtils::IsFilter3DPoint(p, SQxLv3DPoint{100.4, 0, 1}), 0);
    EXPECT_EQ(QxLumoInnerUtils::IsFilter3DPoint(p, SQxLv3DPoint{100.6, 0, 1}), 1);
    EXPECT_EQ(QxLumoInnerUtils::IsFilter3DPoint(p, SQxLvPointXYZ{100.6f, 0, 1, 0}), 1);
    p.bIsCalibration = 0;
    EXPECT_EQ(QxLumoInnerUtils::IsFilter3DPoint(p, SQxLv3DPoint{100.6, 0, 1}), 0);
}

TEST(PointFilter, CalibMapsIntoReferenceFrame) {
    SQxReferenceLaserLine line{};
    // The identity rotation leaves x and y alone, so z shows the base and scale by themselves: (50
    // - 3) * 2 = 94.
    line.dRotate[0] = line.dRotate[4] = line.dRotate[8] = 1;
    line.dZBase = 50;
    line.dZScale = 2;
    SQxLv3DPoint d{1, 2, 3};
    QxLumoInnerUtils::CalibLaser3DPoints(d, line, 0.0);
    EXPECT_EQ(d.x, 1);
    EXPECT_EQ(d.y, 2);
    EXPECT_EQ(d.z, 94);
    SQxLvPointRGBA_D r{1, 2, 3, 0, 0};
    QxLumoInnerUtils::CalibLaser3DPoints(r, line, 0.0f);
    EXPECT_EQ(r.z, 94);
}

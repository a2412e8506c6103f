/*
 * Checks the laser geometry helpers and the processed-result container on small inputs whose
 * answers can be worked out by hand. The topics run from matrix inversion and time stamp ranges,
 * through reading words from a raw frame, to peak search and the fit of a reference line. Beside
 * the good inputs stand refused ones, such as a singular matrix, a frame that is too short or a
 * null result. TwoSurfaceLine builds the point line shared by the fit and container tests;
 * otherwise each test makes its own data.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "detect/QxDetectLaserProcResult.h"
#include "detect/QxLumoLaserGeometry.h"

namespace {
using namespace QxLumoGeometry;

TEST(LaserGeometry, InverseAndSingularity) {
    // Inverted in place: the diagonal gives 1/2 and 1/4, and the 1 at index 6 becomes -1 * 1/2 =
    // -0.5.
    double m[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
    ASSERT_TRUE(forceInv(m));
    EXPECT_DOUBLE_EQ(0.5, m[0]);
    EXPECT_DOUBLE_EQ(0.25, m[4]);
    EXPECT_DOUBLE_EQ(-0.5, m[6]);
    // The second row is twice the first, so the determinant is 0 and no inverse exists.
    double s[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    double copy[9];
    std::memcpy(copy, s, sizeof(s));
    EXPECT_FALSE(forceInv(s));
    // A refused matrix keeps its bytes, so a caller can go on using the input.
    EXPECT_EQ(0, std::memcmp(copy, s, sizeof(s)));
    EXPECT_FALSE(forceInv(nullptr));
}

TEST(LaserGeometry, TickLengthAndWrapByVersion) {
    struct Case {
        int v;
        double ns;
        uint32_t maxTs;
    };
    // Versions 9 and -1 get a tick length of 0.0 and the full 32-bit range. A caller that divides
    // by the tick length has to check for 0.0 first.
    const Case cases[] = {{0, 8.5, 0x7FFFFFFF}, {3, 1000, 0x7FFFFF},  {7, 10000, 0x1FFFFFFF},
                          {8, 10000, 0x7FFFF},  {9, 0.0, 0xFFFFFFFF}, {-1, 0.0, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.ns, QxLumoInnerUtils::GetTimePerTimeStampByVersion(c.v)) << c.v;
        EXPECT_EQ(c.maxTs, QxLumoInnerUtils::GetMaxTimeStamp(c.v)) << c.v;
    }
}

TEST(LaserGeometry, FrameWordsAreBoundedByTheFrameSize) {
    // 0x8018 is 0x8014 + 4, so the word fills the last four bytes and the frame is just long
    // enough.
    std::vector<uint8_t> f(0x8018, 0);
    uint32_t w = 0xFFFFFFFF;
    std::memcpy(&f[0x8014], &w, 4);
    SQxLvROIRect roi{0, 0, 0, 0};
    // All 32 bits are set in the frame. Version 4 keeps the low 19 of them, 0x7FFFF, and version 1
    // keeps them all.
    EXPECT_EQ(0x7FFFFu, QxLumoInnerUtils::GetTimeStamp(f.data(), uint32_t(f.size()), false, roi, roi, 4));
    EXPECT_EQ(0xFFFFFFFFu, QxLumoInnerUtils::GetTimeStamp(f.data(), uint32_t(f.size()), false, roi, roi, 1));
    EXPECT_EQ(0u, QxLumoInnerUtils::GetTimeStamp(f.data(), 0x8016, false, roi, roi, 1));  // too short
    // An image of 100 by 100 takes 2 * 100 * 100 = 20000 bytes. The word behind it would lie past
    // the end of this 32792-byte frame, so the answer is 0.
    SQxLvROIRect big{0, 100, 0, 100};
    EXPECT_EQ(0u, QxLumoInnerUtils::GetTimeStamp(f.data(), uint32_t(f.size()), true, big, roi, 1));
    // Image extents from the frame itself: the widest ones, and negative ones
    // whose product would look positive, are no image the frame can hold.
    const SQxLvROIRect odd[] = {{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, {10, 0, 10, 0}, {0, -4, 0, 1}};
    for (const SQxLvROIRect& r : odd) {
        EXPECT_EQ(0u, QxLumoInnerUtils::GetTimeStamp(f.data(), uint32_t(f.size()), true, r, roi, 1)) << r.nLeft;
        SQxLvROIRect left{1, 2, 3, 4}, right{};
        // Nothing is expected of left and right; the call just has to return for extents the frame
        // cannot hold.
        QxLumoInnerUtils::GetDynamicROI(f.data(), uint32_t(f.size()), true, 1, left, right);
    }
    // A small image is skipped: the word sits behind its 2 w h bytes.
    std::vector<uint8_t> g(8 + 0x8018, 0);
    // The image takes 2 * 2 * 2 = 8 bytes, which moves the word from 0x8014 to 0x801C. Extents are
    // right minus left, without adding one.
    std::memcpy(&g[8 + 0x8014], &w, 4);
    const SQxLvROIRect small{0, 2, 0, 2};
    EXPECT_EQ(0xFFFFFFFFu, QxLumoInnerUtils::GetTimeStamp(g.data(), uint32_t(g.size()), true, small, roi, 1));
}

TEST(LaserGeometry, PeakValleySearch) {
    std::vector<SQxLv3DPosition> pts;
    // Plateaus of three points: high at 3 to 5, low at 9 to 11, high again at 15 to 17. The last
    // one reaches the end with no fall after it and is not counted, so one peak and one valley
    // remain.
    const double z[] = {0, 0, 0, 10, 10, 10, 0, 0, 0, -10, -10, -10, 0, 0, 0, 10, 10, 10};
    for (int i = 0; i < 18; ++i) pts.push_back({i, double(i), 0, z[i]});
    std::vector<SQxLv3DPosition> peaks, valleys;
    EXPECT_EQ(0, QxLumoInnerUtils::QxGetPeakValleyPoints(pts.data(), 18, 5.0, peaks, valleys));
    ASSERT_EQ(1u, peaks.size());
    ASSERT_EQ(1u, valleys.size());
    EXPECT_EQ(3, peaks[0].nIndex);  // first index of the smoothed maximum
    EXPECT_EQ(9, valleys[0].nIndex);
    peaks.clear(), valleys.clear();
    // A single point is refused with -1, while an empty list is a valid search that finds nothing,
    // even with a null pointer.
    EXPECT_EQ(-1, QxLumoInnerUtils::QxGetPeakValleyPoints(pts.data(), 1, 5.0, peaks, valleys));
    EXPECT_EQ(0, QxLumoInnerUtils::QxGetPeakValleyPoints(nullptr, 0, 5.0, peaks, valleys));
}

// Two flat surfaces on the plane z = 0: x = 0 in columns 10..13 (list A) and
// x = 10 in columns 50..53 (list B).
CQxRef<CQxDetectLaserProcResult> TwoSurfaceLine(bool withB = true) {
    CQxRef<CQxDetectLaserProcResult> r(new CQxDetectLaserProcResult());
    r->BeginPushData(8, 0, 0, 0, 0, nullptr, nullptr);
    for (int i = 0; i < 8; ++i) {
        const bool a = i < 4;
        // Stops after the first four points, which leaves a line with one surface only.
        if (!a && !withB) break;
        // y runs from 0 to 3 on both surfaces. The index i runs on, so the second surface lands in
        // columns 54 to 57, inside the range 50 to 60 that the fit test passes for list B.
        r->PushData({i, a ? 0.0 : 10.0, double(i % 4), 0.0}, {i, {a ? 10 + i : 50 + i, 20}, {0, 0}});
    }
    return r;
}

TEST(LaserGeometry, ReferenceLineFitMapsSurfacesToHeights) {
    const SQxLvROIRect a{10, 13, 0, 100}, b{50, 60, 0, 100};
    SQxReferenceLaserLine line{};
    auto r = TwoSurfaceLine();
    ASSERT_TRUE(QxLumoInnerUtils::GetRefenceLaserLine3DPoints(r.get(), &a, 1, &b, 1, 25.0, line));
    EXPECT_DOUBLE_EQ(200.0, line.dMaxDeviation);
    // The surfaces lie 10 apart in x and stand for a known distance of 25, so one unit of x is
    // worth 2.5 of height.
    EXPECT_NEAR(25.0 / 10.0, line.dZScale, 1e-9);
    // Points of list B map to height 0, points of list A to the known distance.
    SQxLv3DPosition in{3, 10.0, 1.0, 0.0}, out{7, 0, 0, 0};
    QxLumoInnerUtils::CalibLaser3DPointsFor3DPosition(in, line, out);
    EXPECT_NEAR(0.0, out.z, 1e-9);
    // The index given in out survives, and the 3 from in is not copied. A caller has to set nIndex
    // itself.
    EXPECT_EQ(7, out.nIndex);
    in = {0, 0.0, 2.0, 0.0};
    QxLumoInnerUtils::CalibLaser3DPointsFor3DPosition(in, line, out);
    // x = 0 lies 10 away from the surface of list B, and 10 * 2.5 = 25.
    EXPECT_NEAR(25.0, out.z, 1e-9);

    // Only list A: singular; the record stays as it was.
    SQxReferenceLaserLine untouched{};
    // A marker value: finding it again after the failed fit shows that the record was not written.
    untouched.dRefX = 123;
    auto onlyA = TwoSurfaceLine(false);
    EXPECT_FALSE(QxLumoInnerUtils::GetRefenceLaserLine3DPoints(onlyA.get(), &a, 1, &b, 1, 25.0, untouched));
    EXPECT_DOUBLE_EQ(123.0, untouched.dRefX);
    EXPECT_FALSE(QxLumoInnerUtils::GetRefenceLaserLine3DPoints(nullptr, &a, 1, &b, 1, 25.0, untouched));
}

TEST(LaserProcResult, EmptyAndFilled) {
    CQxRef<CQxDetectLaserProcResult> r(new CQxDetectLaserProcResult());
    // Starts at 7 so that the 0 below proves the count is written even when null is returned.
    int n = 7;
    EXPECT_EQ(nullptr, r->Get3DResult(keResultDataType_PointXYZ, n));
    EXPECT_EQ(0, n);
    r->SetTimeStamp(99);
    EXPECT_EQ(99u, r->GetTimeStamp());
    auto line = TwoSurfaceLine();
    EXPECT_NE(nullptr, line->Get2DResult(keResultDataType_PointXYZ, n));
    EXPECT_EQ(8, n);
}

}  // namespace

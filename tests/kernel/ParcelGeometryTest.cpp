// Parcel geometry of the logistics tool: footprint limit points, the belt
// angle search, the turned calibration matrix, the clip window and the
// colour-image rectangle of a parcel's points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/QxMatrixUtils.h"
#include "kernel/QxParcelGeometry.h"

namespace {
using namespace QxMatrixUtils;

// A filled disc of radius r at (cx, cy), seen with the belt's run sheared
// by k (x' = x + k y), as a skewed scan sees it.
std::vector<SQxLv3DPoint> ShearedDisc(double cx, double cy, double r, double k) {
    std::vector<SQxLv3DPoint> p;
    for (double y = -r; y <= r; y += 0.5)
        for (double x = -r; x <= r; x += 0.5)
            if (x * x + y * y <= r * r) p.push_back({cx + x + k * y, cy + y, 100});
    return p;
}

TEST(ParcelGeometry, LimitPointsOfAFootprint) {
    // An aligned disc: its extremes along the axes.
    auto disc = ShearedDisc(50, -20, 30, 0);
    SQxLv2DPointD p[4];
    ASSERT_TRUE(CalcEllipseLimitPoint(disc.data(), disc.size(), p));
    const double expect[4][2] = {{20, -20}, {80, -20}, {50, -50}, {50, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i].x, expect[i][0], 0.5) << i;
        EXPECT_NEAR(p[i].y, expect[i][1], 0.5) << i;
    }
    // Degenerate footprints are refused and leave the output.
    const std::vector<std::vector<SQxLv3DPoint>> bad = {
        {}, {{1, 2, 3}, {4, 5, 6}}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}, {{1, 0, 1}, {2, 0, 1}, {NAN, 0, 1}}};
    for (const auto& b : bad) EXPECT_FALSE(CalcEllipseLimitPoint(b.data(), b.size(), p)) << b.size();
    EXPECT_FALSE(CalcEllipseLimitPoint(nullptr, 5, p));
}

TEST(ParcelGeometry, BeltAngleUndoesTheSkewOfTheScan) {
    struct Case {
        double k;      // shear of the scan
        double angle;  // expected: sin(angle) = -k
    };
    for (const Case& c : {Case{0, 0}, Case{0.1, -5.739}, Case{-0.2, 11.537}}) {
        auto disc = ShearedDisc(0, 0, 40, c.k);
        SQxLv2DPointD p[4];
        ASSERT_TRUE(CalcEllipseLimitPoint(disc.data(), disc.size(), p));
        EXPECT_NEAR(SearchBeltAngle(p, -20, 20, 0.2), c.angle, 0.2) << c.k;
    }
    SQxLv2DPointD p[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    // An aligned footprint: the first angle of the lowest score from the minimum.
    EXPECT_NEAR(SearchBeltAngle(p, -20, 20, 0.2), 0, 1e-9);
    // An empty range, and steps that would never end the search.
    for (double step : {0.0, -0.2, double(NAN), double(INFINITY)}) EXPECT_EQ(SearchBeltAngle(p, -20, 20, step), 0);
    EXPECT_EQ(SearchBeltAngle(p, 5, 5, 0.2), 0);
    EXPECT_EQ(SearchBeltAngle(p, 5, -5, 0.2), 0);
}

TEST(ParcelGeometry, TurnedMatrixAndItsInverse) {
    double m[16];
    SetIdentity(m);
    m[3] = 10, m[7] = -5, m[11] = 900;
    double t[16], inv[16], back[16];
    TurnByBeltAngle(m, 30, t);
    EXPECT_NEAR(t[1], std::sin(30 / 180.0 * 3.1415926), 1e-12);
    EXPECT_NEAR(t[5], std::cos(30 / 180.0 * 3.1415926), 1e-12);
    EXPECT_DOUBLE_EQ(t[3], 10);
    TurnByBeltAngle(m, 0, t);
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(t[i], m[i]) << i;
    TurnByBeltAngle(m, 12, t);
    ASSERT_TRUE(GetInverseRT(t, inv));
    Multiply4x4(t, inv, back);
    EXPECT_TRUE(IsPositiveMatrix(back));
    double zero[16] = {};
    EXPECT_FALSE(GetInverseRT(zero, inv));
    EXPECT_TRUE(IsPositiveMatrix(inv));
}

TEST(ParcelGeometry, ClipWindowIsAlignedAndKeptInsideTheImage) {
    struct Case {
        SQxLvROIRect r;
        uint32_t w, h;
        SQxLvROIRect window;
    };
    const Case cases[] = {
        {{5, 13, 3, 10}, 1000, 1000, {4, 16, 2, 12}},       // left 4, width 12, top 2, height 10
        {{8, 16, 4, 6}, 1000, 1000, {8, 20, 4, 8}},         // aligned: one step more
        {{-6, 10, -3, 5}, 100, 100, {0, 16, 0, 8}},         // partly outside on the left and top: moved in
        {{90, 110, 95, 99}, 100, 100, {76, 100, 94, 100}},  // partly outside on the right and bottom
        {{0, 500, 0, 300}, 64, 48, {0, 64, 0, 48}},         // larger than the image: cut to it
    };
    for (const Case& c : cases) {
        SQxLvROIRect w{};
        ASSERT_TRUE(FitClipWindow(c.r, c.w, c.h, w)) << c.r.nLeft;
        EXPECT_EQ(w.nLeft, c.window.nLeft) << c.r.nLeft;
        EXPECT_EQ(w.nRight, c.window.nRight) << c.r.nLeft;
        EXPECT_EQ(w.nTop, c.window.nTop) << c.r.nLeft;
        EXPECT_EQ(w.nBottom, c.window.nBottom) << c.r.nLeft;
    }
    SQxLvROIRect w{};
    EXPECT_FALSE(FitClipWindow({5, 5, 0, 10}, 100, 100, w));
    EXPECT_FALSE(FitClipWindow({0, 10, 7, 3}, 100, 100, w));
    EXPECT_FALSE(FitClipWindow({0, 10, 0, 10}, 0, 100, w));
}

TEST(ParcelGeometry, RectangleOfPointsInTheColourImage) {
    // Q: f 1000, centre (320, 240); identity calibration.
    double q[16] = {1, 0, 0, -320, 0, 1, 0, -240, 0, 0, 0, 1000, 0, 0, 0.01, 0};
    double id[16];
    SetIdentity(id);
    SQxColourView view;
    view.q = q;
    const std::vector<SQxLv3DPoint> pts = {{-10, -20, 1000}, {30, 40, 1000}, {0, 0, -5}, {NAN, 0, 1000}};
    SQxLvROIRect r = GetRectFromPoints(pts.data(), pts.size(), 0, id, view, true);
    EXPECT_EQ(r.nLeft, 310);
    EXPECT_EQ(r.nRight, 351);
    EXPECT_EQ(r.nTop, 220);
    EXPECT_EQ(r.nBottom, 281);
    // Moved along the belt by 10 mm, with a pixel offset (tu in units of f).
    view.tu = 0.0078125f;  // 7.8125 pixels
    r = GetRectFromPoints(pts.data(), pts.size(), 10, id, view, true);
    EXPECT_EQ(r.nLeft, 307);
    EXPECT_EQ(r.nRight, 348);
    // Through a colour map that moves every pixel by (+2, +1); pixels outside the map are left out.
    view.tu = 0;
    const uint32_t mw = 340, mh = 300;
    std::vector<uint8_t> map(uint64_t(mw) * mh * 4);
    for (uint32_t u = 0; u < mw; ++u)
        for (uint32_t v = 0; v < mh; ++v) {
            const SQxLv2DPointShortU e{uint16_t(u + 2), uint16_t(v + 1)};
            std::memcpy(map.data() + (uint64_t(u) * mh + v) * 4, &e, 4);
        }
    view.map = map.data();
    view.mapWidth = mw;
    view.mapHeight = mh;
    r = GetRectFromPoints(pts.data(), pts.size(), 0, id, view, true);
    EXPECT_EQ(r.nLeft, 312);
    EXPECT_EQ(r.nRight, 313);
    EXPECT_EQ(r.nTop, 221);
    EXPECT_EQ(r.nBottom, 222);
    // Nothing in front of the camera: all zero.
    const SQxLv3DPoint behind{0, 0, -1};
    r = GetRectFromPoints(&behind, 1, 0, id, view, false);
    EXPECT_EQ(r.nLeft | r.nRight | r.nTop | r.nBottom, 0);
}
}  // namespace

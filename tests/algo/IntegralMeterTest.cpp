// The laser-line integral meter: areas by the trapezoid rule within the Y
// band, the flat and profile bases, the threshold and the running volume.
#include <gtest/gtest.h>

#include <vector>

#include "algo/QxLaserLineIntegralMeter.h"

namespace {

std::vector<SQxLv3DPosition> Line(std::initializer_list<std::pair<double, double>> yz) {
    std::vector<SQxLv3DPosition> v;
    for (auto [y, z] : yz) v.push_back({0, 0.0, y, z});
    return v;
}

TEST(IntegralMeter, LineAreas) {
    struct {
        const char* what;
        std::vector<SQxLv3DPosition> line;
        double area;
    } cases[] = {
        {"one point closes both ends", Line({{5, 3}}), 30},
        // The first point counted lies above the minimum: y = 0 is not.
        {"unsorted trapezoids", Line({{10, 2}, {0, 2}, {5, 4}}), 4 * 5 + (4 + 2) * 5 / 2.0},
        {"nothing above the minimum", Line({{-1, 5}, {0, 5}}), 0},
        {"empty", {}, 0},
        {"points beyond the band", Line({{-5, 9}, {2, 1}, {8, 1}, {20, 9}}), 10},
    };
    for (auto& c : cases)
        EXPECT_DOUBLE_EQ(CQxLaserLineIntegralMeter::LineArea(c.line.data(), c.line.size(), 0, 10), c.area) << c.what;
}

TEST(IntegralMeter, VolumeAgainstFlatAndProfileBases) {
    CQxRef<IQxLaserLineIntegralMeter> m;
    ASSERT_TRUE(QxCreateLaserLineIntegralMeter(m.put()));
    m->SettingBasicHeight(100);
    m->SettingRangeY(0, 10);
    m->ResetStreamVolume(0);  // basic area 1000, threshold 2
    auto low = Line({{5, 3}});
    EXPECT_DOUBLE_EQ(m->UpdateLineData(low.data(), int(low.size()), 2), 970 * 2);
    auto high = Line({{0, 120}, {10, 120}});
    EXPECT_DOUBLE_EQ(m->UpdateLineData(high.data(), int(high.size()), 2), 970 * 2);  // larger area adds nothing
    auto near = Line({{0, 99.85}, {10, 99.85}});
    EXPECT_DOUBLE_EQ(m->UpdateLineData(near.data(), int(near.size()), 2), 970 * 2);  // 1.5 below the threshold 2
    EXPECT_DOUBLE_EQ(m->UpdateLineData(nullptr, -3, 1), 970 * 2 + 1000);             // no points: area 0
    // A profile base: a ramp from (1, 1) to (10, 10) has area 1 + 49.5.
    auto ramp = Line({{10, 10}, {1, 1}});
    m->SettingBasicLine(ramp.data(), int(ramp.size()));
    m->ResetStreamVolume(5);
    auto flat = Line({{1, 1}, {10, 1}});  // area 10
    EXPECT_DOUBLE_EQ(m->UpdateLineData(flat.data(), int(flat.size()), 0.5), 5 + 40.5 * 0.5);
}

}  // namespace

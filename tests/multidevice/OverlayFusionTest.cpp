// Overlay data fusion: the segment walk and the merge of one overlap.
#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <cstring>
#include <vector>

#include "FusionTestUtil.h"

namespace {

template <class T>
struct Merge {
    using T2 = typename Layout2D<T>::type;
    using F = decltype(T{}.x);
    using Ov = CQxMulDevOverlayFusion<T, T2, F>;
    std::vector<T> o3;
    std::vector<T2> o2;
    uint32_t total = 0;
    // Merges a and b after a last written point at lastY.
    void Run(const Line<T>& a, const Line<T>& b, double step, double lastY) {
        o3.assign(a.p3.size() + b.p3.size() + 1, T{});
        o2.assign(o3.size(), T2{});
        T last{};
        last.y = F(lastY);
        T* c3 = o3.data();
        T2* c2 = o2.data();
        total = 0;
        Ov::_OverlayDataFusionProcess("_ParseDataTo3DPoint", uint32_t(a.p3.size()), a.p3.data(), a.p2.data(),
                                      uint32_t(b.p3.size()), b.p3.data(), b.p2.data(), step, last, &c3, &c2, total);
        EXPECT_EQ(c3 - o3.data(), ptrdiff_t(total));
        EXPECT_EQ(c2 - o2.data(), ptrdiff_t(total));
        EXPECT_LE(total, a.p3.size() + b.p3.size());
        o3.resize(total);
        o2.resize(total);
    }
};

// One point per source after a last point far below: the distance tests.
struct PairCase {
    const char* name;
    double dy, dz, step;
    bool fuse;
};

// The walk up to the overlap start (vector walk on and off) against the
// estimate updated at every counted step: the same start and estimate, bit
// for bit.
template <class T>
void ExpectScanAsReference(const Line<T>& l, double bound, double step0) {
    using Ov = typename Merge<T>::Ov;
    using F = typename Merge<T>::F;
    const uint32_t n = uint32_t(l.p3.size());
    uint32_t ref = 0;
    double refStep = step0;
    for (; ref < n; ++ref) {
        if (double(l.p3[ref].y) > bound) break;
        if (ref + 1 == n || !QxMulDevFusion::IsRowNeighbour(QxMulDevRow(l.p2[ref]), QxMulDevRow(l.p2[ref + 1])))
            continue;
        const double dd = double(QxMulDevFusion::DiffF<F>(l.p3[ref + 1].y, l.p3[ref].y));
        refStep = (QxMulDevFusion::TruncDist(dd) + refStep) / 2.0;
    }
    typename Ov::Seg seg;
    seg.nPointCnt = n;
    seg.p3DPoint = l.p3.data();
    seg.p2DPoint = l.p2.data();
    for (bool vector : {true, false}) {
        SCOPED_TRACE(testing::Message() << "step " << step0 << " vector " << vector);
        const bool was = QxMulDevUseVectorScan(vector);
        double step = step0;
        const uint32_t j = Ov::_ScanToOverlapStart(seg, bound, step);
        QxMulDevUseVectorScan(was);
        EXPECT_EQ(j, ref);
        EXPECT_EQ(0, std::memcmp(&step, &refStep, sizeof step)) << step << " vs " << refStep;
    }
}

template <class T>
class OverlayLayouts : public ::testing::Test {};
using Layouts = ::testing::Types<SQxLv3DPosition, SQxLv3DPointF, SQxLvPointXYZRGBA, SQxLvPointXYZI, SQxLvPointRGBA_D>;
TYPED_TEST_SUITE(OverlayLayouts, Layouts);

// The walk up to the overlap start: the four-point walk of the quiet
// stretches and the one-point walk give the same start and the same step
// estimate, bit for bit, as updating the estimate at every counted step, on
// a table of streams with each kind of event at every position of a group:
// a counted step of 1 or more, exactly 1, just below 1, a row jump (not
// counted), rows across the 32-bit ends, a NaN, a point far above the bound
// with lower ones after it, the bound crossed by a quiet step, a Y so large
// that float differences round.
TYPED_TEST(OverlayLayouts, ScanToTheOverlapStartAgreesWithTheOnePointWalk) {
    using T = TypeParam;
    enum Event { kNone, kStep, kStepOne, kStepBelowOne, kRowJump, kRowEnds, kNaN, kAbove, kCross, kHuge, kEvents };
    int cases = 0;
    for (int e = kNone; e < kEvents; ++e)
        for (uint32_t at = 0; at < (e == kNone ? 1u : 11u); ++at)
            for (uint32_t n : {3u, 5u, 9u, 37u}) {
                const double bound = e == kCross ? 1.0 + 0.03125 * at - 0.01 : 1.0e9;
                Line<T> l;
                double y = e == kHuge ? 16777216.0 : 1.0;
                int32_t row = 100;
                for (uint32_t k = 0; k < n; ++k) {
                    const bool here = k == at && e != kNone;
                    double py = y;
                    int32_t pr = row;
                    if (here && e == kStep) y += 1.5;
                    if (here && e == kStepOne) y += 1.0;
                    if (here && e == kStepBelowOne) y += 0.96875;
                    if (here && e == kRowJump) row += 7;
                    if (here && e == kRowEnds) pr = k % 2 ? INT32_MIN : INT32_MAX;
                    if (here && e == kNaN) py = std::nan("");
                    if (here && e == kAbove) py = 2.0 * bound;
                    l.Add(1.0, py, 0.0, k, pr);
                    y += e == kHuge ? 0.75 : 0.03125;
                    row += 1;
                }
                for (double step0 : {0.75, 3.0}) {
                    SCOPED_TRACE(testing::Message() << "event " << e << " at " << at << " n " << n);
                    ExpectScanAsReference(l, bound, step0);
                    ++cases;
                }
            }
    EXPECT_GT(cases, 500);
}

// Long quiet lines, where only the steps shortly before the start decide
// the estimate (enough halvings take any estimate to 0): an event that
// counts (a step of 1 or more, a NaN, a drop of 2^30 that makes the estimate
// large) or that thins the counted steps (row jumps, every tenth step from
// the event on) at places around the edges of that stretch, with the start
// inside the line or none, from estimates up to 2^31.
TYPED_TEST(OverlayLayouts, LongQuietLinesDecideTheStepNearTheStart) {
    using T = TypeParam;
    using Ov = typename Merge<T>::Ov;
    enum Event { kNone, kStep, kNaN, kRowJump, kThinRows, kDrop, kDropThin, kEvents };
    const int32_t reach = int32_t(Ov::kQuietReach), zero = int32_t(Ov::kZeroHalvings);
    int cases = 0;
    for (uint32_t n : {1300u, 2600u})
        for (bool inside : {true, false}) {
            const uint32_t start = inside ? n - 37 : n;  // the first point above the bound
            for (int e = kNone; e < kEvents; ++e)
                for (int32_t back : {1, 2, 5, zero - 2, zero, zero + 2, reach - 2, reach, reach + 2, reach + 40}) {
                    if (e == kNone && back != 1) continue;
                    const int32_t at = int32_t(start) - back;
                    if (at < 0) continue;
                    Line<T> l;
                    double y = 1.0;
                    int32_t row = 0;
                    for (uint32_t k = 0; k < n; ++k) {
                        const bool here = int32_t(k) == at && e != kNone;
                        l.Add(1.0, here && e == kNaN ? std::nan("") : (k >= start ? 1.0e6 + k : y), 0.0, k, row);
                        y += here && e == kStep                       ? 1.5
                             : here && (e == kDrop || e == kDropThin) ? -1073741824.0
                                                                      : 0.03125;
                        const bool thin = (e == kThinRows || e == kDropThin) && int32_t(k) >= at && k % 10 == 0;
                        row += (here && e == kRowJump) || thin ? 5 : 1;
                    }
                    for (double step0 : {0.75, 3.0, 2147483648.0}) {
                        SCOPED_TRACE(testing::Message()
                                     << "n " << n << " inside " << inside << " event " << e << " back " << back);
                        ExpectScanAsReference(l, 500.0, step0);
                        ++cases;
                    }
                }
        }
    EXPECT_GT(cases, 200);
}

TYPED_TEST(OverlayLayouts, ZAndYTolerances) {
    const PairCase cases[] = {
        {"Z9.9Fuses", 0.0, 9.9, 1.5, true},      {"Z10.5Never", 0.0, 10.5, 1.5, false},
        {"Y1.9Fuses", 1.9, 0.0, 1.5, true},      {"Y2.0Not", 2.0, 0.0, 1.5, false},
        {"StepZeroNever", 0.5, 0.0, 0.0, false}, {"NegativeZ9.9", 0.0, -9.9, 1.5, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line<TypeParam> a, b;
        a.Add(1.0, 0.0, 0.0, 11, 0);
        b.Add(3.0, c.dy, c.dz, 22, 0);
        Merge<TypeParam> m;
        m.Run(a, b, c.step, -10.0);
        ASSERT_EQ(m.total, c.fuse ? 1u : 2u);
        if (c.fuse) {
            using F = decltype(TypeParam{}.x);
            EXPECT_EQ(m.o3[0].x, F(2.0));
            EXPECT_EQ(m.o3[0].y, F((F(0.0) + F(c.dy)) / F(2.0)));
            EXPECT_TRUE(IsZero2D(m.o2[0])) << "a fused point's image record is zero";
        } else {
            // The point nearer the last one leads; at equal Y the next segment's.
            EXPECT_EQ(Tag2D(m.o2[0]), c.dy > 0 ? 11 : 22);
            EXPECT_EQ(Tag2D(m.o2[1]), c.dy > 0 ? 22 : 11);
        }
    }
}

// Equal distances to the last point: the next segment's point leads, and a
// fused pair of last points copies source 1 whichever leads.
TYPED_TEST(OverlayLayouts, EqualDifferencesOrderNextFirst) {
    Line<TypeParam> a, b;
    a.Add(1.0, 1.0, 0.0, 11, 0);
    b.Add(1.0, 1.0, 50.0, 22, 0);
    Merge<TypeParam> m;
    m.Run(a, b, 1.5, 0.0);
    ASSERT_EQ(m.total, 2u);
    EXPECT_EQ(Tag2D(m.o2[0]), 22);
    EXPECT_EQ(Tag2D(m.o2[1]), 11);

    Line<TypeParam> c, d;
    c.Add(1.0, 1.0, 0.0, 11, 0);
    d.Add(1.0, 1.0, 1.0, 22, 0);
    m.Run(c, d, 1.5, 0.0);
    ASSERT_EQ(m.total, 1u);
    const int64_t tag = GetTag(m.o3[0]);
    if (tag != -1) {
        EXPECT_EQ(tag, 11);
    }
    EXPECT_TRUE(IsZero2D(m.o2[0]));
}

TYPED_TEST(OverlayLayouts, EmptySourceWritesTheOtherUnchanged) {
    auto a = Line<TypeParam>::Ys({0, 1, 2}, 10);
    Line<TypeParam> none;
    Merge<TypeParam> m;
    m.Run(a, none, 5.0, -1.0);
    EXPECT_EQ(m.total, 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Tag2D(m.o2[i]), int32_t(10 + i));
    m.Run(none, a, 5.0, -1.0);
    EXPECT_EQ(m.total, 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Tag2D(m.o2[i]), int32_t(10 + i));
}

// Two interleaved sources with fine spacing: every write consumes a point,
// the fused and plain points keep their fields.
TYPED_TEST(OverlayLayouts, InterleavedSourcesStayBounded) {
    Line<TypeParam> a, b;
    for (int k = 0; k < 40; ++k) a.Add(0, k * 0.5, 0, 100u + k, k), b.Add(0, 0.2 + k * 0.5, 1.0, 200u + k, k);
    Merge<TypeParam> m;
    m.Run(a, b, 0.5, -1.0);
    EXPECT_LE(m.total, 80u);
    EXPECT_GE(m.total, 40u);
    for (uint32_t i = 0; i < m.total; ++i) {
        const int64_t tag = GetTag(m.o3[i]);
        if (tag == -1) continue;
        if (!IsZero2D(m.o2[i])) {
            EXPECT_EQ(tag, Tag2D(m.o2[i]));
        }
        EXPECT_TRUE((tag >= 100 && tag < 140) || (tag >= 200 && tag < 240)) << i;
    }
}

using Pos = SQxLv3DPosition;
using Walk = CQxMulDevOverlayFusion<Pos, SQxLv2DPosition, double>;
using Seg = Walk::Seg;

// Segments over lines, as the pipeline would have built them.
std::vector<Seg> Segs(std::vector<Line<Pos>>& lines) {
    std::vector<Seg> v;
    for (auto& l : lines) {
        Seg s;
        s.nPointCnt = uint32_t(l.p3.size());
        s.p3DPoint = l.p3.data();
        s.p2DPoint = l.p2.data();
        s.dMinY = std::min(l.p3.front().y, l.p3.back().y);
        s.dMaxY = std::max(l.p3.front().y, l.p3.back().y);
        v.push_back(s);
    }
    return v;
}

struct WalkOut {
    std::vector<double> ys;
    std::vector<int32_t> tags;
};
WalkOut RunWalk(std::vector<Seg>& segs, uint32_t cap) {
    std::vector<Pos> o3(cap);
    std::vector<SQxLv2DPosition> o2(cap);
    uint32_t total = 0;
    Walk::_OverlayProcess_DataFusion("_ParseDataTo3DPosition", segs, total, o3.data(), o2.data());
    EXPECT_LE(total, cap);
    WalkOut w;
    for (uint32_t i = 0; i < total; ++i) w.ys.push_back(o3[i].y), w.tags.push_back(o2[i].left.x);
    return w;
}

TEST(OverlayWalk, SingleRecordUnchanged) {
    std::vector<Line<Pos>> l = {Line<Pos>::Ys({0, 1, 2, 3}, 10)};
    auto s = Segs(l);
    auto w = RunWalk(s, 4);
    EXPECT_EQ(w.ys, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(w.tags, (std::vector<int32_t>{10, 11, 12, 13}));
}

// A point at exactly the next minimum is not the overlap start.
TEST(OverlayWalk, PointAtNextMinimumIsNotTheStart) {
    CLogLines log;
    std::vector<Line<Pos>> l = {Line<Pos>::Ys({0, 1, 2, 3}, 10), Line<Pos>::Ys({2, 4, 6}, 20)};
    auto s = Segs(l);
    auto w = RunWalk(s, 7);
    EXPECT_EQ(log.Count("ResultPair-0: Found OverLayStart: j: 3", 4), 1);
    EXPECT_EQ(w.ys, (std::vector<double>{0, 1, 2, 2, 3, 4, 6}));
    EXPECT_EQ(s[1].nPointCnt, 2u);
    EXPECT_EQ(s[1].p3DPoint, l[1].p3.data() + 1);
}

// A point of the next segment at exactly the current maximum is inside the
// overlap; the first one strictly above ends it.
TEST(OverlayWalk, NextPointAtCurrentMaximumStaysInOverlap) {
    CLogLines log;
    std::vector<Line<Pos>> l = {Line<Pos>::Ys({0, 1, 2, 3}, 10), Line<Pos>::Ys({2.5, 3, 5}, 20, 50.0)};
    auto s = Segs(l);
    RunWalk(s, 7);
    EXPECT_EQ(log.Count("ResultPair-0: Found OverLayEnd: k: 2", 4), 1);
    EXPECT_EQ(log.Count("nNextResOverLayPointCnt: 2", 4), 1);
    EXPECT_EQ(s[1].nPointCnt, 1u);
}

// Equal maxima: the whole next segment goes into the merge and its record
// ends empty with null arrays.
TEST(OverlayWalk, EqualMaximaEmptyTheNextRecord) {
    std::vector<Line<Pos>> l = {Line<Pos>::Ys({0, 1, 2, 3, 4}, 10), Line<Pos>::Ys({2.5, 4}, 20)};
    auto s = Segs(l);
    auto w = RunWalk(s, 7);
    EXPECT_EQ(s[1].nPointCnt, 0u);
    EXPECT_EQ(s[1].p3DPoint, nullptr);
    EXPECT_EQ(s[1].p2DPoint, nullptr);
    EXPECT_EQ(w.ys, (std::vector<double>{0, 1, 2, 2.75, 4}));
    EXPECT_EQ(w.tags, (std::vector<int32_t>{10, 11, 12, 0, 0}));
}

// A segment whose maximum lies above the next minimum but none of whose
// points does: each point once, the error line, the next record untouched.
TEST(OverlayWalk, NoStartFoundWritesEachPointOnce) {
    CLogLines log;
    std::vector<Line<Pos>> l = {Line<Pos>::Ys({0, 1, 2}, 10), Line<Pos>::Ys({4, 5}, 20)};
    auto s = Segs(l);
    s[0].dMaxY = 10.0;
    auto w = RunWalk(s, 5);
    EXPECT_EQ(log.Count("ResultPair-0: not found OverLayStart!", 1), 1);
    EXPECT_EQ(w.tags, (std::vector<int32_t>{10, 11, 12, 20, 21}));
    EXPECT_EQ(s[1].nPointCnt, 2u);
}

// The current segment reaching beyond the whole next one: its points above
// the next segment's end follow the merge instead of being lost.
TEST(OverlayWalk, CurrentTailAfterTheMergeIsWritten) {
    std::vector<Line<Pos>> l = {Line<Pos>::Ys({0, 1, 2, 3, 4, 5, 6}, 10), Line<Pos>::Ys({2.5, 3.5}, 20, 50.0)};
    auto s = Segs(l);
    auto w = RunWalk(s, 9);
    // Z far apart: nothing fuses, every point is written exactly once.
    EXPECT_EQ(w.ys, (std::vector<double>{0, 1, 2, 2.5, 3, 3.5, 4, 5, 6}));
}

// Empty records (emptied by the Y range filter) are neither walked nor copied.
TEST(OverlayWalk, EmptyRecordsAreSkipped) {
    std::vector<Line<Pos>> l = {Line<Pos>::Ys({0, 1}, 10), Line<Pos>::Ys({5, 6}, 20), Line<Pos>::Ys({8, 9}, 30)};
    auto s = Segs(l);
    s[1].nPointCnt = 0;
    s[1].p3DPoint = nullptr;
    s[1].p2DPoint = nullptr;
    auto w = RunWalk(s, 6);
    EXPECT_EQ(w.tags, (std::vector<int32_t>{10, 11, 30, 31}));
}

}  // namespace

// Many halvings in one go give what halving one at a time gives, down
// through the subnormal numbers to zero.
TEST(OverlayWalk, HalvingsInOneGoMatchOneAtATime) {
    const double starts[] = {0.0, 1.0, 0.75, 3.0, 2147483647.0, 1e-300, 4.9e-324, 2.2250738585072014e-308, 1.5e-310};
    for (double s0 : starts)
        for (uint64_t k : {0ull, 1ull, 2ull, 52ull, 53ull, 1021ull, 1022ull, 1074ull, 1075ull, 1100ull, 5000ull}) {
            double ref = s0;
            for (uint64_t i = 0; i < k && ref != 0.0; ++i) ref = ref / 2.0;
            const double got = QxMulDevFusion::HalveTimes(s0, k);
            EXPECT_EQ(0, std::memcmp(&ref, &got, sizeof ref))
                << s0 << " halved " << k << " times: " << ref << " vs " << got;
        }
}

// The truncated distance: |trunc(d)| through a 32-bit signed integer,
// saturating, a NaN the largest; and the test against a whole limit.
TEST(OverlayWalk, TruncatedDistanceAtTheEdges) {
    auto ref = [](double d) {
        if (!(d == d)) return 2147483647.0;
        if (d >= 2147483647.0) return 2147483647.0;
        if (d <= -2147483648.0) return 2147483648.0;
        const int64_t t = static_cast<int32_t>(d);
        return static_cast<double>(t < 0 ? -t : t);
    };
    const double big = 2147483647.0;
    for (double m :
         {0.0,       4.9e-324,  0.5,       0.999, 1.0,       1.5,       9.0,       9.999, 10.0,     10.5,
          big - 1.5, big - 1.0, big - 0.5, big,   big + 0.5, big + 1.0, big + 1.5, 1e300, HUGE_VAL, std::nan("")})
        for (double d : {m, -m}) {
            const double got = QxMulDevFusion::TruncDist(d);
            const double want = ref(d);
            EXPECT_EQ(0, std::memcmp(&got, &want, sizeof got)) << d << ": " << got << " vs " << want;
            for (double limit : {1.0, 10.0, big})
                EXPECT_EQ(QxMulDevFusion::IsTruncDistBelow(d, limit), limit > want) << d << " below " << limit;
        }
}

// The fusion pipeline over plain point arrays: ordering, Y ranges, the three
// overlay treatments and the post-process, run for every point layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "FusionTestUtil.h"

namespace {

struct SensorSpec {
    std::vector<double> ys;
    bool hasMatrix = false;
    double ty = 0.0;  // Y translation of the matrix (identity otherwise)
    double yMin = -kQxMulDevYRangeOpen, yMax = kQxMulDevYRangeOpen;
};

struct PipeCase {
    const char* name;
    std::vector<SensorSpec> sensors;
    SQxMulDevFusionOptions opt;
    std::vector<double> expectYs;
    TestPost post = {};
};

TestPost FlipWithWindow() {
    TestPost p;
    p.nFilterFlags = 1;
    p.dYLow = 0.5;
    p.dYHigh = 10.0;
    p.nFlip = 1;
    return p;
}

const std::vector<PipeCase>& Cases() {
    static const std::vector<PipeCase> k = {
        {"SingleSensorSeq", {{{0, 1, 2, 3}}}, Opt(0), {0, 1, 2, 3}},
        {"SingleSensorPoints", {{{0, 1, 2, 3}}}, Opt(1), {0, 1, 2, 3}},
        {"SingleSensorFusion", {{{0, 1, 2, 3}}}, Opt(2), {0, 1, 2, 3}},
        {"NoOverlapSeq", {{{0, 1, 2}}, {{2, 3, 4}}}, Opt(0), {0, 1, 2, 2, 3, 4}},
        {"NoOverlapPoints", {{{0, 1, 2}}, {{2, 3, 4}}}, Opt(1), {0, 1, 2, 2, 3, 4}},
        {"NoOverlapFusion", {{{0, 1, 2}}, {{2, 3, 4}}}, Opt(2), {0, 1, 2, 2, 3, 4}},
        {"SeqCutsWhereNextBegins", {{{0, 1, 2, 3, 4}}, {{2.5, 3.5, 4.5, 5.5}}}, Opt(0), {0, 1, 2, 2.5, 3.5, 4.5, 5.5}},
        {"PointsTieKeepsLower", {{{0, 1, 2, 3}}, {{2.5, 3.5, 4.5}}}, Opt(1), {0, 1, 2, 3, 3.5, 4.5}},
        {"PointsUpperWinsLowerCutAtStart",
         {{{0, 1, 2, 3, 4, 5, 6, 7}}, {{2.5, 3, 3.5, 4, 4.5}}},
         Opt(1),
         {0, 1, 2, 2.5, 3, 3.5, 4, 4.5}},
        {"YRangeExactlyOpenIsOff", {{{0, 1, 2}, false, 0, -99999999.0, 99999999.0}}, Opt(0), {0, 1, 2}},
        {"YRangeUpperBoundStrict", {{{499, 500, 501}, false, 0, -99999999.0, 500.0}}, Opt(0), {499}},
        {"YRangeLowerBoundStrict", {{{0, 1, 2}, false, 0, 0.0, 99999999.0}}, Opt(0), {1, 2}},
        {"EmptiedSegmentStillBounds", {{{0, 1, 2, 3}}, {{2.5, 3.5}, false, 0, 100, 200}}, Opt(0), {0, 1, 2}},
        {"CalcOffOrdersByMinY", {{{10, 11}, true, -100}, {{0, 1}}}, Opt(0, 0), {0, 1, 10, 11}},
        {"CalcOnOrdersByTranslation", {{{0, 1}}, {{10, 11}, true, -1}}, Opt(0, 1, 1), {9, 10, 0, 1}},
        {"CalcOnAppliesMatrix", {{{10, 11}, true, -100}, {{0, 1}}}, Opt(0, 1), {-90, -89, 0, 1}},
        {"UseAllIgnoresOverlayType", {{{0, 1, 2, 3}}, {{2.5, 3.5}}}, Opt(1, 1, 1), {0, 1, 2, 3, 2.5, 3.5}},
        {"UseAllIgnoresFusion", {{{0, 1, 2, 3}}, {{2.5, 3.5}}}, Opt(2, 1, 1), {0, 1, 2, 3, 2.5, 3.5}},
        {"FlipAfterFilterOnUnflippedY", {{{0, 1, 2}}}, Opt(0), {-1, -2}, FlipWithWindow()},
        {"FusionCurrentBeyondNextKeepsTail",
         {{{0, 1, 2, 3, 4, 5, 6, 7, 8}}, {{2.5, 3.5}}},
         Opt(2),
         {0, 1, 2, 2.75, 3.25, 4, 5, 6, 7, 8}},
        {"FusionNoStartFound", {{{0, 1, 2, 10}, false, 0, -99999999.0, 5.0}, {{4, 5}}}, Opt(2), {0, 1, 2, 4, 5}},
    };
    return k;
}

template <class T>
std::vector<SensorIn<T>> Build(const PipeCase& c) {
    std::vector<SensorIn<T>> v;
    uint32_t base = 100;
    for (auto& s : c.sensors) {
        SensorIn<T> in;
        int32_t row = 0;
        for (double y : s.ys) in.line.Add(1.0, y, 0.0, base + uint32_t(row), row), ++row;
        in.bHasMatrix = s.hasMatrix;
        in.m[7] = s.ty;
        in.yMin = s.yMin;
        in.yMax = s.yMax;
        v.push_back(in);
        base += 100;
    }
    return v;
}

// Every point not fused keeps its own fields and its own image record; a
// fused point has a zero image record and carries the fields of an input.
template <class T>
void CheckInvariants(const FusionOut<T>& o, const std::vector<SensorIn<T>>& in) {
    ASSERT_EQ(o.p3.size(), o.p2.size());
    EXPECT_LE(o.p3.size(), size_t(o.sum));
    for (size_t i = 0; i < o.p3.size(); ++i) {
        const int64_t tag = GetTag(o.p3[i]);
        if (tag == -1) continue;  // layout without fields besides x, y, z
        ASSERT_GE(tag, 0) << "fields torn at " << i;
        if (!IsZero2D(o.p2[i])) {
            EXPECT_EQ(tag, Tag2D(o.p2[i])) << "3D and 2D records parted at " << i;
        } else {
            bool known = false;
            for (auto& s : in)
                for (auto& p : s.line.p3) known |= GetTag(p) == tag;
            EXPECT_TRUE(known) << "fused point with unknown fields at " << i;
        }
    }
}

template <class T>
class FusionPipelineLayouts : public ::testing::Test {};
TYPED_TEST_SUITE(FusionPipelineLayouts, FusionLayouts);

TYPED_TEST(FusionPipelineLayouts, CaseTable) {
    for (const PipeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto in = Build<TypeParam>(c);
        auto out = RunFusion<TypeParam>(in, c.opt, c.post);
        EXPECT_EQ(Ys(out), c.expectYs);
        CheckInvariants(out, in);
    }
}

// Dense overlapping lines with sub-unit spacing and rows: the data fusion
// really averages points here; the invariants hold for every layout.
TYPED_TEST(FusionPipelineLayouts, DenseOverlapInvariants) {
    std::vector<SensorIn<TypeParam>> in(3);
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 200; ++k)
            in[s].line.Add(0.5, s * 80.0 + k * 1.25 + s * 0.3, (k % 7) * 1.5, uint32_t(1000 * (s + 1) + k), k);
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        auto out = RunFusion<TypeParam>(in, Opt(type));
        CheckInvariants(out, in);
        if (type == 2) {
            size_t fusedPts = 0;
            for (auto& p : out.p2) fusedPts += IsZero2D(p);
            EXPECT_GT(fusedPts, 0u) << "overlaps this dense must fuse points";
        }
    }
}

// Offset and flip without a filter are applied as the output is written:
// bit for bit what the separate pass after an unshifted run gives.
TYPED_TEST(FusionPipelineLayouts, ShiftOnWriteEqualsAPassAfterwards) {
    std::vector<SensorIn<TypeParam>> in(3);
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 200; ++k)
            in[s].line.Add(0.5 + k * 0.01, s * 80.0 + k * 1.25 + s * 0.3, (k % 7) * 1.5, uint32_t(1000 * (s + 1) + k),
                           k);
    in[1].yMin = 85.0;  // one segment with a Y range of its own
    TestPost shift;
    shift.dXOffset = 0.37;
    shift.nFlip = 1;
    for (auto opt : {Opt(0), Opt(1), Opt(2), Opt(0, 1, 1)}) {
        SCOPED_TRACE(opt.eOverlayProcessType + 10 * opt.bUseAllPointData);
        auto plain = RunFusion<TypeParam>(in, opt);
        auto shifted = RunFusion<TypeParam>(in, opt, shift);
        ASSERT_EQ(plain.p3.size(), shifted.p3.size());
        for (auto& p : plain.p3) {
            using F = std::remove_cvref_t<decltype(p.x)>;
            p.x = F(double(p.x) + shift.dXOffset);
            p.y = -p.y;
        }
        EXPECT_EQ(0, std::memcmp(plain.p3.data(), shifted.p3.data(), plain.p3.size() * sizeof(TypeParam)));
        EXPECT_EQ(0, std::memcmp(plain.p2.data(), shifted.p2.data(), plain.p2.size() * sizeof(plain.p2[0])));
    }
}

// 131 records, every byte k & 0x7F but x, y (from yAt(k)) and z.
template <class T>
std::vector<T> FilledRecords(double (*yAt)(double)) {
    using F = std::remove_cvref_t<decltype(T{}.x)>;
    std::vector<T> in(131);
    for (size_t k = 0; k < in.size(); ++k) {
        std::memset(static_cast<void*>(&in[k]), int(k & 0x7F), sizeof(T));
        in[k].x = F(0.37 * double(k) - 20.0);
        in[k].y = F(yAt(double(k)));
        in[k].z = F(-5.0 + 0.013 * double(k * k));
    }
    return in;
}

// Whole arrays transformed four points a step (where the layout has that
// path) give the bytes of the one-point form, for every count of points.
TYPED_TEST(FusionPipelineLayouts, BlockTransformEqualsTheOnePointForm) {
    using T2 = typename Layout2D<TypeParam>::type;
    using F = std::remove_cvref_t<decltype(TypeParam{}.x)>;
    using Pipe = CQxMulDevFusionPipeline<TypeParam, T2, F>;
    const double m[12] = {0.9998, -0.0175, 0.0031, 12.5, 0.0174, 0.9997, -0.002, -88.25, -0.003, 0.0021, 1.0001, 0.4};
    std::vector<TypeParam> in = FilledRecords<TypeParam>([](double k) { return 1e3 / (k + 0.5); });
    for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 8u, 131u}) {
        std::vector<TypeParam> a(n), b(n);
        for (uint32_t k = 0; k < n; ++k) Pipe::Transform(m, in[k], a[k]);
        if (n) std::memcpy(static_cast<void*>(b.data()), in.data(), n * sizeof(TypeParam));
        for (uint32_t k = Pipe::TransformBlock(m, in.data(), b.data(), n); k < n; ++k) Pipe::Transform(m, in[k], b[k]);
        for (uint32_t k = 0; k < n; ++k) {
            EXPECT_EQ(0, std::memcmp(&a[k].x, &b[k].x, sizeof(F))) << "n " << n << " point " << k;
            EXPECT_EQ(0, std::memcmp(&a[k].y, &b[k].y, sizeof(F))) << "n " << n << " point " << k;
            EXPECT_EQ(0, std::memcmp(&a[k].z, &b[k].z, sizeof(F))) << "n " << n << " point " << k;
            EXPECT_EQ(GetTag(a[k]), GetTag(b[k])) << "n " << n << " point " << k;
        }
    }
}

// A transform pass that looks for the first point above a bound and hands
// the points from there on to a second place: the output gets the shifted
// records up to a few past that point, the second place the unshifted ones
// from it on, each the bytes of the one-point form.
TYPED_TEST(FusionPipelineLayouts, TransformPassHandsTheRestOn) {
    using T2 = typename Layout2D<TypeParam>::type;
    using F = std::remove_cvref_t<decltype(TypeParam{}.x)>;
    using Fusion = CQxMulDevOverlayFusion<TypeParam, T2, F>;
    const double m[12] = {0.9998, -0.0175, 0.0031, 12.5, 0.0174, 0.9997, -0.002, -88.25, -0.003, 0.0021, 1.0001, 0.4};
    // y' rises by about 0.5 a point
    std::vector<TypeParam> in = FilledRecords<TypeParam>([](double k) { return 100.0 + 0.5 * k; });
    typename Fusion::SShift shift;
    shift.on = true;
    shift.dx = 0.25;
    for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 8u, 17u, 131u})
        for (double bound : {-1e9, 11.0, 13.1, 20.0, 50.0, 1e9}) {
            SCOPED_TRACE("n " + std::to_string(n) + " bound " + std::to_string(bound));
            std::vector<TypeParam> plain(n), out(n), rest(n);
            uint32_t first = n;
            for (uint32_t k = 0; k < n; ++k) {
                Fusion::Transform(m, in[k], plain[k]);
                if (first == n && double(plain[k].y) > bound) first = k;
            }
            SQxMulDevFirstAbove find{bound, 0, rest.data(), 0};
            Fusion::TransformRecords(shift, m, in.data(), out.data(), n, &find);
            EXPECT_LE(find.nFirst, first);
            EXPECT_EQ(find.nOut, first < n ? std::min(n, find.nFirst + kQxMulDevOutPast) : n);
            ASSERT_GE(find.nOut, std::min(n, first + 4));
            for (uint32_t k = 0; k < n; ++k) {
                TypeParam s;  // (copied whole: the padding bytes count too)
                std::memcpy(static_cast<void*>(&s), &plain[k], sizeof s);
                shift.ApplyTo(s);
                if (k < find.nOut) {
                    EXPECT_EQ(0, std::memcmp(&s, &out[k], sizeof s)) << "out " << k;
                }
                if (k >= find.nFirst && first < n) {
                    EXPECT_EQ(0, std::memcmp(&plain[k], &rest[k], sizeof s)) << "rest " << k;
                }
            }
        }
}

// Runs copied with the line's offset and flip (four records a step where the
// layout has that path) give the bytes of the one-record form.
TYPED_TEST(FusionPipelineLayouts, ShiftedCopyEqualsTheOneRecordForm) {
    using T2 = typename Layout2D<TypeParam>::type;
    using F = std::remove_cvref_t<decltype(TypeParam{}.x)>;
    using Fusion = CQxMulDevOverlayFusion<TypeParam, T2, F>;
    std::vector<TypeParam> in = FilledRecords<TypeParam>([](double k) { return 1e3 / (k + 0.5); });
    // Values whose rounding or sign must pass through unchanged.
    in[6].x = std::numeric_limits<F>::quiet_NaN();
    in[9].x = std::numeric_limits<F>::infinity();
    in[10].x = std::numeric_limits<F>::max();
    in[11].x = std::numeric_limits<F>::denorm_min();
    in[12].y = F(-0.0);
    in[13].y = std::numeric_limits<F>::quiet_NaN();
    for (bool flip : {false, true})
        for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 8u, 131u}) {
            typename Fusion::SShift shift;
            shift.on = true;
            shift.dx = 0.1;
            shift.flip = flip;
            std::vector<TypeParam> a(n), b(n);
            for (uint32_t k = 0; k < n; ++k) a[k] = shift.Apply(in[k]);
            if (n) Fusion::CopyRecords(shift, b.data(), in.data(), n);
            for (uint32_t k = 0; k < n; ++k) {
                EXPECT_EQ(0, std::memcmp(&a[k].x, &b[k].x, sizeof(F))) << "n " << n << " flip " << flip << " at " << k;
                EXPECT_EQ(0, std::memcmp(&a[k].y, &b[k].y, sizeof(F))) << "n " << n << " flip " << flip << " at " << k;
                EXPECT_EQ(0, std::memcmp(&a[k].z, &b[k].z, sizeof(F))) << "n " << n << " flip " << flip << " at " << k;
                EXPECT_EQ(GetTag(a[k]), GetTag(b[k])) << "n " << n << " flip " << flip << " at " << k;
            }
        }
}

TYPED_TEST(FusionPipelineLayouts, MatrixKeepsFieldsAndTransforms) {
    std::vector<SensorIn<TypeParam>> in(1);
    in[0].line.Add(1.0, 2.0, 3.0, 77, 0);
    in[0].bHasMatrix = true;
    const double m[12] = {0, 1, 0, 10, 1, 0, 0, 20, 0, 0, 2, 30};
    std::memcpy(in[0].m, m, sizeof m);
    auto out = RunFusion<TypeParam>(in, Opt(0));
    ASSERT_EQ(out.p3.size(), 1u);
    EXPECT_EQ(double(out.p3[0].x), 12.0);
    EXPECT_EQ(double(out.p3[0].y), 21.0);
    EXPECT_EQ(double(out.p3[0].z), 36.0);
    CheckInvariants(out, in);
}

TEST(FusionPipeline, XOffsetAddedInDoubleAndRounded) {
    std::vector<SensorIn<SQxLv3DPointF>> in(1);
    in[0].line.Add(1.0, 0.0, 0.0, 1, 0);
    TestPost p;
    p.dXOffset = 0.1;
    auto out = RunFusion(in, Opt(0), p);
    ASSERT_EQ(out.p3.size(), 1u);
    EXPECT_EQ(out.p3[0].x, float(double(1.0f) + 0.1));
}

// A block that reports more points than the room it was sized for is cut to
// the room left; the output arrays are never overrun.
TEST(FusionPipeline, OversizedInputIsCutToTheRoomLeft) {
    CLogLines log;
    std::vector<SensorIn<SQxLv3DPosition>> in(2);
    for (int k = 0; k < 5; ++k) in[0].line.Add(0, k, 0, uint32_t(k), k);
    for (int k = 0; k < 5; ++k) in[1].line.Add(0, 10 + k, 0, uint32_t(10 + k), k);
    auto out = RunFusion(in, Opt(0), TestPost(), 7);
    EXPECT_EQ(out.p3.size(), 7u);
    EXPECT_EQ(Ys(out), (std::vector<double>{0, 1, 2, 3, 4, 10, 11}));
    EXPECT_EQ(log.Count("exceed the room", 2), 1);
}

TEST(FusionPipeline, NoPointsLogsAndReturnsZero) {
    CLogLines log;
    std::vector<SensorIn<SQxLv3DPosition>> in(2);
    auto out = RunFusion(in, Opt(0));
    EXPECT_TRUE(out.p3.empty());
    EXPECT_EQ(log.Count("_ParseDataTo3DPosition: nTotalPointCnt == 0", 4), 1);
}

TEST(FusionPipeline, SortIsStableAndNaNNeverSwaps) {
    using Pipe = CQxMulDevPipelinePosition;
    std::vector<Pipe::Seg> s(4);
    const double keys[4] = {1.0, NAN, 0.0, 1.0};
    for (int i = 0; i < 4; ++i) s[i].dMatrixOffsetY = keys[i], s[i].nPointCnt = uint32_t(i);
    Pipe::_SortResultPairEx(s, 1);
    // NaN blocks the comparisons around it; equal keys keep list order.
    EXPECT_EQ(s[0].nPointCnt, 0u);
    EXPECT_EQ(s[1].nPointCnt, 1u);
    EXPECT_EQ(s[2].nPointCnt, 2u);
    EXPECT_EQ(s[3].nPointCnt, 3u);
    std::vector<Pipe::Seg> t(3);
    const double k2[3] = {2.0, 1.0, 1.0};
    for (int i = 0; i < 3; ++i) t[i].dMatrixOffsetY = k2[i], t[i].nPointCnt = uint32_t(i);
    Pipe::_SortResultPairEx(t, 1);
    EXPECT_EQ(t[0].nPointCnt, 1u);
    EXPECT_EQ(t[1].nPointCnt, 2u);
    EXPECT_EQ(t[2].nPointCnt, 0u);
}

TEST(FusionPipeline, FilteredLevel4LinesCostNoFormatting) {
    // With level 4 off the pipeline writes no line at all.
    QxLogUtils::SetLogParam(3);
    int lines = 0;
    QxLogUtils::SetCaptureHook([&](int, const std::string&) { ++lines; });
    std::vector<SensorIn<SQxLv3DPosition>> in(2);
    for (int k = 0; k < 10; ++k) in[0].line.Add(0, k, 0, uint32_t(k), k), in[1].line.Add(0, 5 + k, 0, 50u + k, k);
    RunFusion(in, Opt(2));
    QxLogUtils::SetCaptureHook(nullptr);
    EXPECT_EQ(lines, 0);
}

}  // namespace

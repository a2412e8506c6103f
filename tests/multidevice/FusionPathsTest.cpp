// The fusion's fast paths against its plain form: segments transformed as
// they are written (and the four-point walk) give the output bytes and the
// log lines of transforming every segment first and walking one point at a
// time, for every treatment, shift and layout on a table of scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FusionTestUtil.h"
#include "multidevice/QxMulDevOverlapScan.h"
#include "multidevice/QxMulDevTransform.h"

namespace {

// One sensor of a scene: n points along Y from y0 to y0 + span in its own
// frame (yAt overrides), rows counting up (a jump of 3 every rowJump points
// when set), and a matrix with a Y translation and a small rotation.
struct SensorSpec {
    int n = 0;
    // The last point lies exactly on y0 + span, so 300 points over 100 are 100/299 apart.
    double y0 = 0.0, span = 100.0;
    // When false, Build leaves the matrix alone and ty and rot have no effect.
    bool matrix = false;
    double ty = 0.0, rot = 0.0;
    // Gets the point's index and replaces the even spacing; y0 and span are then ignored.
    std::function<double(int)> yAt;
    std::function<double(int)> zAt;
    // With 17, rows run 0 to 16 and go on at 19.
    int rowJump = 0;
    double yMin = -kQxMulDevYRangeOpen, yMax = kQxMulDevYRangeOpen;
};

struct Scene {
    const char* name;
    std::vector<SensorSpec> sensors;
};

// A sensor with a matrix: its own 0 to 100 lands at about ty to ty + 100, so a ty of 90 overlaps
// an unmoved line by roughly ten units.
SensorSpec Slave(int n, double ty, double rot = 0.001) {
    SensorSpec s;
    s.n = n;
    s.matrix = true;
    s.ty = ty;
    s.rot = rot;
    return s;
}
SensorSpec Master(int n, double y0 = 0.0, double span = 100.0) {
    SensorSpec s;
    s.n = n;
    s.y0 = y0;
    s.span = span;
    return s;
}
// Changes a copy and returns it, so a scene can be written as one expression. Callers spell out
// With<SensorSpec> because S cannot be deduced from a lambda passed as a std::function.
template <class S>
S With(S s, std::function<void(S&)> f) {
    f(s);
    return s;
}

// Built on the first call and kept for the whole run, so pointers into the table stay valid.
const std::vector<Scene>& Scenes() {
    // The stored lambdas capture this by value, as they run long after this local is gone.
    const double nan = std::nan("");
    static const std::vector<Scene> k = {
        {"ChainOfFour", {Master(300), Slave(300, 90), Slave(300, 180, 0.002), Slave(300, 270, -0.001)}},
        {"LongLines", {Master(2000), Slave(2000, 90), Slave(2000, 180, -0.002)}},
        {"ListedOutOfOrder", {Slave(250, 180), Master(250), Slave(250, 90)}},
        {"EmptySensorBetween", {Master(200), Slave(0, 90), Slave(200, 90)}},
        {"AllPointsInvalid",
         {Master(200), With<SensorSpec>(Slave(200, 90), [](SensorSpec& s) { s.yAt = [](int) { return 0.0; }; }),
          Slave(200, 180)}},
        {"AllPointsNaN",
         {Master(150), With<SensorSpec>(Slave(150, 90), [&](SensorSpec& s) { s.yAt = [nan](int) { return nan; }; }),
          Slave(150, 180)}},
        {"NaNsInside",
         {Master(300),
          With<SensorSpec>(Slave(300, 90),
                           [nan](SensorSpec& s) {
                               // Points 5 and 290 matter most: at about 91.7 and 186.7 after the
                               // matrix, they fall in the overlaps with the line before and the
                               // line after.
                               s.yAt = [nan](int k) { return k % 37 == 5 || k == 290 ? nan : 100.0 * k / 300; };
                           }),
          With<SensorSpec>(Slave(300, 180),
                           [nan](SensorSpec& s) { s.zAt = [nan](int k) { return k % 11 == 3 ? nan : 1.0; }; })}},
        {"NaNsAtTheEnds",
         {Master(200),
          With<SensorSpec>(
              Slave(200, 90),
              [nan](SensorSpec& s) { s.yAt = [nan](int k) { return k == 0 || k == 199 ? nan : 0.5 * k; }; }),
          Slave(200, 180)}},
        {"WhollyInsideTheOther",
         {Master(400), With<SensorSpec>(Slave(120, 0),
                                        [](SensorSpec& s) {
                                            // Lies at about 30 to 60, so the other line, 0 to 100,
                                            // goes on past both ends.
                                            s.y0 = 30.0;
                                            s.span = 30.0;
                                        })}},
        {"InsideThenBeyond",
         {Master(400), With<SensorSpec>(Slave(100, 20), [](SensorSpec& s) { s.span = 20.0; }), Slave(300, 90)}},
        {"OverlapEndFarIn", {Master(600), With<SensorSpec>(Slave(600, 10), [](SensorSpec& s) { s.span = 200.0; })}},
        {"NoisyWithRowJumps",
         {With<SensorSpec>(Master(500),
                           [](SensorSpec& s) {
                               // The swing is larger than the step, so y is not sorted: it falls
                               // from about 2.0 at k = 1 to about 1.6 at k = 2.
                               s.yAt = [](int k) { return 0.37 * k + 1.7 * std::sin(k * 1.3); };
                               s.rowJump = 17;
                           }),
          With<SensorSpec>(Slave(500, 150),
                           [](SensorSpec& s) {
                               s.yAt = [](int k) { return 0.41 * k + 2.3 * std::cos(k * 0.7); };
                               s.rowJump = 29;
                           })}},
        {"OwnYRangeBesideDeferred",
         {Master(300), With<SensorSpec>(Slave(300, 90), [](SensorSpec& s) { s.yMin = 95.0; }), Slave(300, 180)}},
        {"FewPoints", {Master(1), Slave(2, 0.5), Slave(3, 1.0), Slave(1, 1.5), Slave(5, 1.7)}},
    };
    return k;
}

// Turns a scene into input for one point layout. Sensors stay in the order listed, empty ones
// included, so ordering is left to the fusion.
template <class T>
std::vector<SensorIn<T>> Build(const Scene& sc) {
    std::vector<SensorIn<T>> v;
    // Numbering starts 1000 higher for each sensor. Lines of more than 1000 points, as in
    // LongLines, therefore share numbers with the next sensor.
    uint32_t base = 1000;
    for (const SensorSpec& s : sc.sensors) {
        SensorIn<T> in;
        int32_t row = 0;
        for (int k = 0; k < s.n; ++k) {
            // A single point divides by 1 instead of 0, which puts it at y0 rather than at NaN.
            const double y = s.yAt ? s.yAt(k) : s.y0 + s.span * k / (s.n > 1 ? s.n - 1 : 1);
            const double z = s.zAt ? s.zAt(k) : 50.0 + 5.0 * std::sin(k * 0.05);
            in.line.Add(0.01 * k - 1.0, y, z, base + uint32_t(k), row);
            row += s.rowJump > 0 && k % s.rowJump == s.rowJump - 1 ? 3 : 1;
        }
        in.bHasMatrix = s.matrix;
        const double c = std::cos(s.rot), n = std::sin(s.rot);
        // Rotation by rot radians in the XY plane plus a translation. With rot 0.001 and ty 90,
        // the point x -1, y 0 gets y = -0.001 + 90 = 89.999.
        const double m[12] = {c, -n, 0, 0.1, n, c, 0, s.ty, 0, 0, 1, 0.2};
        if (s.matrix) std::memcpy(in.m, m, sizeof m);
        in.yMin = s.yMin;
        in.yMax = s.yMax;
        v.push_back(in);
        base += 1000;
    }
    return v;
}

struct PostCase {
    const char* name;
    TestPost post;
};
// The shift is tried alone, with a flip, and with a Y window; the window's upper bound of 250 cuts
// into the longer scenes, such as ChainOfFour, which reaches about 370.
std::vector<PostCase> Posts() {
    TestPost shift, flip, window;
    shift.dXOffset = 0.37;
    flip.dXOffset = -1.25;
    flip.nFlip = 1;
    window.nFilterFlags = 1;
    window.dYLow = 5.0;
    window.dYHigh = 250.0;
    window.dXOffset = 0.5;
    return {{"plain", TestPost()}, {"shift", shift}, {"shiftFlip", flip}, {"window", window}};
}

template <class T>
struct Result {
    FusionOut<T> out;
    std::vector<std::pair<int, std::string>> log;
};

// Runs one fusion with both fast paths on or both off, and returns the output with the log lines
// written meanwhile.
template <class T>
Result<T> Fuse(const std::vector<SensorIn<T>>& in, const SQxMulDevFusionOptions& opt, const TestPost& post, bool fast) {
    // The switches outlast this call and return their former setting, which is put back after the
    // run so that other tests find it unchanged.
    const bool deferWas = QxMulDevUseDeferredTransform(fast);
    const bool vectorWas = QxMulDevUseVectorScan(fast);
    Result<T> r;
    {
        // Lives for this run alone, so lines of the reference run cannot mix with those of the
        // fast one.
        CLogLines log;
        r.out = RunFusion<T>(in, opt, post);
        r.log = log.Lines();
    }
    QxMulDevUseDeferredTransform(deferWas);
    QxMulDevUseVectorScan(vectorWas);
    return r;
}

template <class T>
class FusionPaths : public ::testing::Test {};
TYPED_TEST_SUITE(FusionPaths, FusionLayouts);

TYPED_TEST(FusionPaths, FastPathsGiveThePlainFormsBytesAndLog) {
    // The arguments are the overlay type, whether the matrices are applied, and whether all points
    // are kept whatever the type. With the four post cases this makes 24 comparisons per scene and
    // layout.
    const SQxMulDevFusionOptions opts[] = {Opt(0), Opt(1), Opt(2), Opt(2, 0), Opt(0, 1, 1), Opt(2, 1, 1)};
    for (const Scene& sc : Scenes()) {
        const auto in = Build<TypeParam>(sc);
        for (const auto& opt : opts)
            for (const PostCase& pc : Posts()) {
                SCOPED_TRACE(std::string(sc.name) + " type " + std::to_string(opt.eOverlayProcessType) + " calc " +
                             std::to_string(opt.bEnableCalcMatrix) + " all " + std::to_string(opt.bUseAllPointData) +
                             " " + pc.name);
                const Result<TypeParam> ref = Fuse(in, opt, pc.post, false);
                const Result<TypeParam> fast = Fuse(in, opt, pc.post, true);
                // Stops here on different counts, since the comparisons below read n records from
                // both outputs.
                ASSERT_EQ(ref.out.p3.size(), fast.out.p3.size());
                const size_t n = ref.out.p3.size();
                // Comparing bytes lets equal NaNs match and tells -0.0 from 0.0, which == would
                // not. Empty output skips memcmp, as data() may then be null.
                EXPECT_EQ(0, n ? std::memcmp(ref.out.p3.data(), fast.out.p3.data(), n * sizeof(TypeParam)) : 0);
                EXPECT_EQ(0, n ? std::memcmp(ref.out.p2.data(), fast.out.p2.data(), n * sizeof(ref.out.p2[0])) : 0);
                // Level and text of each line must agree, and so must their order.
                EXPECT_EQ(ref.log, fast.log);
            }
    }
}

// The scenes reach the merge they are for: overlaps fuse points.
TEST(FusionPaths, ScenesMergeOverlaps) {
    for (const char* name : {"ChainOfFour", "LongLines", "WhollyInsideTheOther", "OverlapEndFarIn", "NaNsInside"}) {
        SCOPED_TRACE(name);
        const Scene* sc = nullptr;
        for (const Scene& s : Scenes())
            if (std::string(s.name) == name) sc = &s;
        // Fails if a name in the list no longer matches a scene in the table.
        ASSERT_NE(sc, nullptr);
        const auto in = Build<SQxLv3DPosition>(*sc);
        const auto r = Fuse(in, Opt(2), TestPost(), true);
        size_t fused = 0;
        // A fused point is known by its all-zero 2D record. Without at least one, the byte
        // comparison on these scenes would not exercise the merge.
        for (auto& p : r.out.p2) fused += IsZero2D(p);
        EXPECT_GT(fused, 0u);
    }
}

}  // namespace

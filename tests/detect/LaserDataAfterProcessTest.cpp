// The laser data after-process on lines made on the host: pass-through,
// height filter on the input height, reference-line mapping, renumbering,
// and the point count taken from the shorter of the two arrays.
#include <gtest/gtest.h>

#include <cmath>

#include "detect/QxDetectLaserProcResult.h"
#include "detect/QxLaserDataAfterProcess.h"

namespace {

// A host line with n3 3D points of the given heights and n2 2D positions.
class CLine final : public CQxHostLaserResult {
public:
    // Input indices start at 7, so an output index of 0 can only come from renumbering. The 2D
    // positions carry their own number in left.x, which tells a test later which position came
    // along with a kept point. The two lengths are set separately, so a line can have fewer 2D
    // positions than heights.
    CLine(std::vector<double> z, size_t n2) {
        for (size_t i = 0; i < z.size(); ++i) m_p3.push_back({int32_t(i + 7), double(i), 1.0 + double(i), z[i]});
        for (size_t i = 0; i < n2; ++i) m_p2.push_back({int32_t(i), {int32_t(i), 5}, {int32_t(i), 6}});
    }
    bool GetSurface(IQxSurface** l, IQxSurface** r) override { return *l = nullptr, *r = nullptr, false; }
    uint64_t GetTimeStamp() override { return 4321; }
    uint64_t GetFrameIndex() override { return 77; }
    void ClearResource() override {}
    const void* Get3DResult(EQxResultDataType, int& n) override { return n = int(m_p3.size()), m_p3.data(); }
    const void* Get2DResult(EQxResultDataType, int& n) override { return n = int(m_p2.size()), m_p2.data(); }
    uint32_t type = keDetectType_Laser;
    uint32_t GetType() override { return type; }

private:
    // Private, so a line can only live on the heap and ends through its reference count, never by
    // a plain delete in a test.
    ~CLine() override = default;
    std::vector<SQxLv3DPosition> m_p3;
    std::vector<SQxLv2DPosition> m_p2;
};

CQxRef<IQxLaserDataAfterProcess> Make() {
    IQxLaserDataAfterProcess* p = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(CQxLaserDataAfterProcess::CreateInstance(&p));
    return CQxRef<IQxLaserDataAfterProcess>(p);
}

struct SOut {
    std::vector<double> z;
    std::vector<int> index, from2D;  // kept indices and the 2D position each came with
};
// Both arrays are walked with the 3D count, so entry i of each must describe the same point; the
// count check above the loop reports a result that breaks this.
SOut Read(IQxDetectResult* r) {
    auto* l = dynamic_cast<IQxDetectLaserResult*>(r);
    SOut o;
    int n3 = 0, n2 = 0;
    auto* p3 = static_cast<const SQxLv3DPosition*>(l->Get3DResult(keResultDataType_Position, n3));
    auto* p2 = static_cast<const SQxLv2DPosition*>(l->Get2DResult(keResultDataType_Position, n2));
    EXPECT_EQ(n3, n2);
    for (int i = 0; i < n3; ++i) {
        o.z.push_back(p3[i].z);
        o.index.push_back(p3[i].nIndex);
        o.from2D.push_back(p2[i].left.x);
    }
    return o;
}

TEST(LaserDataAfterProcess, FreshOrSwitchedOffPassesTheInputThrough) {
    CQxRef<CLine> in(new CLine({12, 8, 10, 15}, 4));
    // 0.0 stands for a filter that was never set. The other two follow a height of 1.0, so they
    // must turn a running filter off. With 1e-8 below counting as on, the switch-over lies between
    // 5e-10 and 1e-8.
    for (double h : {0.0, 5e-10, -5e-10}) {
        auto p = Make();
        if (h != 0.0) p->SetFilterHeight(1.0), p->SetFilterHeight(h);  // on, then off again
        IQxDetectResult* out = nullptr;
        ASSERT_EQ(p->Process(in.get(), &out), 0);
        EXPECT_EQ(out, static_cast<IQxDetectResult*>(in.get())) << h;
        // Takes over the reference that came with the result, so the shared input line is not
        // leaked in each round.
        CQxRef<IQxDetectResult> hold(out);
    }
    auto p = Make();
    p->SetFilterHeight(1e-8);
    CQxRef<IQxDetectResult> out;
    ASSERT_EQ(p->Process(in.get(), out.put()), 0);
    EXPECT_NE(out.get(), static_cast<IQxDetectResult*>(in.get()));
}

TEST(LaserDataAfterProcess, FilterAndReferenceLine) {
    struct Case {
        const char* what;
        bool reference;
        std::vector<double> z;
        size_t n2;
        std::vector<double> wantZ;
        // Input numbers of the 2D positions that must survive. A height equal to the limit stays:
        // of 12, 8, 10, 15 at limit 10 only number 1 goes.
        std::vector<int> want2D;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"filter 10", false, {12, 8, 10, 15}, 4, {12, 10, 15}, {0, 2, 3}},
        // Mapped z = 100 - z; the filter still reads the input height.
        {"filter with reference", true, {12, 8, 10, 15}, 4, {88, 90, 85}, {0, 2, 3}},
        {"a NaN height is kept", false, {nan, 5}, 2, {nan}, {0}},
        {"fewer 2D positions", false, {12, 13, 14}, 2, {12, 13}, {0, 1}},
        {"empty line", false, {}, 0, {}, {}},
    };
    SQxReferenceLaserLine ref{};
    // Identity rotation with base 100 and scale 1 maps 12 to 88. Filtering after the mapping would
    // see 92 for the input 8 and keep it, so this case tells the two orders apart.
    ref.dRotate[0] = ref.dRotate[4] = ref.dRotate[8] = 1.0;
    ref.dZBase = 100.0;
    ref.dZScale = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = Make();
        p->SetFilterHeight(10.0);
        if (c.reference) p->SetRefrenceData(ref);
        CQxRef<CLine> in(new CLine(c.z, c.n2));
        CQxRef<IQxDetectResult> out;
        ASSERT_EQ(p->Process(in.get(), out.put()), 0);
        const SOut o = Read(out.get());
        ASSERT_EQ(o.z.size(), c.wantZ.size());
        for (size_t i = 0; i < o.z.size(); ++i) {
            // NaN is unequal to itself, so an equality check would fail even on the right result.
            if (std::isnan(c.wantZ[i]))
                EXPECT_TRUE(std::isnan(o.z[i]));
            else
                EXPECT_EQ(o.z[i], c.wantZ[i]) << i;
            EXPECT_EQ(o.index[i], int(i));
            EXPECT_EQ(o.from2D[i], c.want2D[i]);
        }
        EXPECT_EQ(out->GetTimeStamp(), 4321u);
        EXPECT_EQ(out->GetFrameIndex(), 77u);
    }
}

TEST(LaserDataAfterProcess, OtherResultTypesAreRefused) {
    auto p = Make();
    CQxRef<CLine> in(new CLine({1}, 1));
    in->type = 11;
    // A marker that is compared but never dereferenced. Starting from null would hide a refusal
    // that clears the pointer.
    IQxDetectResult* out = reinterpret_cast<IQxDetectResult*>(0x1);
    EXPECT_EQ(p->Process(in.get(), &out), -1);
    EXPECT_EQ(out, reinterpret_cast<IQxDetectResult*>(0x1));  // untouched
    EXPECT_EQ(p->Process(nullptr, &out), -1);
}

}  // namespace

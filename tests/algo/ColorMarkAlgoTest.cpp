// The colour-mark algorithm object over the stand-in colour-mark library:
// marks drawn into colour image pairs are found, placed in 3D, followed from
// pair to pair (identities, hue window, search regions); the profile, the
// guards and the result record. The library row is loaded from the stand-in
// file through the real factory on a simulated sensor (127.31.0.0/16 with the
// other algorithm tests).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "algo/QxEyeAlgoFactory.h"
#include "algo/QxEyeAlgoLibUtils.h"
#include "common/QxTestFiles.h"
#include "detectors/QxLumoColorMarkAlgo.h"
#include "settings/SettingsFixture.h"

namespace U = QxEyeAlgoLibUtils;

namespace {

// f 1000 px, baseline 100 mm, centre (160, 64): z = 100000 / d.
const double kQ[16] = {1, 0, 0, -160, 0, 1, 0, -64, 0, 0, 0, 1000, 0, 0, 0.01, 0};
constexpr uint32_t kW = 320, kH = 128;

// A square mark: first column in the left and the right image, first row, side, colour.
struct SMark {
    uint32_t left, right, top, size;
    uint8_t rgb[3];
};
const uint8_t kRed[3] = {255, 0, 0}, kGreen[3] = {0, 255, 0};
SMark Red(uint32_t left, uint32_t top) { return {left, left - 40, top, 8, {255, 0, 0}}; }

class ColorMarkAlgo : public qxsettings::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        U::ResetRowsForTest();
        U::SetLibraryDirectory(QX_ALGO_STUB_DIR);
        m_dev = std::make_unique<qxsettings::SimDevice>(qxsim::SimConfig{}, 1280, 1024, "127.31.");
        ASSERT_TRUE(m_dev->Open());
        ASSERT_TRUE(QxCreateEyeAlgoFactory(m_factory.put()));
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, m_mem.put()));
        ASSERT_TRUE(QxCreateSurfacePool(m_mem.get(), m_pool.put()));
    }
    void TearDown() override {
        m_algo.reset();
        U::SetLibraryDirectory(nullptr);
        U::ResetRowsForTest();
        m_factory.reset();
        m_dev.reset();
        SettingsTest::TearDown();
    }
    void Make() {
        ASSERT_EQ(m_factory->LoadAlgo(keEyeAlgoType_ColorMark, m_dev->dev), 0);
        CQxRef<IQxEyeAlgo> a;
        ASSERT_TRUE(CQxTavixColorMarkAlgo::CreateInstance(kQ, a.put()));
        m_algo = CQxRef<CQxTavixColorMarkAlgo>::Share(dynamic_cast<CQxTavixColorMarkAlgo*>(a.get()));
        ASSERT_TRUE(m_algo);
    }
    // One image of the pair: RGB24, or the Bayer mosaic of `type` (2 x 2 cells from (0, 0)).
    CQxRef<IQxSurface> Image(const std::vector<SMark>& marks, bool left, uint32_t type = keLvImageType_RGB24) {
        CQxRef<IQxSurface> s;
        EXPECT_TRUE(m_pool->QuerySurface(kW, kH, type, s.put()));
        SQxLockMemory m;
        EXPECT_TRUE(s->LockSurface(m));
        static const int kPattern[4][4] = {{0, 1, 1, 2}, {1, 2, 0, 1}, {1, 0, 2, 1}, {2, 1, 1, 0}};
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                uint8_t px[3] = {100, 100, 100};
                for (const SMark& k : marks) {
                    const uint32_t x0 = left ? k.left : k.right;
                    if (x >= x0 && x < x0 + k.size && y >= k.top && y < k.top + k.size) std::memcpy(px, k.rgb, 3);
                }
                if (type == keLvImageType_RGB24 || type == keLvImageType_BGR24) {
                    uint8_t* o = m.data + (y * kW + x) * 3;
                    std::memcpy(o, px, 3);
                    if (type == keLvImageType_BGR24) std::swap(o[0], o[2]);
                } else if (type >= keLvImageType_BayerRG && type <= keLvImageType_BayerBG) {
                    m.data[y * kW + x] = px[kPattern[type - keLvImageType_BayerRG][(y % 2) * 2 + x % 2]];
                } else {
                    m.data[y * kW + x] = px[1];  // one channel (Mono8)
                }
            }
        s->UnLockSurface();
        return s;
    }
    // One pair through Process: the marks as the result reports them.
    std::vector<SQxLvColorMarkResult> Run(const std::vector<SMark>& marks, uint32_t lt = keLvImageType_RGB24,
                                          uint32_t rt = keLvImageType_RGB24) {
        CQxRef<IQxDetectResult> r;
        EXPECT_EQ(m_algo->Process(Image(marks, true, lt).get(), Image(marks, false, rt).get(), r.put()), 0);
        auto* c = dynamic_cast<IQxDetectColorMarkResult*>(r.get());
        if (!c) return {};
        int n = 0;
        SQxLvColorMarkResult* p = c->GetResult(n);
        return std::vector<SQxLvColorMarkResult>(p, p + n);
    }
    // The identity the result gave the mark whose left box starts at column x (-1 if none).
    static int IdAt(const std::vector<SQxLvColorMarkResult>& res, int x) {
        for (const auto& r : res)
            if (r.sLeftRect.nLeft == x) return r.nID;
        return -1;
    }
    void Begin() { m_algo->BeginProcess({0, int32_t(kW), 0, int32_t(kH)}, {0, int32_t(kW), 0, int32_t(kH)}); }

    std::unique_ptr<qxsettings::SimDevice> m_dev;
    CQxRef<IQxEyeAlgoFactory> m_factory;
    CQxRef<IQxRandomMemBlockPool> m_mem;
    CQxRef<IQxSurfacePool> m_pool;
    CQxRef<CQxTavixColorMarkAlgo> m_algo;
};

TEST_F(ColorMarkAlgo, ResultRecordFieldByField) {
    static_assert(sizeof(SQxLvColorMarkResult) == 80 && offsetof(SQxLvColorMarkResult, sPoint) == 8 &&
                  offsetof(SQxLvColorMarkResult, nLeftX) == 32 && offsetof(SQxLvColorMarkResult, nRightY) == 44 &&
                  offsetof(SQxLvColorMarkResult, sLeftRect) == 48 && offsetof(SQxLvColorMarkResult, sRightRect) == 64);
    qxtest::CQxWorkDir dir;
    Make();
    char ver[64] = {};
    m_algo->GetAlgoVersion(ver);
    EXPECT_STREQ(ver, "2.4.6.8000000001");
    EXPECT_EQ(m_algo->QueryCoreAPI(), nullptr);
    Begin();
    CQxRef<IQxSurface> l = Image({Red(100, 20)}, true), r = Image({Red(100, 20)}, false);
    CQxRef<IQxDetectResult> res;
    ASSERT_EQ(m_algo->Process(l.get(), r.get(), res.put()), 0);
    auto* c = dynamic_cast<CQxTavixColorMarkResult*>(res.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetType(), uint32_t(keDetectType_ColorMark));
    EXPECT_EQ(c->GetFrameIndex(), 0u);
    EXPECT_EQ(c->GetTimeStamp(), 0u);
    int n = 0;
    const SQxLvColorMarkResult* m = c->GetResult(n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(m[0].nID, 0);
    // Centre (103.5, 23.5) left, (63.5, 23.5) right: d = 40, w = 0.4.
    EXPECT_DOUBLE_EQ(m[0].sPoint.x, (103.5 - 160) / 0.4);
    EXPECT_DOUBLE_EQ(m[0].sPoint.y, (23.5 - 64) / 0.4);
    EXPECT_DOUBLE_EQ(m[0].sPoint.z, 2500.0);
    EXPECT_EQ(m[0].nLeftX, 103);  // truncated towards zero
    EXPECT_EQ(m[0].nLeftY, 23);
    EXPECT_EQ(m[0].nRightX, 63);
    EXPECT_EQ(m[0].nRightY, 23);
    EXPECT_EQ(m[0].sLeftRect.nLeft, 100);
    EXPECT_EQ(m[0].sLeftRect.nRight, 107);
    EXPECT_EQ(m[0].sLeftRect.nTop, 20);
    EXPECT_EQ(m[0].sLeftRect.nBottom, 27);
    EXPECT_EQ(m[0].sRightRect.nLeft, 60);
    EXPECT_EQ(m[0].sRightRect.nRight, 67);
    CQxRef<IQxSurface> gl, gr;
    EXPECT_TRUE(c->GetSurface(gl.put(), gr.put()));
    EXPECT_EQ(gl.get(), l.get());
    EXPECT_EQ(gr.get(), r.get());
    EXPECT_FALSE(c->GetSurface(nullptr, gr.put()));  // no left image asked for
    c->ClearResource();
    c->GetResult(n);
    EXPECT_EQ(n, 0);
    CQxRef<IQxSurface> none;
    EXPECT_FALSE(c->GetSurface(none.put(), nullptr));
    // Every list the library handed out was given back.
    auto live = reinterpret_cast<int (*)()>(U::QueryLibFunction(1, "qxStubLiveObjects"));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 0);
}

TEST_F(ColorMarkAlgo, IdentitiesFollowTheNearestMarkFromPairToPair) {
    Make();
    m_algo->SetCheckMarkCount(3);
    Begin();
    EXPECT_EQ(m_algo->GetDetectState(), 1);
    // Marks at columns 60, 140, 220; the list runs in row order, so the identities the library gives follow the rows.
    auto first = Run({Red(60, 10), Red(140, 40), Red(220, 70)});
    EXPECT_EQ(m_algo->GetDetectState(), 3);  // the first pair is reported without tracking
    EXPECT_EQ(m_algo->GetTrackedCount(), 0);
    ASSERT_EQ(first.size(), 3u);
    auto second = Run({Red(60, 12), Red(140, 42), Red(220, 72)});  // tracking starts here
    EXPECT_EQ(m_algo->GetTrackedCount(), 3);
    EXPECT_EQ(IdAt(second, 60), 0);
    EXPECT_EQ(IdAt(second, 140), 1);
    EXPECT_EQ(IdAt(second, 220), 2);
    // The marks pass each other in rows: the row scan meets them as 220, 140, 60, yet each keeps its identity
    // and the list runs by identity.
    for (uint32_t step = 1; step <= 12; ++step) {
        auto r = Run({Red(60, 12 + 5 * step), Red(140, 42), Red(220, 72 - 5 * step)});
        ASSERT_EQ(r.size(), 3u) << step;
        EXPECT_EQ(IdAt(r, 60), 0) << step;
        EXPECT_EQ(IdAt(r, 140), 1) << step;
        EXPECT_EQ(IdAt(r, 220), 2) << step;
        EXPECT_EQ(r[0].nID, 0);
        EXPECT_EQ(r[2].nID, 2);
    }
    EXPECT_EQ(m_algo->EndProcess(), 0);
    EXPECT_EQ(m_algo->GetDetectState(), 4);
    EXPECT_EQ(Run({Red(60, 72)}).size(), 1u);  // still reported (in the last regions), not tracked
}

TEST_F(ColorMarkAlgo, HueWindowMovesToTheFoundHue) {
    Make();
    const uint8_t hue355[3] = {255, 0, 21};  // 360 - 60 * 21 / 255 = 355.06
    struct {
        uint32_t check, found;
        const uint8_t* rgb;
        double lo, hi;
    } cases[] = {
        {4, 2, kRed, 330, 30},  // not more than half the expected count: stays
        {4, 3, kRed, 340, 20},  // another count: +-20
        {4, 4, kRed, 350, 10},  // the expected count: +-10
        {1, 1, hue355, 345.06, 5.06},
    };
    for (const auto& c : cases) {
        m_algo->ChangeDetectColor(keColorType_Red);
        m_algo->SetCheckMarkCount(c.check);
        Begin();
        std::vector<SMark> marks;
        for (uint32_t k = 0; k < c.found; ++k) {
            SMark m = Red(60 + 60 * k, 20);
            std::memcpy(m.rgb, c.rgb, 3);
            marks.push_back(m);
        }
        EXPECT_EQ(Run(marks).size(), c.found);
        double lo = 0, hi = 0;
        m_algo->GetHueWindow(lo, hi);
        EXPECT_NEAR(lo, c.lo, 0.01) << c.check << " " << c.found;
        EXPECT_NEAR(hi, c.hi, 0.01) << c.check << " " << c.found;
    }
    // Colours: green finds only the green mark; values other than 1 to 3 change nothing.
    m_algo->SetCheckMarkCount(0);
    SMark g = Red(200, 60);
    std::memcpy(g.rgb, kGreen, 3);
    EXPECT_EQ(m_algo->ChangeDetectColor(keColorType_Green), 0);
    Begin();
    auto r = Run({Red(60, 20), g});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sLeftRect.nLeft, 200);
    double lo = 0, hi = 0;
    EXPECT_EQ(m_algo->ChangeDetectColor(EQxColorType(7)), 0);
    m_algo->GetHueWindow(lo, hi);
    EXPECT_EQ(m_algo->ChangeDetectColor(keColorType_Blue), 0);
    EXPECT_EQ(Run({Red(60, 20), g}).size(), 0u);
    double blo = 0, bhi = 0;
    m_algo->GetHueWindow(blo, bhi);
    EXPECT_DOUBLE_EQ(blo, 200);
    EXPECT_DOUBLE_EQ(bhi, 240);
}

TEST_F(ColorMarkAlgo, RegionsShrinkToTheMarksAndResetAfterTwoWrongCounts) {
    Make();
    m_algo->SetCheckMarkCount(2);
    m_algo->SetROIExternLength(10);
    m_algo->BeginProcess({0, 300, 0, 100}, {0, 300, 0, 100});
    ASSERT_EQ(m_algo->LeftRois().size(), 1u);
    EXPECT_EQ(m_algo->LeftRois()[0].nRight, 299);  // right and bottom of the base are exclusive
    EXPECT_EQ(m_algo->LeftRois()[0].nBottom, 99);
    Run({Red(50, 4), Red(150, 50)});
    Run({Red(50, 4), Red(150, 50)});
    ASSERT_EQ(m_algo->LeftRois().size(), 2u);
    // Boxes widened by 10 and clamped into the base.
    EXPECT_EQ(m_algo->LeftRois()[0].nLeft, 40);
    EXPECT_EQ(m_algo->LeftRois()[0].nTop, 0);
    EXPECT_EQ(m_algo->LeftRois()[0].nRight, 67);
    EXPECT_EQ(m_algo->LeftRois()[1].nBottom, 67);
    EXPECT_EQ(m_algo->RightRois()[1].nLeft, 100);
    // A mark outside every search region is not seen.
    EXPECT_EQ(Run({Red(50, 4), Red(150, 50), Red(240, 80)}).size(), 2u);
    // One wrong count keeps the regions; the second resets them to the base.
    EXPECT_EQ(Run({Red(50, 4)}).size(), 1u);
    EXPECT_EQ(m_algo->LeftRois().size(), 2u);
    EXPECT_EQ(Run({Red(50, 4)}).size(), 1u);
    ASSERT_EQ(m_algo->LeftRois().size(), 1u);
    EXPECT_EQ(m_algo->LeftRois()[0].nRight, 299);
    EXPECT_EQ(m_algo->GetTrackedCount(), 0);
    EXPECT_EQ(Run({Red(50, 4), Red(150, 50), Red(240, 80)}).size(), 3u);
    // Fixed regions stay through BeginProcess.
    m_algo->SetROI({0, 100, 0, 128}, {0, 100, 0, 128});
    Begin();
    EXPECT_EQ(m_algo->LeftRois()[0].nRight, 99);
}

TEST_F(ColorMarkAlgo, ProfileAndDumps) {
    qxtest::CQxWorkDir dir;
    dir.Write("ColorMarkProfile.ini",
              "RedRange:(300,20)\nGreenRange:(60,140)\nMarkColorOffset:[0, 30]\nTimeOut:9\nDebugInfo:4\n");
    Make();
    double lo = 0, hi = 0;
    m_algo->GetColorRange(0, lo, hi);  // the red line's scan with the plain key fails: unchanged
    EXPECT_EQ(lo, 330);
    EXPECT_EQ(hi, 30);
    m_algo->GetColorRange(1, lo, hi);
    EXPECT_EQ(lo, 300);
    EXPECT_EQ(hi, 20);
    m_algo->GetColorRange(2, lo, hi);
    EXPECT_EQ(lo, 60);
    EXPECT_EQ(hi, 140);
    m_algo->GetColorRange(3, lo, hi);
    EXPECT_EQ(lo, 200);
    int same = 0, other = 0;
    m_algo->GetMarkColorOffset(same, other);
    EXPECT_EQ(same, 10);  // 0 keeps the default
    EXPECT_EQ(other, 30);
    EXPECT_EQ(m_algo->GetDebugInfo(), 4);
    m_algo->GetHueWindow(lo, hi);  // the red range is the first window
    EXPECT_EQ(lo, 300);
    m_algo->SetCheckMarkCount(2);
    Begin();
    Run({Red(60, 20)});  // another count than expected: dumped
    namespace fs = std::filesystem;
    const fs::path at = fs::path(dir.path) / "Incorrect";
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(at)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 4u);  // both images, the regions and the window
}

TEST_F(ColorMarkAlgo, GuardsAndBayerPairs) {
    Make();
    Begin();
    CQxRef<IQxDetectResult> r;
    CQxRef<IQxSurface> rgb = Image({}, true);
    EXPECT_EQ(m_algo->Process(nullptr, rgb.get(), r.put()), keErrorCode_InvalidParam);
    EXPECT_EQ(m_algo->Process(rgb.get(), nullptr, r.put()), keErrorCode_InvalidParam);
    EXPECT_EQ(m_algo->Process(Image({}, true, keLvImageType_Mono8).get(), rgb.get(), r.put()),
              keErrorCode_NotSupported);
    EXPECT_FALSE(r);
    // An empty pair still gives a result, with no marks.
    EXPECT_EQ(Run({}).size(), 0u);
    // A B G R pair and Bayer mosaics of every arrangement give the marks of the R G B pair.
    const auto bgr = Run({Red(100, 20), Red(200, 60)}, keLvImageType_BGR24, keLvImageType_BGR24);
    ASSERT_EQ(bgr.size(), 2u);
    const auto want = Run({Red(100, 20), Red(200, 60)});
    ASSERT_EQ(want.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(std::memcmp(&bgr[i], &want[i], sizeof want[i]), 0);
    for (uint32_t lt : {keLvImageType_BayerRG, keLvImageType_BayerGB, keLvImageType_BayerGR, keLvImageType_BayerBG}) {
        const auto got = Run({Red(100, 20), Red(200, 60)}, lt, keLvImageType_BayerBG);
        ASSERT_EQ(got.size(), 2u) << lt;
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof want[i]), 0) << lt;
    }
}

}  // namespace

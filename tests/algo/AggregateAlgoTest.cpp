// The aggregate algorithm object over the stand-in aggregate library: lines
// of a batch with separate pieces on them, counted and measured; the guards
// of the getters, the exclude count and the record layouts. The library row
// is loaded from the stand-in file through the real factory on a simulated
// sensor (127.31.0.0/16 with the other algorithm tests).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>

#include "AlgoStubFixture.h"
#include "common/QxTestFiles.h"
#include "common/QxTestLog.h"
#include "detectors/QxLumoAggregateAlgo.h"

namespace {

static_assert(sizeof(SQxLaserAggregateData) == 344 && offsetof(SQxLaserAggregateData, dValues) == 264 &&
              offsetof(SQxLaserAggregateData, fValues) == 312 && offsetof(SQxLaserAggregateData, bFlag) == 324 &&
              offsetof(SQxLaserAggregateData, nInts) == 328);
static_assert(sizeof(SQxLaserAggregateMeanInfo) == 272 && offsetof(SQxLaserAggregateMeanInfo, fMean) == 256);
static_assert(sizeof(SQxLaserAggregateLevelData) == 24 && offsetof(SQxLaserAggregateLevelData, fValue1) == 12);

// A piece on the belt: lines [first, last], across the line y [y0, y1] (1 mm apart), z.
struct SPiece {
    int first, last;
    double x0, x1, z;
};

// The lines a filter keeps: only the points of the pieces.
CQxRef<CQxDetectAggregateResult> Line(int line, const std::vector<SPiece>& pieces) {
    std::vector<SQxLv3DPosition> pts;
    for (const SPiece& p : pieces)
        if (line >= p.first && line <= p.last)
            for (double y = p.x0; y <= p.x1; y += 1.0) pts.push_back({int32_t(pts.size()), double(line), y, p.z});
    CQxRef<CQxDetectAggregateResult> r(new CQxDetectAggregateResult());
    r->SetResult(pts.data(), nullptr, int(pts.size()), 1000u + uint64_t(line), uint64_t(line), 0, 0);
    r->SetBeginStatus(keAggerateLaserStatus_Work);
    return r;
}

class AggregateAlgo : public AlgoStubTest {
protected:
    void Release() override { m_algo.reset(); }
    void Make() {
        ASSERT_EQ(m_factory->LoadAlgo(keEyeAlgoType_Aggregate, m_dev->dev), 0);
        CQxRef<IQxEyeAlgo> a;
        ASSERT_TRUE(CQxLumoAggregateAlgo::CreateInstance(a.put()));
        m_algo = CQxRef<CQxLumoAggregateAlgo>::Share(dynamic_cast<CQxLumoAggregateAlgo*>(a.get()));
        ASSERT_TRUE(m_algo);
    }
    int Batch(int lines, const std::vector<SPiece>& pieces) {
        m_algo->BeginProcess();
        for (int i = 0; i < lines; ++i) m_algo->Process(Line(i, pieces).get());
        return m_algo->EndProcess();
    }

    CQxRef<CQxLumoAggregateAlgo> m_algo;
};

TEST_F(AggregateAlgo, CountsAndMeasuresSeparatePieces) {
    qxtest::CQxWorkDir dir;
    dir.Write("AggregateProfile.ini", "ValidCount:7\nDebugInfo:x\nDebugInfo:4\n");
    Make();
    EXPECT_EQ(m_algo->GetValidCount(), 7u);
    EXPECT_EQ(m_algo->GetDebugInfo(), 4u);
    char ver[64] = {};
    m_algo->GetAlgoVersion(ver);
    EXPECT_STREQ(ver, "1.2.3");
    SQxLaserAggregateData d{};
    EXPECT_EQ(m_algo->GetAggregateInfo(0, d), keErrorCode_AlgoNotReady);  // no batch yet
    EXPECT_EQ(m_algo->GetAggregateResultCount(), 0);
    // Three pieces: two side by side on lines 2..9, one on lines 14..20.
    const std::vector<SPiece> scene = {{2, 9, -40, -21, 480}, {2, 9, 10, 24, 470}, {14, 20, -5, 5, 490}};
    ASSERT_EQ(Batch(24, scene), 0);
    ASSERT_TRUE(m_algo->IsReady());
    ASSERT_EQ(m_algo->GetAggregateResultCount(), 3);
    struct {
        int index;
        double lines, width;
        int points, first, last;
    } expect[] = {{0, 8, 19, 160, 2, 9}, {1, 8, 14, 120, 2, 9}, {2, 7, 10, 77, 14, 20}};
    for (auto& e : expect) {
        ASSERT_EQ(m_algo->GetAggregateInfo(e.index, d), 0) << e.index;
        EXPECT_EQ(d.nValue, e.index);
        EXPECT_DOUBLE_EQ(d.dValues[0], e.lines) << e.index;
        EXPECT_DOUBLE_EQ(d.dValues[1], e.width) << e.index;
        // The library's {index, points, first, last} arrive with the middle two exchanged.
        EXPECT_EQ(d.nInts[0], e.index);
        EXPECT_EQ(d.nInts[1], e.first) << e.index;
        EXPECT_EQ(d.nInts[2], e.points) << e.index;
        EXPECT_EQ(d.nInts[3], e.last);
    }
    ASSERT_EQ(m_algo->GetAggregateInfo(SQxLv2DPoint{15, 5}, d), 0);  // line 5, y 15: the piece at y 10..24
    EXPECT_EQ(d.nValue, 1);
    EXPECT_NE(m_algo->GetAggregateInfo(SQxLv2DPoint{0, 0}, d), 0);
    EXPECT_EQ(m_algo->SetAggregateBaseInfo("lot A", nullptr), 0);
    SQxLaserAggregateMeanInfo mean{};
    ASSERT_EQ(m_algo->GetAggregateMeanInfo(mean), 0);
    EXPECT_STREQ(mean.szBaseText1, "lot A");
    EXPECT_STREQ(mean.szBaseText2, "");  // null handed over as an empty text
    EXPECT_FLOAT_EQ(mean.fMean[0], (19 + 14 + 10) / 3.0f);
    SQxLaserAggregateLevelData level{};
    ASSERT_EQ(m_algo->GetAggregateLevelInfo(2, level), 0);  // at least 20 mm above the batch's farthest point
    EXPECT_EQ(level.nValue1, 2);
    EXPECT_EQ(level.nValue2, 1);  // only the piece at z 470
    CQxRef<IQxRandomMemBlockPool> mem;
    CQxRef<IQxSurfacePool> pool;
    ASSERT_TRUE(QxCreateRandomMemPool(60.0, mem.put()));
    ASSERT_TRUE(QxCreateSurfacePool(mem.get(), pool.put()));
    CQxRef<IQxSurface> image;
    ASSERT_EQ(m_algo->GetResultSurface(pool.get(), image.put()), 0);
    SQxSurfaceDesc desc;
    image->GetDesc(desc);
    EXPECT_EQ(desc.nWidth, 65u);  // y -40 .. 24
    EXPECT_EQ(desc.nHeight, 24u);
    EXPECT_TRUE(std::ifstream(dir.path + "/Crash.bmp").good());  // DebugInfo bit 4
    EXPECT_EQ(m_algo->SaveAggregateImage(2, (dir.path + "/piece2.txt").c_str()), 0);
    EXPECT_EQ(m_algo->SaveAggregateImage(3, (dir.path + "/none.txt").c_str()), -1);
    EXPECT_NE(m_algo->QueryCoreAPI(), nullptr);
}

TEST_F(AggregateAlgo, ExcludeCountAndEmptyBatches) {
    Make();
    const std::vector<SPiece> one = {{0, 30, 0, 9, 480}};
    m_algo->SetExcludeLineCount(10);
    EXPECT_EQ(Batch(20, one), keErrorCode_TooFewLines);  // 2 x 10 lines left out of 20
    EXPECT_FALSE(m_algo->IsReady());
    ASSERT_EQ(Batch(21, one), 0);  // only the eleventh line reaches the library
    ASSERT_EQ(m_algo->GetAggregateResultCount(), 1);
    SQxLaserAggregateData d{};
    ASSERT_EQ(m_algo->GetAggregateInfo(0, d), 0);
    EXPECT_EQ(d.dValues[0], 1.0);
    EXPECT_EQ(d.nInts[1], 0);  // first line of the handed-over run
    m_algo->SetExcludeLineCount(0);
    m_algo->BeginProcess();
    EXPECT_EQ(m_algo->EndProcess(), keErrorCode_TooFewLines);  // no line
    // A batch without pieces: count 0, every other getter -79974.
    ASSERT_EQ(Batch(5, {}), 0);
    EXPECT_TRUE(m_algo->IsReady());
    EXPECT_EQ(m_algo->GetAggregateResultCount(), 0);
    EXPECT_EQ(m_algo->GetAggregateInfo(0, d), keErrorCode_TooFewLines);
    SQxLaserAggregateMeanInfo mean;
    EXPECT_EQ(m_algo->GetAggregateMeanInfo(mean), keErrorCode_TooFewLines);
}

TEST_F(AggregateAlgo, MissingLibraryFailsCreation) {
    qxtest::CQxLogCapture log;
    CQxRef<IQxEyeAlgo> a;
    EXPECT_FALSE(CQxLumoAggregateAlgo::CreateInstance(a.put()));  // row 8 not loaded
    EXPECT_FALSE(a);
    EXPECT_TRUE((log.Count("Init Algo false") > 0));
}

TEST(AggregateResult, KeepsItsLineAndStatus) {
    CQxRef<CQxDetectAggregateResult> r(new CQxDetectAggregateResult());
    const SQxLv3DPosition p[2] = {{0, 1, 2, 3}, {1, 4, 5, 6}};
    r->SetResult(p, nullptr, 2, 77, 8, 1.5, 0.25);
    r->SetBeginStatus(keAggerateLaserStatus_EndWork);
    int n = 0;
    EXPECT_EQ(r->GetLaser3DResult(n)[1].z, 6.0);
    EXPECT_EQ(n, 2);
    r->Get2DResult(n);
    EXPECT_EQ(n, 0);
    double x = 0, f = 0;
    r->GetOffsetValue(x, f);
    EXPECT_EQ(x + f, 1.75);
    EXPECT_EQ(r->GetType(), uint32_t(keDetectType_Aggregate));
    EXPECT_EQ(r->GetTimeStamp(), 77u);
    r->SetTimeStamp(0xFFFFFFFFu);
    EXPECT_EQ(r->GetTimeStamp(), 0xFFFFFFFFull);
    r->ClearResource();
    r->GetLaser3DResult(n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(r->GetFrameIndex(), 0u);
    EXPECT_EQ(r->GetStatus(), keAggerateLaserStatus_EndWork);
}

}  // namespace

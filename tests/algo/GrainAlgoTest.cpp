// The grain algorithm object over the stand-in grain library ("kornix"):
// batches of lines with separate grains counted and measured, the exclude
// count, empty batches, the clamp of the library's count, the profile and its
// dumps, the record layout. The library row is loaded from the stand-in file
// through the real factory on a simulated sensor (127.31.0.0/16 with the
// other algorithm tests).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AlgoStubFixture.h"
#include "algo/QxEyeAlgoLibUtils.h"
#include "common/QxTestFiles.h"
#include "common/QxTestLog.h"
#include "detectors/QxLumoGrainAlgo.h"

namespace U = QxEyeAlgoLibUtils;

namespace {

static_assert(sizeof(SQxLaserGrainsData) == 240 && offsetof(SQxLaserGrainsData, fValues) == 4 &&
              offsetof(SQxLaserGrainsData, reserved) == 20 && offsetof(SQxLaserGrainsData, sPoints) == 48);
static_assert(sizeof(SQxDetectGrainsLaserResult) == 16 && offsetof(SQxDetectGrainsLaserResult, nCount) == 8);
static_assert(sizeof(SQxDetectGrainResult) == 16 && offsetof(SQxDetectGrainResult, nCount) == 8);

// A grain on the belt: lines [first, last], y [y0, y1] (1 mm apart), top z.
struct SGrain {
    int first, last;
    double y0, y1, z;
};

// A line as the detector hands it over: the kept points of the grains
// (numbered from 0, x = line), all points being these and two belt points.
CQxRef<CQxLumoDetectGrainsResult> Line(int line, const std::vector<SGrain>& grains) {
    std::vector<SQxLv3DPosition> kept, all;
    for (const SGrain& g : grains)
        if (line >= g.first && line <= g.last)
            for (double y = g.y0; y <= g.y1; y += 1.0) kept.push_back({int32_t(kept.size()), double(line), y, g.z});
    all = kept;
    all.push_back({int32_t(all.size()), double(line), -99, 500});
    CQxRef<CQxLumoDetectGrainsResult> r(new CQxLumoDetectGrainsResult());
    r->SetResult(kept, all, !kept.empty());
    r->SetBeginStatus(keGrainLaserStatus_Work);
    return r;
}

class GrainAlgo : public AlgoStubTest {
protected:
    void Release() override {
        Force(0);
        m_algo.reset();
    }
    void Make() {
        ASSERT_EQ(m_factory->LoadAlgo(keEyeAlgoType_Grain, m_dev->dev), 0);
        CQxRef<IQxEyeAlgo> a;
        ASSERT_TRUE(CQxLumoDetectGrainAlgo::CreateInstance(a.put()));
        m_algo = CQxRef<CQxLumoDetectGrainAlgo>::Share(dynamic_cast<CQxLumoDetectGrainAlgo*>(a.get()));
        ASSERT_TRUE(m_algo);
    }
    // The stand-in's test control: GetGrainCount answers n (0: its own count).
    void Force(int n) {
        if (auto f = reinterpret_cast<void (*)(int)>(U::QueryLibFunction(4, "qxStubGrainForceCount"))) f(n);
    }
    int Batch(int lines, const std::vector<SGrain>& grains, std::vector<SQxLaserGrainsData>& out) {
        m_algo->BeginProcess();
        for (int i = 0; i < lines; ++i) m_algo->Process(Line(i, grains).get());
        return m_algo->EndProcess(out);
    }

    CQxRef<CQxLumoDetectGrainAlgo> m_algo;
};

TEST_F(GrainAlgo, CountsAndMeasuresSeparateGrainsIntoTheirRecords) {
    Make();
    char ver[64] = {};
    m_algo->GetAlgoVersion(ver);
    EXPECT_STREQ(ver, "1.2.3");
    EXPECT_NE(m_algo->QueryCoreAPI(), nullptr);
    // Three grains: two side by side on lines 2..9, one on lines 14..20 (a
    // line without grains between them is not in the library's array).
    const std::vector<SGrain> scene = {{2, 9, -40, -31, 480}, {2, 9, 10, 17, 470}, {14, 20, -5, 5, 490}};
    std::vector<SQxLaserGrainsData> out;
    ASSERT_EQ(Batch(24, scene, out), 0);
    ASSERT_EQ(out.size(), 3u);
    // The library's summary {width, lines, nearest z, points} arrives as {z, width, lines, points}.
    struct {
        float width, lines, z, points;
        double x0, x1;
    } expect[] = {{9, 8, 480, 80, 2, 9}, {7, 8, 470, 64, 2, 9}, {10, 7, 490, 77, 14, 20}};
    for (size_t i = 0; i < 3; ++i) {
        const SQxLaserGrainsData& g = out[i];
        EXPECT_EQ(g.nIndex, int32_t(i));
        EXPECT_FLOAT_EQ(g.fValues[0], expect[i].z) << i;
        EXPECT_FLOAT_EQ(g.fValues[1], expect[i].width) << i;
        EXPECT_FLOAT_EQ(g.fValues[2], expect[i].lines) << i;
        EXPECT_FLOAT_EQ(g.fValues[3], expect[i].points) << i;
        for (uint8_t b : g.reserved) ASSERT_EQ(b, 0);
        // Corner c: bit 0 the larger x, bit 1 the larger y, bit 2 the larger z (flat top: z the same).
        const SGrain& s = scene[i];
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(g.sPoints[c].x, c & 1 ? expect[i].x1 : expect[i].x0) << i << " " << c;
            EXPECT_EQ(g.sPoints[c].y, c & 2 ? s.y1 : s.y0) << i << " " << c;
            EXPECT_EQ(g.sPoints[c].z, s.z) << i << " " << c;
        }
    }
}

TEST_F(GrainAlgo, ExcludedLinesEmptyBatchesAndTheLibrarysCount) {
    qxtest::CQxLogCapture log;
    Make();
    const std::vector<SGrain> one = {{0, 30, 0, 9, 480}};
    std::vector<SQxLaserGrainsData> out(2);  // left as it is where the count does not run
    m_algo->SetExcludeLineCount(10);
    EXPECT_EQ(Batch(20, one, out), 0);  // 2 x 10 lines left out of 20
    EXPECT_EQ(out.size(), 2u);
    ASSERT_EQ(Batch(21, one, out), 0);  // only the eleventh line reaches the library
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fValues[2], 1.0f);
    EXPECT_EQ(out[0].sPoints[0].x, 10.0);
    m_algo->SetExcludeLineCount(0);
    m_algo->BeginProcess();
    EXPECT_EQ(m_algo->EndProcess(out), -1);  // no line
    EXPECT_EQ(out.size(), 1u);
    const int ends = log.Count("End Calc Grain Count");
    EXPECT_EQ(Batch(5, {}, out), 0);  // lines without kept points
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(log.Count("End Calc Grain Count"), ends);
    // The library's count clamps to 0 .. the points handed over.
    struct {
        int forced;
        size_t records;
    } cases[] = {{-3, 0}, {-2147483647, 0}, {1000000, 10}, {1, 1}};
    for (auto& c : cases) {
        Force(c.forced);
        ASSERT_EQ(Batch(1, one, out), 0) << c.forced;
        EXPECT_EQ(out.size(), c.records) << c.forced;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].nIndex, int32_t(i));
    }
}

TEST_F(GrainAlgo, ProfileAsksForDumpsNumberedForTheObjectsLife) {
    qxtest::CQxWorkDir dir;
    dir.Write("GrainProfile.ini", "GrainCount:2\nDebugInfo:x\nDebugInfo:3\n");
    Make();
    EXPECT_EQ(m_algo->GetValidCount(), 2u);
    EXPECT_EQ(m_algo->GetDebugInfo(), 3u);
    std::vector<SQxLaserGrainsData> out;
    const std::vector<SGrain> one = {{0, 3, 0, 4, 480}}, two = {{0, 3, 0, 4, 480}, {0, 3, 20, 24, 480}};
    ASSERT_EQ(Batch(4, one, out), 0);  // 1 of 2: Incorrect_0
    ASSERT_EQ(Batch(4, two, out), 0);  // as expected: no dump
    EXPECT_EQ(m_algo->SetValidCount(5), 0);
    ASSERT_EQ(Batch(4, two, out), 0);  // 2 of 5: Incorrect_1
    std::ifstream crash(dir.path + "/Crash.txt");
    int n = 0;
    ASSERT_TRUE(crash >> n);  // bit 1: every batch, the last one here
    EXPECT_EQ(n, 40);
    for (const char* f : {"Incorrect_0.txt", "Incorrect_1.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir.path + "/Incorrect/" + f)) << f;
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/Incorrect/Incorrect_2.txt"));
}

TEST_F(GrainAlgo, MissingLibraryFailsCreation) {
    qxtest::CQxLogCapture log;
    CQxRef<IQxEyeAlgo> a;
    EXPECT_FALSE(CQxLumoDetectGrainAlgo::CreateInstance(a.put()));  // row 4 not loaded
    EXPECT_FALSE(a);
    EXPECT_GT(log.Count("Init Algo false"), 0);
}

TEST(GrainResult, KeepsItsPointsStatusAndGrains) {
    CQxRef<CQxLumoDetectGrainsResult> r(new CQxLumoDetectGrainsResult());
    EXPECT_FALSE(r->CanUse());
    r->SetResult({{0, 1, 2, 3}}, {{0, 1, 2, 3}, {1, 4, 5, 600}}, true);
    r->SetBeginStatus(keGrainLaserStatus_EndWork);
    r->SetCaliResult(std::vector<SQxLaserGrainsData>(2));
    int n = 0;
    EXPECT_EQ(r->GetProcess3DResult(n)[0].z, 3.0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(r->GetLaser3DResult(n)[1].z, 600.0);
    EXPECT_EQ(n, 2);
    r->GetGrainsResult(n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(r->GetType(), uint32_t(keDetectType_Grain));
    EXPECT_EQ(r->GetStatus(), keGrainLaserStatus_EndWork);
    r->SetTimeStamp(0xFFFFFFFFu);
    EXPECT_EQ(r->GetTimeStamp(), 0xFFFFFFFFull);
    EXPECT_EQ(r->GetFrameIndex(), 0u);
    EXPECT_TRUE(r->IsValidResult());
    IQxSurface *left = nullptr, *right = nullptr;
    EXPECT_FALSE(r->GetSurface(&left, &right));
    r->ClearResource();
    for (auto get : {&CQxLumoDetectGrainsResult::GetProcess3DResult, &CQxLumoDetectGrainsResult::GetLaser3DResult}) {
        ((*r).*get)(n);
        EXPECT_EQ(n, 0);
    }
    r->GetGrainsResult(n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(r->GetStatus(), keGrainLaserStatus_Unknown);
    EXPECT_TRUE(r->CanUse());
}

}  // namespace

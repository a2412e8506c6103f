// The grain detector's own loop, fed line by line: lines parsed from frames
// of the simulator's frame builder by the blocks layer, handed to the tool's
// capture callback as the capture engine hands them, one at a time, on a
// tool made through the real factory and capture engine for a simulated
// sensor that pushes nothing by itself (127.31.0.0/16 with the other
// algorithm tests). Shows the framing line by line, which lines reach the
// algorithm, the X offset from the belt speed and time stamps that run
// backwards.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "AlgoStubFixture.h"
#include "common/QxTestLog.h"
#include "common/QxTestWait.h"
#include "detect/QxDetectLaserLineResult.h"
#include "detect/QxSimLaserBlock.h"
#include "detectors/QxDetectGrain.h"

namespace {

constexpr double kFilter = 490.0;
constexpr uint32_t kPoints = 64;  // y -8 .. 7.75 mm

struct SOut {
    int status;
    int kept;
    double keptX, laserX;  // of the first point
    std::vector<SQxLaserGrainsData> grains;
};

class CRecordingSink final : public IQxEyeDeviceSink {
public:
    void OutputSurface(IQxSurface*, IQxSurface*) override {}
    void OutputResult(IQxDetectResult* r) override {
        auto* g = dynamic_cast<IQxDetectGrainsResult*>(r);
        if (!g) return;
        int kept = 0, laser = 0, grains = 0;
        const SQxLv3DPosition* k = g->GetProcess3DResult(kept);
        const SQxLv3DPosition* l = g->GetLaser3DResult(laser);
        const SQxLaserGrainsData* d = g->GetGrainsResult(grains);
        std::lock_guard<std::mutex> lock(m);
        out.push_back({int(g->GetStatus()), kept, kept ? k[0].x : 0, laser ? l[0].x : 0,
                       std::vector<SQxLaserGrainsData>(d, d + grains)});
    }
    void OutputResultEx(IQxDetectResult*, bool) override {}
    size_t Size() {
        std::lock_guard<std::mutex> lock(m);
        return out.size();
    }
    std::mutex m;
    std::vector<SOut> out;
};

class GrainTool : public AlgoStubTest {
protected:
    void SetUp() override {
        AlgoStubTest::SetUp();
        ASSERT_TRUE(QxCreateCaptureEngine(m_engine.put()));
        CQxRef<IQxDetect> t;
        ASSERT_TRUE(CQxLumoDetectGrain::CreateInstance(m_factory.get(), m_engine.get(), m_dev->dev, t.put()));
        m_tool = CQxRef<CQxLumoDetectGrain>::Share(dynamic_cast<CQxLumoDetectGrain*>(t.get()));
        ASSERT_TRUE(m_tool);
        m_tool->RegisterResultSink(m_sink.get());
        ASSERT_EQ(m_tool->SetGrainFilterHeight(kFilter), 0);
    }
    void Release() override {
        m_tool.reset();
        m_engine.reset();
    }
    // One line: all its points at z (480: material; 500: none), time stamp t
    // (us); waits until the sink has it.
    void Feed(float z, uint32_t t) {
        std::vector<qxsim::Point> pts(kPoints);
        for (uint32_t i = 0; i < kPoints; ++i) pts[i] = qxsim::QuantizePoint({0.0f, -8.0f + 0.25f * i, z, 0});
        CQxRef<IQxDataBlock> b = m_blocks.Make(m_frame++, t, pts);
        ASSERT_TRUE(b);
        CQxRef<IQxDetectLaserResult> line;
        ASSERT_TRUE(
            CQxDetectLaserLineResult::CreateInstance(true, dynamic_cast<IQxLumoResultBlock*>(b.get()), line.put()));
        const size_t before = m_sink->Size();
        m_tool->OnCaptureResultData(line.get());
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_sink->Size() > before; }));
    }
    // Lines of a text: 'M' with material, 'E' without; time stamps 1 ms apart.
    void FeedText(const std::string& text) {
        for (char c : text) Feed(c == 'M' ? 480.0f : 500.0f, (m_frame + 1) * 1000);
    }
    std::string Statuses() {
        std::lock_guard<std::mutex> lock(m_sink->m);
        std::string s;
        for (const SOut& o : m_sink->out) s += char('0' + o.status);
        return s;
    }

    CQxRef<IQxDataCaptureEngine> m_engine;
    CQxRef<CQxLumoDetectGrain> m_tool;
    CQxRef<CRecordingSink> m_sink{new CRecordingSink()};
    CSimLaserBlocks m_blocks{kPoints};
    uint32_t m_frame = 0;
};

TEST_F(GrainTool, FramesLineByLineAndHandsTheBatchToTheAlgorithm) {
    EXPECT_EQ(m_tool->GetDetectType(), uint32_t(keDetectType_Grain));
    EXPECT_EQ(m_tool->GetDetectResult(nullptr), keErrorCode_NullParam);
    CQxRef<IQxDetectResult> none;
    EXPECT_EQ(m_tool->GetDetectResult(none.put()), keErrorCode_NoResult);
    EXPECT_EQ(m_tool->QueryAlgo(nullptr), keErrorCode_InvalidParam);
    ASSERT_EQ(m_tool->EnableAutoDetect(true), 0);
    // Ten lines with material stay Unknown, the 11th begins the batch; the
    // next line is Work whatever it shows; eleven lines without material
    // end it; the next line is Unknown whatever it shows, and the counters
    // start afresh: one line with material does not begin a batch at once.
    FeedText("EMMMMMMMMMMMEMMMMMEEEEEEEEEEEMME");
    EXPECT_EQ(Statuses(), std::string(11, '0') + "1" + std::string(16, '2') + "3" + "000");
    std::lock_guard<std::mutex> lock(m_sink->m);
    const std::vector<SOut>& out = m_sink->out;
    EXPECT_EQ(out[0].kept, 0);  // every line reaches the sink, also one without material
    EXPECT_EQ(out[1].kept, int(kPoints));
    for (size_t i = 0; i < out.size(); ++i) {
        if (i == 28) continue;
        EXPECT_TRUE(out[i].grains.empty()) << i;
    }
    // The algorithm got the Begin Work line and the five lines with material
    // after the first Work line: one grain of six lines.
    ASSERT_EQ(out[28].grains.size(), 1u);
    const SQxLaserGrainsData& g = out[28].grains[0];
    EXPECT_FLOAT_EQ(g.fValues[0], 480.0f);
    EXPECT_FLOAT_EQ(g.fValues[1], 15.75f);
    EXPECT_FLOAT_EQ(g.fValues[2], 6.0f);
    EXPECT_FLOAT_EQ(g.fValues[3], 6.0f * kPoints);
}

TEST_F(GrainTool, XOffsetFromTheBeltSpeedAndTimeStampsRunningBackwards) {
    // direction, speed (mm/s) -> mm per ms along x
    struct {
        uint32_t direction;
        double speed, perMs;
    } cases[] = {{0, -1000.0, 1.0}, {1, 1000.0, -1.0}, {2, 500.0, -0.5}};
    for (auto& c : cases) {
        qxtest::CQxLogCapture log;
        ASSERT_EQ(m_tool->SetRunSpeedValue(EQxObjRunDirect(c.direction), c.speed), 0);
        ASSERT_EQ(m_tool->EnableAutoDetect(true), 0);
        EXPECT_EQ(m_tool->SetRunSpeedValue(keObjRunDirect_Forward, 1.0), keErrorCode_Busy);
        const size_t first = m_sink->Size();
        for (uint32_t i = 0; i < 11; ++i) Feed(480.0f, 100000 + i * 1000);  // Unknown ... Begin Work
        for (uint32_t t : {111000u, 112000u, 111500u, 112500u}) Feed(480.0f, t);
        ASSERT_EQ(m_tool->EnableAutoDetect(false), 0);
        std::lock_guard<std::mutex> lock(m_sink->m);
        const std::vector<SOut>& out = m_sink->out;
        ASSERT_EQ(out.size(), first + 15);
        // Unknown lines and the Begin Work line start the offset afresh; the
        // line whose time stamp runs back moves by 0.
        const double expect[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 3};
        for (size_t i = 0; i < 15; ++i) {
            EXPECT_NEAR(out[first + i].keptX, expect[i] * c.perMs, 1e-9) << c.direction << " " << i;
            EXPECT_EQ(out[first + i].laserX, 0.0) << i;  // the offset taken out again
        }
        EXPECT_EQ(out[first + 10].status, keGrainLaserStatus_BeginWork);
        EXPECT_EQ(log.Count("Time Stamp Runs Back"), 1);
    }
}

}  // namespace

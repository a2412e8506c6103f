// One laser line along the whole road: simulated sensor -> TCP -> sensor
// device (receive, processing thread) -> result block (decoded points) ->
// capture engine -> laser tool -> sink, with the real objects of every layer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "blocks/QxLumoLaserBlockFactory.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "kernel/QxClock.h"
#include "e2e/StoredLineCases.h"
#include "sim/QxSimSensor.h"

namespace {

// What the sink keeps of each line: the converted frame index, the X offset
// and the decoded points.
struct SLine {
    uint64_t frame = 0;
    double xOffset = 0;
    std::vector<SQxLvPointXYZ> points;
};

class CLineSink final : public IQxEyeDeviceSink {
public:
    explicit CLineSink(bool keepPoints) : m_bKeep(keepPoints) {}
    void OutputSurface(IQxSurface*, IQxSurface*) override {}
    void OutputResult(IQxDetectResult* r) override {
        auto* l = dynamic_cast<IQxDetectLaserResult*>(r);
        SLine line;
        int n = 0;
        const auto* p = l ? static_cast<const SQxLvPointXYZ*>(l->Get3DResult(keResultDataType_PointXYZ, n)) : nullptr;
        if (l) {
            line.frame = l->GetFrameIndex();
            double f = 0;
            l->GetOffsetValue(line.xOffset, f);
        }
        if (m_bKeep && p) line.points.assign(p, p + n);
        std::lock_guard<std::mutex> g(m_lock);
        m_nPoints += uint64_t(n > 0 ? n : 0);
        m_lines.push_back(std::move(line));
        m_cv.notify_all();
    }
    void OutputResultEx(IQxDetectResult* r, bool) override { OutputResult(r); }
    bool WaitFor(size_t n, uint32_t ms) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_lines.size() >= n; });
    }
    std::vector<SLine> Lines() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines.size();
    }

private:
    bool m_bKeep;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<SLine> m_lines;
    uint64_t m_nPoints = 0;
};

class Road : public ::testing::Test {
protected:
    // Each test its own loopback address, so parallel test processes never meet.
    // `stored` is what the sensor's flash holds for the reference line.
    void Open(const std::string& ip, qxsim::SimConfig cfg, bool delta,
              qxe2e::EStoredLine stored = qxe2e::EStoredLine::ErasedFF) {
        cfg.ip = ip;
        cfg.erasedValue = qxe2e::ErasedValue(stored);
        m_zShift = float(qxe2e::ExpectedZShift(stored));
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        qxe2e::WriteStoredLine(*sim, stored);
        // The sensor's stored compression switch decides the point stream.
        sim->WriteAppParam(IQxDeviceAppDataStore::keDeviceAppDataParam_Compress, {uint8_t(delta ? 1 : 0)});
        ASSERT_TRUE(sim->Start());
        QxInstallHardwareFactory();
        QxInstallBlockFactory();
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
        SQxLvEyeDeviceInfoEx info{};
        info.nSize = sizeof(info);
        info.eDeviceType = keDeviceType_Lumotrix;
        std::snprintf(info.szIP, sizeof(info.szIP), "%s", ip.c_str());
        info.nWidth = 2048;
        info.nHeight = 2048;  // up to 3,072 points a line
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
        ASSERT_EQ(dev->Open(nullptr), 0);
        ASSERT_TRUE(QxCreateCaptureEngine(&engine));
        SQxCreateDetectParam p;
        p.pCaptureEngine = engine;
        ASSERT_TRUE(QxCreateLumoDetectLaser(p, dev, &detect));
        tool = dynamic_cast<IQxDetectLaser*>(detect);
        ASSERT_NE(tool, nullptr);
    }
    void TearDown() override {
        if (tool) tool->EnableAutoDetect(false);
        QxSafeRelease(&detect);
        QxSafeRelease(&engine);
        if (dev) {
            dev->Close();
            dev->Release();
        }
        QxSafeRelease(&pool);
        if (sim) sim->Stop();
    }
    // Every decoded point equals the scene's point of that frame (the scene
    // lies on the 1/256 grid that plain and delta frames carry exactly); x is
    // the line's position along the scan.
    void ExpectScene(const SLine& line) {
        const std::vector<qxsim::Point> truth = sim->ScenePoints(uint32_t(line.frame));
        ASSERT_EQ(line.points.size(), truth.size()) << "frame " << line.frame;
        for (size_t k = 0; k < truth.size(); ++k) {
            ASSERT_EQ(line.points[k].y, truth[k].y) << "frame " << line.frame << " point " << k;
            ASSERT_EQ(line.points[k].z, truth[k].z + m_zShift) << "frame " << line.frame << " point " << k;
            ASSERT_FLOAT_EQ(line.points[k].x, float(line.xOffset + truth[k].x)) << "frame " << line.frame;
        }
    }

    std::unique_ptr<qxsim::SimSensor> sim;
    IQxRandomMemBlockPool* pool = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
    IQxDataCaptureEngine* engine = nullptr;
    IQxDetect* detect = nullptr;
    IQxDetectLaser* tool = nullptr;
    float m_zShift = 0;
};

struct SStreamCase {
    int host;
    bool delta;
};

// Plain and delta streams, each with every content of the stored reference
// line (the stored case's net is the address's third byte).
class RoadStream : public Road,
                   public ::testing::WithParamInterface<std::tuple<SStreamCase, qxe2e::SStoredLineCase>> {};

// 1,000 lines of 3,072 points, in order, none lost, each the scene's line.
TEST_P(RoadStream, LinesArriveDecodedInOrderWithNoneLost) {
    const SStreamCase c = std::get<0>(GetParam());
    const qxe2e::SStoredLineCase stored = std::get<1>(GetParam());
    qxsim::SimConfig cfg;
    cfg.rate = 0;  // frames on demand, so none is sent before the tool listens
    cfg.points = 3072;
    Open("127.20." + std::to_string(stored.net) + "." + std::to_string(c.host), cfg, c.delta, stored.kind);
    CQxRef<CLineSink> sink(new CLineSink(true));
    tool->RegisterResultSink(sink.get());
    tool->SetRunSpeedValue(100.0);
    ASSERT_EQ(tool->EnableAutoDetect(true), 0);
    ASSERT_TRUE(sim->Streaming());
    EXPECT_EQ(sim->GetRegister(qxsim::reg::DeltaStream).value_or(qxsim::Bytes{9})[0], c.delta ? 1 : 0);
    constexpr uint32_t kLines = 1000;
    for (uint32_t sent = 0; sent < kLines; sent += 50) {
        sim->SendFrames(50);
        ASSERT_TRUE(sink->WaitFor(sent + 50, 5000)) << sink->Count() << " of " << sent + 50;
    }
    ASSERT_EQ(tool->EnableAutoDetect(false), 0);
    const std::vector<SLine> lines = sink->Lines();
    ASSERT_EQ(lines.size(), kLines);
    for (uint32_t i = 0; i < kLines; ++i) {
        ASSERT_EQ(lines[i].frame, i) << "in order, none lost";
        ExpectScene(lines[i]);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(dev->GetStreamCounters().nMalformed.load(), 0u);
    EXPECT_EQ(dev->GetStreamCounters().nDelivered.load(), uint64_t(kLines));
}

INSTANTIATE_TEST_SUITE_P(PlainAndDelta, RoadStream,
                         ::testing::Combine(::testing::Values(SStreamCase{1, false}, SStreamCase{2, true}),
                                            ::testing::ValuesIn(qxe2e::StoredLineCases())),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).delta ? "Delta" : "Plain") +
                                    qxe2e::StoredLineCaseName(std::get<1>(i.param));
                         });

class RoadStored : public Road, public ::testing::WithParamInterface<qxe2e::SStoredLineCase> {};

// Bursts of frames larger than the device's decode slots, decoded on its
// worker threads ahead of delivery (with the X offsets of a moving scan):
// the sink gets every line in frame order, each the scene's line. (The pool
// itself is shown to put out-of-order finishes back in order in
// OrderedWorkPool.ConcurrencyOutOfOrderFinishesComeBackInOrder.)
TEST_F(Road, ConcurrencyBurstsDecodedOnWorkersArriveInOrder) {
    qxsim::SimConfig cfg;
    cfg.rate = 0;
    cfg.points = 3072;
    Open("127.20.0.6", cfg, true);
    EXPECT_EQ(dev->GetDecodeWorkers(), CQxOrderedWorkPool::DefaultWorkers());
    constexpr uint32_t kLines = 400;
    CQxRef<CLineSink> sink(new CLineSink(true));
    tool->RegisterResultSink(sink.get());
    tool->SetRunSpeedValue(100.0);
    ASSERT_EQ(tool->EnableAutoDetect(true), 0);
    for (uint32_t sent = 0; sent < kLines; sent += 100) {
        sim->SendFrames(100);
        QxClock::SleepMs(5);
    }
    // 400 frames of 3072 points: a minute for an ASan build on a loaded machine (8 s gave 241).
    ASSERT_TRUE(sink->WaitFor(kLines, 60000)) << sink->Count() << " of " << kLines;
    ASSERT_EQ(tool->EnableAutoDetect(false), 0);
    const std::vector<SLine> lines = sink->Lines();
    double lastX = -1.0;
    for (uint32_t i = 0; i < kLines; ++i) {
        ASSERT_EQ(lines[i].frame, i) << "in order, none lost";
        ExpectScene(lines[i]);
        if (HasFatalFailure()) return;
        EXPECT_GE(lines[i].xOffset, lastX) << "the scan moves forward";
        lastX = lines[i].xOffset;
    }
    EXPECT_EQ(dev->GetStreamCounters().nMalformed.load(), 0u);
}

// A single shot through the tool: the sensor's current line, decoded.
TEST_P(RoadStored, SingleShotDecodesTheSceneLine) {
    qxsim::SimConfig cfg;
    cfg.rate = 0;
    Open("127.20." + std::to_string(GetParam().net) + ".3", cfg, false, GetParam().kind);
    ASSERT_EQ(tool->Detect(), 0);
    CQxRef<IQxDetectResult> r;
    ASSERT_EQ(tool->GetDetectResult(r.put()), 0);
    auto* l = dynamic_cast<IQxDetectLaserResult*>(r.get());
    ASSERT_NE(l, nullptr);
    SLine line;
    line.frame = 0;
    int n = 0;
    const auto* p = static_cast<const SQxLvPointXYZ*>(l->Get3DResult(keResultDataType_PointXYZ, n));
    ASSERT_NE(p, nullptr);
    line.points.assign(p, p + n);
    double f = 0;
    l->GetOffsetValue(line.xOffset, f);
    ExpectScene(line);
}

INSTANTIATE_TEST_SUITE_P(StoredLine, RoadStored, ::testing::ValuesIn(qxe2e::StoredLineCases()),
                         [](const auto& i) { return qxe2e::StoredLineCaseName(i.param); });

// 10,000 frames pushed as fast as the socket takes them reach the sink in
// order; the stream is then stopped while the sensor still pushes.
TEST_F(Road, ConcurrencyTenThousandFramesAtFullSpeedThenStopDuringTheStream) {
    qxsim::SimConfig cfg;
    cfg.rate = 0;
    cfg.points = 256;
    Open("127.20.0.4", cfg, true);
    CQxRef<CLineSink> sink(new CLineSink(false));
    tool->RegisterResultSink(sink.get());
    tool->SetRunSpeedValue(100.0);
    ASSERT_EQ(tool->EnableAutoDetect(true), 0);
    constexpr uint32_t kFrames = 10000;
    for (uint32_t sent = 0; sent < kFrames; sent += 500) {
        sim->SendFrames(500);
        // Stay below the device's queue bound, where no frame may be lost.
        ASSERT_TRUE(sink->WaitFor(sent + 500, 8000)) << sink->Count() << " of " << sent + 500;
    }
    sim->SetRate(-1);  // now push without pause and stop in the middle of it
    QxClock::SleepMs(20);
    ASSERT_EQ(tool->EnableAutoDetect(false), 0);
    const size_t atStop = sink->Count();
    QxClock::SleepMs(50);
    EXPECT_EQ(sink->Count(), atStop) << "nothing is delivered after the stop";
    const std::vector<SLine> lines = sink->Lines();
    ASSERT_GE(lines.size(), size_t(kFrames));
    for (size_t i = 0; i < kFrames; ++i) ASSERT_EQ(lines[i].frame, i) << "in order, none lost";
    // Without pause the sensor may outrun decoding: a full queue drops the new
    // frame and counts it; what is delivered stays in order.
    uint64_t skipped = 0;
    for (size_t i = kFrames; i < lines.size(); ++i) {
        ASSERT_GT(lines[i].frame, lines[i - 1].frame) << "in order at line " << i;
        skipped += lines[i].frame - lines[i - 1].frame - 1;
    }
    EXPECT_LE(skipped, dev->GetStreamCounters().nQueueFull.load()) << "every frame missing is a counted drop";
}

// Stops and restarts while the sensor pushes without pause: once a stop has
// returned, no line reaches the sink until the next start.
TEST_F(Road, ConcurrencyStopsDuringFullSpeedStreamsDeliverNothingAfterwards) {
    qxsim::SimConfig cfg;
    cfg.rate = -1;
    cfg.points = 64;
    Open("127.20.0.5", cfg, true);
    CQxRef<CLineSink> sink(new CLineSink(false));
    tool->RegisterResultSink(sink.get());
    tool->SetRunSpeedValue(100.0);
    for (int cycle = 0; cycle < 20; ++cycle) {
        const size_t before = sink->Count();
        ASSERT_EQ(tool->EnableAutoDetect(true), 0) << "cycle " << cycle;
        ASSERT_TRUE(sink->WaitFor(before + 200, 5000)) << "cycle " << cycle;
        ASSERT_EQ(tool->EnableAutoDetect(false), 0) << "cycle " << cycle;
        const size_t atStop = sink->Count();
        ASSERT_FALSE(sink->WaitFor(atStop + 1, 10)) << "a line delivered after the stop, cycle " << cycle;
    }
}

}  // namespace

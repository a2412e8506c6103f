// The multi-device laser tool over fake sensors and a capture engine that
// pulls the group's source: fused lines reach the sink placed along the scan,
// the point-cloud cache and its re-fusion with new transforms, and the speed
// coefficient of a sensor without a frame rate.
#include <gtest/gtest.h>

#include <map>

#include "MulDevFakes.h"
#include "detect/QxSourceDataCapture.h"
#include "kernel/QxClock.h"
#include "kernel/QxMemBlock.h"
#include "multidevice/QxLumoMultiDeviceDetectLaser.h"

namespace {

// The engine's data-source part: one pulling capture per source.
class CSourceEngine final : public IQxDataCaptureEngine {
public:
    ~CSourceEngine() override {
        for (auto& [k, c] : m_caps) QxSafeRelease(&c);
    }
    // The overloads that take a device refuse with keErrorCode_NotSupported; the ones that take a
    // source forward to that source's capture.
    int RequestSurface(IQxDevice*, IQxSurfaceCollection**) override { return keErrorCode_NotSupported; }
    int RequestSurface(IQxDataSource* s, IQxSurfaceCollection** out) override { return Cap(s)->RequestSurface(out); }
    int RequestData(IQxDevice*, uint32_t, IQxDetectResult**) override { return keErrorCode_NotSupported; }
    int RequestData(IQxDataSource* s, uint32_t t, IQxDetectResult** out) override {
        return Cap(s)->RequestData(t, out);
    }
    int StartCapture(IQxDevice*, IQxDataCaptureCallBack*) override { return keErrorCode_NotSupported; }
    int StopCapture(IQxDevice*) override { return keErrorCode_NotSupported; }
    int StartDetect(IQxDevice*, uint32_t, IQxDataCaptureCallBack*, IQxSignal**) override {
        return keErrorCode_NotSupported;
    }
    int StartDetect(IQxDataSource* s, uint32_t t, IQxDataCaptureCallBack* cb, IQxSignal** sig) override {
        return Cap(s)->StartDetect(t, cb, sig);
    }
    int StopDetect(IQxDevice*) override { return keErrorCode_NotSupported; }
    int StopDetect(IQxDataSource* s) override { return Cap(s)->StopDetect(); }
    // The map is keyed by address, so an entry left behind could be picked up by a later source
    // allocated at the same address. An unknown source also returns 0.
    int RemoveCacheSource(IQxUnknown* s) override {
        auto it = m_caps.find(s);
        if (it != m_caps.end()) QxSafeRelease(&it->second), m_caps.erase(it);
        return 0;
    }
    void QueryProcSignal(std::vector<SQxWaitSignalInfo>&) override {}

private:
    // Creates the capture on first use and keeps it, so StartDetect and a later StopDetect for one
    // source reach the same object. The reference into the map lets QxCreateSourceDataCapture fill
    // the new entry in place.
    IQxDataCapture* Cap(IQxDataSource* s) {
        IQxDataCapture*& c = m_caps[s];
        if (!c) QxCreateSourceDataCapture(s, &c);
        return c;
    }
    std::map<IQxUnknown*, IQxDataCapture*> m_caps;
};

class CSink final : public IQxEyeDeviceSink {
public:
    void OutputSurface(IQxSurface*, IQxSurface*) override {}
    void OutputResultEx(IQxDetectResult*, bool) override {}
    // A result that is no laser result still counts as a line, with offset 0 and 0 points. Both
    // vectors grow under one lock, so index i means the same line in each.
    void OutputResult(IQxDetectResult* r) override {
        auto* l = dynamic_cast<IQxDetectLaserResult*>(r);
        double x = 0, f = 0;
        if (l) l->GetOffsetValue(x, f);
        int n = 0;
        if (l) l->Get3DResult(keResultDataType_Position, n);
        std::lock_guard<std::mutex> lk(m);
        xs.push_back(x);
        counts.push_back(n);
    }
    // Takes the lock because Scan polls this while results may still be arriving. The tests read
    // xs and counts directly only after EnableAutoDetect(false).
    size_t Lines() {
        std::lock_guard<std::mutex> lk(m);
        return xs.size();
    }
    std::mutex m;
    std::vector<double> xs;
    std::vector<int> counts;
};

struct Tool : ::testing::Test {
    IQxRandomMemBlockPool* pool = nullptr;
    CSourceEngine* engine = new CSourceEngine();
    std::vector<CFakeSensor*> sensors;
    CQxLumoMultiDeviceDetectLaser* tool = nullptr;
    CSink* sink = new CSink();
    void SetUp() override {
        ASSERT_TRUE(QxCreateRandomMemPool(4.0, &pool));
        // sensors[0] is the slave, whose record shifts Y by 100; sensors[1] is the master.
        sensors = {new CFakeSensor(Rec(1, 1, 100.0)), new CFakeSensor(Rec(0, 0))};
        SQxCreateDetectParam p;
        p.pCaptureEngine = engine;
        p.pMemPool = pool;
        IQxDetect* t = nullptr;
        ASSERT_TRUE(QxCreateLumoMultiDetectLaser(p, {sensors[0], sensors[1]}, &t));
        tool = static_cast<CQxLumoMultiDeviceDetectLaser*>(t);
        tool->RegisterResultSink(sink);
    }
    void TearDown() override {
        // The tool goes first because it was given the sink, the engine, the sensors and the pool.
        QxSafeRelease(&tool);
        QxSafeRelease(&sink);
        QxSafeRelease(&engine);
        for (auto*& s : sensors) QxSafeRelease(&s);
        QxSafeRelease(&pool);
    }
    // Pushes the same frame index to both sensors, so each pair can be fused into one line. The
    // wait ends after about 2 s (400 times 5 ms) without failing; the line counts checked by the
    // tests show a shortfall. The sink is not cleared, so `frames` is the total since SetUp.
    void Scan(uint64_t frames) {
        for (uint64_t f = 0; f < frames; ++f) {
            sensors[0]->Push(f, {0, 1});
            sensors[1]->Push(f, {-2, -1});
        }
        for (int i = 0; i < 400 && sink->Lines() < frames; ++i) QxClock::SleepMs(5);
    }
};

TEST_F(Tool, FusedLinesReachTheSinkAlongTheScan) {
    EXPECT_EQ(tool->GetDetectType(), 0u);
    tool->SetPointCloudProcMode(kePointCloudProcMode_FixedStep);
    tool->SetFixedStep(0.5);
    tool->SetOffsetValue(3.0);
    tool->SetLaserResultDataType(keResultDataType_Position);
    ASSERT_EQ(tool->EnableAutoDetect(true), 0);
    EXPECT_TRUE(tool->IsAutoDetecting());
    Scan(4);
    EXPECT_EQ(tool->EnableAutoDetect(false), 0);
    ASSERT_EQ(sink->xs.size(), 4u);
    // Offset plus frame index times step: 3.0 + 0 * 0.5 = 3.0 up to 3.0 + 3 * 0.5 = 4.5.
    EXPECT_EQ(sink->xs, (std::vector<double>{3.0, 3.5, 4.0, 4.5}));
    for (int n : sink->counts) {
        EXPECT_GT(n, 0);
        EXPECT_LE(n, 4);  // never more than the sensors' points together
    }
}

TEST_F(Tool, RefusionUsesTheNewTransforms) {
    SQxLaserLineCacheData out{};
    // Nothing has been cached yet, so there is nothing to fuse again.
    EXPECT_EQ(tool->RedoMulDevPointCloudFusion(0, nullptr, nullptr, &out), keErrorCode_NoResult);
    // Caching has to be on before the scan, since re-fusion works from the lines kept during it.
    tool->EnablePointCloudCache(1);
    tool->SetLaserResultDataType(keResultDataType_Position);
    ASSERT_EQ(tool->EnableAutoDetect(true), 0);
    Scan(2);
    ASSERT_EQ(tool->EnableAutoDetect(false), 0);
    ASSERT_EQ(tool->GetCachedLineCount(), 2u);
    // A count of 1 promises a device and a transform, so null arrays are refused; a count of 0
    // asks for the stored transforms.
    EXPECT_EQ(tool->RedoMulDevPointCloudFusion(1, nullptr, nullptr, &out), keErrorCode_InvalidParam);
    // With the stored transforms the slave's points sit at y + 100.
    ASSERT_EQ(tool->RedoMulDevPointCloudFusion(0, nullptr, nullptr, &out), 0);
    ASSERT_EQ(out.nLineCount, 2u);
    // The cast relies on the result type set to Position above. A line without points yields
    // -1e300 and fails the comparison.
    auto maxY = [](const SQxLaserLineData& l) {
        double m = -1e300;
        auto* p = static_cast<const SQxLv3DPosition*>(l.p3DPoints);
        for (uint32_t i = 0; i < l.nPointCount; ++i) m = std::max(m, p[i].y);
        return m;
    };
    // The slave's highest point is 1, and 1 + 100 = 101; the master's points end at -1.
    EXPECT_DOUBLE_EQ(maxY(out.pLines[0]), 101.0);
    EXPECT_EQ(out.pLines[0].nFrameIndex, 0u);
    EXPECT_EQ(tool->ReleaseMulDevReFusionPointCloud(&out), 0);
    EXPECT_EQ(out.pLines, nullptr);
    // New transform of the slave: y + 50.
    SQxLvDeviceFusionData fd{};
    // Three rows of four, the last column being the shift: the second row gives y' = y + 50.
    const double m[12] = {1, 0, 0, 0, 0, 1, 0, 50, 0, 0, 1, 0};
    std::memcpy(fd.dMatrix, m, sizeof m);
    // The zeroed struct would leave a Y range of 0 to 0; these bounds comfortably include the
    // moved points at 50 and 51.
    fd.dYRangeMin = -1e9;
    fd.dYRangeMax = 1e9;
    IQxDevice* dev[1] = {sensors[0]};
    ASSERT_EQ(tool->RedoMulDevPointCloudFusion(1, dev, &fd, &out), 0);
    ASSERT_EQ(out.nLineCount, 2u);
    // 1 + 50 = 51 shows that the new transform replaces the stored one; applied on top of it, the
    // result would be 151.
    EXPECT_DOUBLE_EQ(maxY(out.pLines[1]), 51.0);
    tool->ReleaseMulDevReFusionPointCloud(&out);
    EXPECT_EQ(tool->ReleaseMulDevReFusionPointCloud(nullptr), 0);
}

TEST_F(Tool, CacheCapStopsCachingNotOutput) {
    tool->EnablePointCloudCache(1);
    // With room for 2 of the 5 lines, three go uncached, yet the sink gets all 5 and the message
    // is logged once, not once per line.
    tool->SetPointCloudCacheLimit(2);
    CLogLines log;
    ASSERT_EQ(tool->EnableAutoDetect(true), 0);
    Scan(5);
    ASSERT_EQ(tool->EnableAutoDetect(false), 0);
    EXPECT_EQ(sink->Lines(), 5u);
    EXPECT_EQ(tool->GetCachedLineCount(), 2u);
    EXPECT_EQ(log.Count("point-cloud cache full", 2), 1);
}

TEST_F(Tool, FrameRateZeroSendsNoSpeedCoefficient) {
    tool->SetRunSpeedValue(100.0);
    // Distance per frame is speed over frame rate, so a rate of 0 would give 100 / 0, an infinity.
    // The isfinite check below would catch such a value reaching a sensor.
    sensors[1]->m_fps = 0;  // the master
    ASSERT_EQ(tool->EnableAutoDetect(true), 0);
    ASSERT_EQ(tool->EnableAutoDetect(false), 0);
    for (auto* s : sensors) {
        EXPECT_EQ(s->m_speedCoeCalls, 0);
        EXPECT_TRUE(std::isfinite(s->m_speedCoe));
    }
    int err = 0;
    // The failure is told through err, as the returned 0.0 alone could pass for a distance.
    EXPECT_EQ(tool->QueryDistancePerFrame(&err), 0.0);
    EXPECT_EQ(err, keErrorCode_InvalidParam);
    sensors[1]->m_fps = 50;
    // 100 / 50 = 2.0, and err is set back to 0 on success.
    EXPECT_DOUBLE_EQ(tool->QueryDistancePerFrame(&err), 2.0);
    EXPECT_EQ(err, 0);
}

TEST_F(Tool, SettingsFollowTheRunDirection) {
    // Speed is given as a magnitude; its sign comes from the run direction.
    EXPECT_EQ(tool->SetRunSpeedValue(-1.0), keErrorCode_OutOfRange);
    tool->SetFixedStep(0.2);
    tool->SetRunDirection(keObjRunDirect_Reverse);
    // The step was set before the direction changed and the speed below is set after it, so the
    // sign must hold in either order.
    EXPECT_DOUBLE_EQ(tool->GetFixedStep(), -0.2);
    EXPECT_EQ(tool->SetRunSpeedValue(5.0), 0);
    EXPECT_DOUBLE_EQ(tool->GetRunSpeedValue(), -5.0);
    tool->EnableFilter(0x10, 1);
    // Enabling 0x1 takes the place of 0x10 instead of adding to it, as the two checks below show.
    tool->EnableFilter(0x1, 1);
    EXPECT_TRUE(tool->IsEnableFilter(0x1));
    EXPECT_FALSE(tool->IsEnableFilter(0x10));
    double r[2] = {1, 2};
    EXPECT_EQ(tool->SetFilterRange(0x11, r), 0);
    EXPECT_TRUE(tool->IsEnableFilter(0x11));
    // Both 0 and 2048 are refused, and the code for it is keErrorCode_NullParam, not
    // keErrorCode_OutOfRange.
    EXPECT_EQ(tool->SetCaptureInterval(0), keErrorCode_NullParam);
    EXPECT_EQ(tool->SetCaptureInterval(2048), keErrorCode_NullParam);
    uint32_t lo = 0, hi = 0;
    sensors[0]->m_lo = 10, sensors[0]->m_hi = 1000;
    sensors[1]->m_lo = 20, sensors[1]->m_hi = 800;
    // The group's range is what both sensors accept: the larger minimum, max(10, 20) = 20, and the
    // smaller maximum, min(1000, 800) = 800.
    EXPECT_EQ(tool->QueryParamRange(keDeviceParamType_Expose, lo, hi), 0);
    EXPECT_EQ(lo, 20u);
    EXPECT_EQ(hi, 800u);
}

}  // namespace

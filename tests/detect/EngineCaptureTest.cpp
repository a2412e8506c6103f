/*
 * Drives a capture engine through starts, stops, restarts, source removal and single requests,
 * with a fake device on one side and a counting callback on the other. Blocks enter through the
 * device, pushed by the test or queued for fetching, and come back as counters in the callback,
 * which the tests compare with exact numbers. Fixture tests get a new engine and read fired
 * signals through one helper, while the pull test makes its own engine. The last test uses no
 * engine and checks the laser line adapter directly, including its reference count and its answers
 * to nulls.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "FakeLaser.h"
#include "detect/QxDetectLaserLineResult.h"

namespace {

class CRecordingCB final : public IQxDataCaptureCallBack {
public:
    // The flag is the fixed answer to NeedOriBlockInfo. With true, a pushed block arrives in
    // OnOutputUnknownData and results stays 0.
    explicit CRecordingCB(bool raw = false) : m_raw(raw) {}
    void OnCaptureSurface(IQxUnknown*, IQxSurfaceCollection*, const SQxOutputFrameProps&) override { ++surfaces; }
    void OnCaptureResultData(IQxUnknown*, IQxDetectResult*) override { ++results; }
    void OnOutputUnknownData(IQxUnknown*, IQxDataBlock*) override { ++raw; }
    bool NeedOriBlockInfo() override { return m_raw; }
    // Atomic because in pull mode the test thread polls results while another thread delivers the
    // blocks.
    std::atomic<int> surfaces{0}, results{0}, raw{0};

private:
    bool m_raw;
};

struct EngineFixture : ::testing::Test {
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use engine without
    // a null check.
    void SetUp() override { ASSERT_TRUE(QxCreateCaptureEngine(engine.put())); }
    std::vector<IQxDataCaptureEngine::SQxWaitSignalInfo> Collect() {
        std::vector<IQxDataCaptureEngine::SQxWaitSignalInfo> v;
        engine->QueryProcSignal(v);
        return v;
    }
    static void Drop(std::vector<IQxDataCaptureEngine::SQxWaitSignalInfo>& v) { v.clear(); }
    CQxRef<IQxDataCaptureEngine> engine;
};

TEST_F(EngineFixture, StartStopRestartAndStopSignals) {
    CQxRef<CFakeDevice> dev(new CFakeDevice());
    CQxRef<CRecordingCB> cb(new CRecordingCB());
    IQxSignal* sig = nullptr;
    EXPECT_EQ(keErrorCode_NullParam, engine->StartDetect(static_cast<IQxDevice*>(nullptr), 0, cb.get(), &sig));
    EXPECT_EQ(keErrorCode_NullParam, engine->StartDetect(dev.get(), 0, nullptr, &sig));
    EXPECT_TRUE(Collect().empty());

    ASSERT_EQ(0, engine->StartDetect(dev.get(), 0, cb.get(), &sig));
    ASSERT_NE(nullptr, sig);
    // The start hands out a reference of its own through &sig, which the test has to give back.
    // The later starts pass nullptr and leave nothing to release.
    QxSafeRelease(&sig);
    EXPECT_EQ(keErrorCode_Busy, engine->StartDetect(dev.get(), 0, cb.get(), nullptr));  // no second entry
    EXPECT_TRUE(Collect().empty());                                                     // pending
    ASSERT_EQ(0, engine->StopDetect(dev.get()));
    EXPECT_TRUE(Collect().empty());  // closed: dropped, not reported

    ASSERT_EQ(0, engine->StartDetect(dev.get(), 0, cb.get(), nullptr));
    CQxRef<CFakeBlock> b(new CFakeBlock(1, 1, 1));
    EXPECT_TRUE(dev->Push(b.get()));
    // Readable without waiting, because Push runs the callback on this thread before it returns.
    EXPECT_EQ(1, cb->results.load());
    // The fake makes a new signal at each start, so it has to be fetched after the restart. Firing
    // one kept from the first run would not reach this entry.
    dev->Signal()->Fire();
    auto fired = Collect();
    ASSERT_EQ(1u, fired.size());  // reported exactly once
    EXPECT_EQ(static_cast<IQxDevice*>(dev.get()), fired[0].pDevice.get());
    Drop(fired);
    EXPECT_TRUE(Collect().empty());
    ASSERT_EQ(0, engine->StopDetect(dev.get()));
    EXPECT_FALSE(dev->Push(b.get()));  // the callback is gone after a stop
    // Two, not three: the start refused as busy did not open a second stream on the device.
    EXPECT_EQ(2, dev->m_starts);
}

TEST_F(EngineFixture, RemoveCacheSourceAndUnservedDevices) {
    CQxRef<CFakeDevice> dev(new CFakeDevice());
    CQxRef<CRecordingCB> cb(new CRecordingCB());
    EXPECT_EQ(0, engine->StopDetect(dev.get()));  // never had a capture
    ASSERT_EQ(0, engine->StartDetect(dev.get(), 0, cb.get(), nullptr));
    EXPECT_EQ(0, engine->RemoveCacheSource(dev.get()));  // the capture ends its stream as it goes
    EXPECT_FALSE(dev->IsAutoDetecting());
    // The callback is no device the engine knows. Removing it still answers 0, as does stopping a
    // device without a capture.
    EXPECT_EQ(0, engine->RemoveCacheSource(cb.get()));                   // unknown pointer
    ASSERT_EQ(0, engine->StartDetect(dev.get(), 0, cb.get(), nullptr));  // a fresh capture
    EXPECT_EQ(0, engine->StopDetect(dev.get()));

    CQxRef<CFakeDevice> variant(new CFakeDevice(true, keDeviceType_LumotrixVariant));
    // No capture serves device type 5: the start is refused, not reported as done.
    EXPECT_EQ(keErrorCode_NotSupported, engine->StartCapture(variant.get(), cb.get()));
    EXPECT_FALSE(variant->IsAutoDetecting());
    EXPECT_EQ(0, variant->m_starts);
}

TEST_F(EngineFixture, RawBlocksAndSingleShot) {
    CQxRef<CFakeDevice> dev(new CFakeDevice());
    CQxRef<CRecordingCB> raw(new CRecordingCB(true));
    ASSERT_EQ(0, engine->StartDetect(dev.get(), 0, raw.get(), nullptr));
    CQxRef<CFakeBlock> b(new CFakeBlock(1, 1, 1));
    // Pushed by hand on this thread, so both counters are final on the next line.
    dev->Push(b.get());
    EXPECT_EQ(1, raw->raw.load());
    EXPECT_EQ(0, raw->results.load());
    engine->StopDetect(dev.get());

    IQxDetectResult* r = nullptr;
    ASSERT_EQ(0, engine->RequestData(dev.get(), 0, &r));
    ASSERT_NE(nullptr, r);
    // 1000 is the time stamp the fake's Detect gives its block, so the result carries the block's
    // own value.
    EXPECT_EQ(1000u, r->GetTimeStamp());
    QxSafeRelease(&r);
    // The fake's Detect takes any mode, so this refusal does not come from there.
    EXPECT_EQ(keErrorCode_NotSupported, engine->RequestData(dev.get(), 5, &r));
}

TEST(LumoCapture, PullModeDeliversOnlyRealBlocksAndStopsPromptly) {
    CQxRef<IQxDataCaptureEngine> engine;
    ASSERT_TRUE(QxCreateCaptureEngine(engine.put()));
    CQxRef<CFakeDevice> dev(new CFakeDevice(false));
    dev->m_nullPull = true;  // fetches that answer 0 without a block
    CQxRef<CRecordingCB> cb(new CRecordingCB());
    ASSERT_EQ(0, engine->StartDetect(dev.get(), 0, cb.get(), nullptr));
    for (int i = 0; i < 3; ++i) {
        CQxRef<CFakeBlock> b(new CFakeBlock(i, i, i));
        dev->Queue(b.get());
    }
    // A bounded wait: up to 400 sleeps of 1 ms, left as soon as the third result is in. If
    // delivery fails, the test ends with a wrong count instead of hanging.
    for (int i = 0; i < 400 && cb->results.load() < 3; ++i) QxSleep(1);
    EXPECT_EQ(3, cb->results.load());
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(0, engine->StopDetect(dev.get()));
    // A fetch from an empty queue sleeps 5 ms at most in the fake, so the stop has only a short
    // fetch to wait for.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(600));
    // Restart on the same capture.
    ASSERT_EQ(0, engine->StartDetect(dev.get(), 0, cb.get(), nullptr));
    CQxRef<CFakeBlock> b(new CFakeBlock(9, 9, 9));
    dev->Queue(b.get());
    // The counter runs on from the first run's three, so the fourth result can only come from the
    // restarted stream.
    for (int i = 0; i < 400 && cb->results.load() < 4; ++i) QxSleep(1);
    EXPECT_EQ(4, cb->results.load());
    EXPECT_EQ(0, engine->StopDetect(dev.get()));
}

TEST(LaserLineResult, AdapterForwardsAndRefusesNulls) {
    // A non-null marker that is not dereferenced. Finding it unchanged shows that a refused
    // creation does not write the out pointer.
    IQxDetectLaserResult* r = reinterpret_cast<IQxDetectLaserResult*>(0x1);
    EXPECT_FALSE(CQxDetectLaserLineResult::CreateInstance(true, nullptr, &r));
    EXPECT_EQ(reinterpret_cast<IQxDetectLaserResult*>(0x1), r);
    CQxRef<CFakeBlock> b(new CFakeBlock(3, 7, 11));
    ASSERT_TRUE(CQxDetectLaserLineResult::CreateInstance(true, b.get(), &r));
    // Takes over the reference that CreateInstance returned, so r needs no release of its own.
    CQxRef<IQxDetectLaserResult> line(r);
    // One reference is held by b and one by the adapter, which keeps the block alive on its own.
    EXPECT_EQ(2u, b->GetRefCount());
    EXPECT_EQ(7u, line->GetTimeStamp());
    EXPECT_EQ(11u, line->GetEncodeNo());
    IQxSurface* s = nullptr;
    EXPECT_FALSE(line->GetSurface(&s, nullptr));
    // A second interface of the same object. The cast adds no reference, so se is valid only as
    // long as line is.
    auto* se = dynamic_cast<IQxSEResultIntreface*>(line.get());
    ASSERT_NE(nullptr, se);
    // Starts at 5 so that the later 0 proves the call wrote it.
    uint32_t n = 5;
    EXPECT_EQ(0, se->IsSingleEye());
    EXPECT_EQ(nullptr, se->GetSingleEyeTearPoint(1, n));
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(line->IsFinish());
    IQxUnknown* add = reinterpret_cast<IQxUnknown*>(0x2);
    EXPECT_FALSE(line->QueryAdditionData(&add));
    EXPECT_EQ(reinterpret_cast<IQxUnknown*>(0x2), add);
}

}  // namespace

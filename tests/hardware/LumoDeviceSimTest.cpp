// The sensor device with its hardware objects against the simulated sensor,
// over real sockets on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "common/QxTestDeviceInfo.h"
#include "common/QxTestLog.h"
#include "common/QxTestWait.h"
#include "device/QxDeviceTestFakes.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "kernel/QxClock.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace {

using qxtest::CRecordingCallback;

class LumoDeviceSim : public ::testing::Test {
protected:
    void Start(const char* ip, qxsim::SimConfig cfg = {}) {
        cfg.ip = ip;
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
        QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
        blocks.Install();
        SQxLvEyeDeviceInfoEx info = qxtest::LumotrixInfo(ip);
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
    }
    void TearDown() override {
        if (dev) dev->Release();
        if (pool) pool->Release();
        if (sim) sim->Stop();
        QxDeviceServices::SetHardwareFactory(nullptr);
        qxtest::CTestBlockFactory::Uninstall();
    }
    // A manual stream of small frames; with swing, the sensor's own swing
    // motor (the simulated controller behind command 18), switched on in
    // single-scan mode, orders the frames by id.
    void StartManual(const char* ip, bool swing) {
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        cfg.points = 16;
        if (swing) cfg.capabilityExtra = qxsim::kCapSwingMotor;
        Start(ip, cfg);
        if (swing) {
            ASSERT_TRUE(sim->SetRegisterU32(qxsim::reg::SwingEnable, 1));
            ASSERT_TRUE(sim->SetRegisterU32(qxsim::reg::SwingScanMode, keSwingMotorScanMode_Single));
        }
        ASSERT_EQ(dev->Open(nullptr), 0);
        if (swing) {
            CQxRef<IQxSwingMotorDevice> motor;
            ASSERT_TRUE(dev->QuerySwingDevice(motor.put()) && motor);
            ASSERT_TRUE(motor->IsEnable());
            ASSERT_EQ(motor->GetScanMode(), uint32_t(keSwingMotorScanMode_Single));
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> RegisterLog() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (auto& e : sim->Log())
            if (e.command == qxsim::cmd::ReadRegister || e.command == qxsim::cmd::WriteRegister)
                out.push_back({e.command, e.Word(0)});
        return out;
    }

    std::unique_ptr<qxsim::SimSensor> sim;
    IQxRandomMemBlockPool* pool = nullptr;
    qxtest::CTestBlockFactory blocks;
    CQxXilinxLumoDevice* dev = nullptr;
};

// The register reads and writes of Open, in the documented order.
TEST_F(LumoDeviceSim, OpenReadsTheDocumentedSequence) {
    Start("127.0.61.1");
    ASSERT_EQ(dev->Open(nullptr), 0);
    const uint32_t R = 1, W = 2;
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {R, 0x200018},                                // stream running
        {R, 0x710008}, {R, 0x71000C},                 // output resolution
        {R, 0x120010}, {R, 0x400218},                 // colour output channel, left/right sensor type
        {R, 0x210000}, {R, 0x210010}, {R, 0x210020},  // phases
        {R, 0x10002C},                                // image mode (fatal)
        {R, 0x400014},                                // frame rate (fatal)
        {R, 0x100034},                                // capability
        {R, 0x400140},                                // bin mode
        {R, 0x300000}, {R, 0x300080},                 // Q matrix (fatal), fixed disparity
        {R, 0x700000}, {R, 0x100090},                 // project type, calibration ROI switch
        {R, 0x600088},                                // calibration matrix
        {R, 0x710004}, {R, 0x71002C}, {R, 0x710030},
        {R, 0x710034}, {R, 0x400214},                 // ROI block (0x400000 only when this fails)
        {R, 0x40030C}, {R, 0x400314}, {R, 0x400318},  // side capture, low exposure
        {R, 0x100214},                                // encoder time factor
        {W, 0x10008C},                                // frame-head report
        {R, 0x700004}, {R, 0x700008},                 // head lengths (after a good write)
        {R, 0x100078},                                // frame-id mode
        {R, 0x400160},                                // colour rotation
        {R, 0x520008},                                // laser light level range (laser light object)
        {R, 0x52100C},                                // strobe on? (strobe object times it)
        {R, 0x300084},                                // reference 3D (debug query failed first)
        {W, 0x100220},                                // reset encoder
        {R, 0x120014},                                // capture mode
        {W, 0x40031C},                                // multi-rate HDR
        {R, 0x120018},                                // feature record
        {R, 0x12001C}, {R, 0x120020}, {R, 0x120024},  // trigger delay, time stamp
    };
    std::vector<std::pair<uint32_t, uint32_t>> got = RegisterLog();
    // The reference point comes from the debug interface when it answers.
    if (std::find(got.begin(), got.end(), std::make_pair(R, 0x300084u)) == got.end()) {
        auto e = expected;
        e.erase(std::find(e.begin(), e.end(), std::make_pair(R, 0x300084u)));
        EXPECT_EQ(got, e);
    } else {
        EXPECT_EQ(got, expected);
    }
    EXPECT_TRUE(dev->IsOnline());
}

TEST_F(LumoDeviceSim, FailedOpenThenGoodOpen) {
    Start("127.0.61.2");
    sim->SetFault(qxsim::cmd::ReadRegister, 0x10002C, qxsim::Fault{qxsim::Fault::Error, -1234});
    EXPECT_EQ(dev->Open(nullptr), -1234);
    EXPECT_FALSE(dev->IsOpen());
    IQxDeviceAppDataStore* store = nullptr;
    EXPECT_FALSE(dev->QueryAppDataStore(&store));
    sim->ClearFaults();
    EXPECT_EQ(dev->Open(nullptr), 0);
    EXPECT_TRUE(dev->QueryAppDataStore(&store));
    QxSafeRelease(&store);
}

TEST_F(LumoDeviceSim, TenThousandPushedFramesInOrder) {
    qxsim::SimConfig cfg;
    cfg.rate = 0;
    cfg.points = 64;
    Start("127.0.61.3", cfg);
    ASSERT_EQ(dev->Open(nullptr), 0);
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    EXPECT_EQ(sim->CountCommand(qxsim::cmd::StartCapture), 1u);
    for (int i = 0; i < 20; ++i) {
        sim->SendFrames(500);
        ASSERT_TRUE(cb.WaitFor(size_t(500) * (i + 1), 8000));
    }
    ASSERT_EQ(cb.Count(), 10000u);
    std::vector<uint32_t> ids = cb.Frames();
    for (uint32_t i = 0; i < 10000; ++i) ASSERT_EQ(ids[i], i);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    EXPECT_EQ(sim->CountCommand(qxsim::cmd::StopCapture), 1u);
}

TEST_F(LumoDeviceSim, OtherDetectTypesStartWithTheirType) {
    Start("127.0.61.4");
    ASSERT_EQ(dev->Open(nullptr), 0);
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(12, &cb, nullptr), 0);
    auto starts = sim->Log(qxsim::cmd::StartCapture);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].payload.size(), 4u);
    EXPECT_EQ(starts[0].Word(0), 12u);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

TEST_F(LumoDeviceSim, DroppedSwingFramesAreAskedForAgainAndDeliveredInOrder) {
    StartManual("127.0.61.5", true);
    for (uint32_t id : {3u, 7u, 8u}) sim->AddFrameFault({id, qxsim::FrameFault::Drop, 0});
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    sim->SendFrames(20);
    ASSERT_TRUE(cb.WaitFor(20));
    std::vector<uint32_t> ids = cb.Frames();
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(ids[i], i);
    EXPECT_GE(sim->CountCommand(qxsim::cmd::GetLaserDataByFrameId), 2u);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

TEST_F(LumoDeviceSim, SilentHeartbeatGoesOfflineAndReconnects) {
    Start("127.0.61.6");
    ASSERT_EQ(dev->Open(nullptr), 0);
    // 3 s heartbeats pass in 30 ms; command waits stay long enough for a
    // loaded machine (the reconnect needs the sensor's answer).
    CQxScaledClock clock(100);
    QxClock::SetSource(&clock);
    QxClock::SetTimeScale(100);
    sim->SetHeartbeatSilent(true);
    bool online = true;
    for (int i = 0; i < 4000 && online; ++i) {
        online = dev->CheckOnline();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(online);
    EXPECT_FALSE(dev->IsOnline());
    sim->SetHeartbeatSilent(false);
    EXPECT_EQ(dev->Reconnect(), 0);
    EXPECT_TRUE(dev->IsOnline());
    QxClock::SetSource(nullptr);
    QxClock::SetTimeScale(1.0);
}

// ---- the stream's receive side: memory held, losses and their report

// A receiver that holds the delivering thread in its first block until let go.
class CHeldCallback : public CRecordingCallback {
public:
    void OnOutputResultBlock(IQxDataBlock* block) override {
        CRecordingCallback::OnOutputResultBlock(block);
        std::unique_lock<std::mutex> g(m_Hold);
        m_Cv.wait(g, [this] { return m_bGo; });
    }
    void Go() {
        std::lock_guard<std::mutex> g(m_Hold);
        m_bGo = true;
        m_Cv.notify_all();
    }

private:
    std::mutex m_Hold;
    std::condition_variable m_Cv;
    bool m_bGo = false;
};

// Pushes that no stream takes are dropped and counted at once, from the
// device's creation on: nothing is held for them.
TEST_F(LumoDeviceSim, PushesWithoutAStreamAreNotHeld) {
    Start("127.0.62.1");
    ASSERT_EQ(dev->Open(nullptr), 0);
    const qxsim::Bytes body(64 * 1024, 0x5A);
    const uint32_t n = 1500;  // more than the queue's element bound
    for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(sim->PushKind(keXilinxPushDataType_ChipInfo, body));
    EXPECT_TRUE(qxtest::WaitUntil([&] { return dev->GetStreamCounters().nUnconsumed.load() == n; }));
    EXPECT_EQ(dev->GetPushQueue().GetCount(), 0u);
    EXPECT_EQ(dev->GetPushQueue().GetBytes(), 0u);
}

// A busy consumer: the queue holds at most its bytes bound; the drops are
// counted, warned about once a second, and reported when the stream stops.
TEST_F(LumoDeviceSim, BusyConsumerHoldsAtMostTheQueueBytes) {
    StartManual("127.0.62.2", false);
    qxtest::CQxLogCapture log;
    CHeldCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    sim->SendFrames(1);
    ASSERT_TRUE(cb.WaitFor(1));  // the delivering thread now waits in the callback
    const qxsim::Bytes body(1024 * 1024, 0x33);
    const uint64_t n = 300;  // 300 MB against a bound of 256 MB
    for (uint64_t i = 0; i < n; ++i) ASSERT_TRUE(sim->PushKind(keXilinxPushDataType_CircleMark, body));
    const auto& c = dev->GetStreamCounters();
    EXPECT_TRUE(qxtest::WaitUntil([&] { return dev->GetPushQueue().GetCount() + c.nQueueFull.load() == n; }, 20000));
    EXPECT_LE(dev->GetPushQueue().GetBytes(), CQxPushQueue::kiMaxBytes);
    EXPECT_GE(c.nQueueFull.load(), n - CQxPushQueue::kiMaxBytes / body.size());
    const int warned = log.Count("Circle Mark Block", 2);
    EXPECT_GE(warned, 1);
    EXPECT_LE(uint64_t(warned), 1 + 20000 / 1000);  // once a second at most, not once a drop
    cb.Go();
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    EXPECT_EQ(log.Count("Stream Counters: Received 1 ", 2), 1);
    EXPECT_EQ(log.Count("Dropped At Bound " + std::to_string(c.nQueueFull.load()) + " ", 2), 1);
}

// A receiver that restarts the stream from inside (stop, then start with
// another receiver) while frames of the old stream are taken and made:
// none of them reaches the new receiver, which gets the new stream whole.
TEST_F(LumoDeviceSim, ConcurrencyRestartFromTheReceiverHandsOnNothingOfTheOldStream) {
    StartManual("127.0.62.6", false);
    constexpr uint32_t kOld = 20;
    CRecordingCallback next;
    std::atomic<bool> restarted{false};
    struct CRestarting : CRecordingCallback {
        std::function<void(size_t)> onBlock;
        void OnOutputResultBlock(IQxDataBlock* block) override {
            CRecordingCallback::OnOutputResultBlock(block);
            onBlock(Count());
        }
    } first;
    first.onBlock = [&](size_t n) {
        // The first block waits until the whole old stream is queued, so
        // that frames are taken and made behind the second one.
        if (n == 1) qxtest::WaitUntil([&] { return dev->GetStreamCounters().nReceived.load() >= kOld; });
        if (n != 2) return;
        EXPECT_EQ(dev->EndGetAutoDetect(), 0);
        EXPECT_EQ(dev->BeginGetAutoDetect(0, &next, nullptr), 0);
        restarted = true;
    };
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &first, nullptr), 0);
    sim->SendFrames(kOld);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return restarted.load(); }, 20000));
    sim->SendFrames(3);  // the new stream numbers its frames from 0
    ASSERT_TRUE(next.WaitFor(3));
    QxClock::SleepMs(50);  // nothing more follows
    EXPECT_EQ(next.Frames(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(first.Count(), 2u);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

// Frames that never came count as lost on the unordered road too, one lost
// before and one just after a reconnect; the stop reports them.
TEST_F(LumoDeviceSim, GapsAcrossAReconnectCountAsLost) {
    StartManual("127.0.62.3", false);
    qxtest::CQxLogCapture log;
    sim->AddFrameFault({3, qxsim::FrameFault::Lose, 0});
    sim->AddFrameFault({10, qxsim::FrameFault::Drop, 0});
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    sim->SendFrames(10);
    ASSERT_TRUE(cb.WaitFor(9));
    sim->DropConnections();
    ASSERT_EQ(dev->Reconnect(), 0);
    EXPECT_TRUE(sim->WaitForCommand(qxsim::cmd::StartCapture, 2, 2000));
    sim->SendFrames(10);
    ASSERT_TRUE(cb.WaitFor(18));
    std::vector<uint32_t> ids = cb.Frames();
    EXPECT_EQ(ids.size(), 18u);
    EXPECT_EQ(dev->GetStreamCounters().nLostFrames.load(), 2u);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    EXPECT_EQ(log.Count("Stream Counters: Received 18 Delivered 18 Lost 2 ", 2), 1);
}

// A frame the sensor reports gone: the frames behind it go on at the next
// frame, the lost one is counted and leaves the lost-frame table.
TEST_F(LumoDeviceSim, ReportedLossLetsTheFramesBehindGoOn) {
    StartManual("127.0.62.4", true);
    sim->AddFrameFault({3, qxsim::FrameFault::Lose, 0});
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    sim->SendFrames(20);
    ASSERT_TRUE(cb.WaitFor(3));
    ASSERT_TRUE(sim->WaitForCommand(qxsim::cmd::GetLaserDataByFrameId, 1, 2000));
    EXPECT_TRUE(qxtest::WaitUntil([&] { return dev->GetStreamOrder().LostRanges() == 1; }));
    sim->SendFrames(1);  // the next frame moves past the lost one
    ASSERT_TRUE(cb.WaitFor(20));
    std::vector<uint32_t> ids = cb.Frames();
    std::vector<uint32_t> expect;
    for (uint32_t id = 0; id <= 20; ++id)
        if (id != 3) expect.push_back(id);
    EXPECT_EQ(ids, expect);
    EXPECT_EQ(dev->GetStreamCounters().nLostFrames.load(), 1u);
    EXPECT_EQ(dev->GetStreamOrder().LostRanges(), 0u);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

// The receive, resend and processing threads at once on a swing stream with
// dropped, lost and held frames, the counters read meanwhile.
TEST_F(LumoDeviceSim, ConcurrencySwingStreamWithGapsLossesAndResends) {
    StartManual("127.0.62.5", true);
    for (uint32_t id : {5u, 40u, 41u}) sim->AddFrameFault({id, qxsim::FrameFault::Drop, 0});
    for (uint32_t id : {9u, 77u}) sim->AddFrameFault({id, qxsim::FrameFault::Lose, 0});
    sim->AddFrameFault({12, qxsim::FrameFault::Hold, 3});
    CRecordingCallback cb;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) (void)dev->GetStreamCounters().Read(), (void)dev->GetStreamOrder().LostRanges();
    });
    for (int i = 0; i < 10; ++i) sim->SendFrames(20);
    // A frame reported gone is passed at the next frame: keep them coming.
    EXPECT_TRUE(qxtest::WaitUntil(
        [&] {
            sim->SendFrames(1);
            return cb.Count() >= 199;
        },
        8000, 20));
    done = true;
    reader.join();
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    std::vector<uint32_t> ids = cb.Frames();
    ASSERT_GE(ids.size(), 199u);
    std::vector<uint32_t> expect;
    for (uint32_t id = 0; expect.size() < ids.size(); ++id)
        if (id != 9 && id != 77) expect.push_back(id);
    EXPECT_EQ(ids, expect);
    EXPECT_EQ(dev->GetStreamCounters().nLostFrames.load(), 2u);
    // 5, 40 and 41 filled the gap in front; 12 too when it came after 5.
    EXPECT_GE(dev->GetStreamCounters().nResent.load(), 3u);
    EXPECT_LE(dev->GetStreamCounters().nResent.load(), 4u);
}

// Counts the end-of-detection notices a device gives its application.
class CStopListener : public IQxDeviceListener {
public:
    std::atomic<int> stops{0};
    void OnStopSignal(IQxDevice*) override { ++stops; }
};

// Runs the heartbeat check for `ms` of wall time or until `until` holds.
template <class Until>
void RunHeartbeats(CQxXilinxLumoDevice* dev, int ms, Until until) {
    for (int i = 0; i < ms && !until(); ++i) {
        dev->CheckOnline();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Opens on the real clock, then runs a clock 100 times faster: 3 s
// heartbeats and command waits pass in 30 ms.
class LumoDeviceSimReconnect : public LumoDeviceSim {
protected:
    void Open() {
        ASSERT_EQ(dev->Open(nullptr), 0);
        QxClock::SetSource(&clock);
        QxClock::SetTimeScale(100);
    }
    void TearDown() override {
        if (dev) dev->SetNotify(nullptr);
        LumoDeviceSim::TearDown();
        notify->Release();
        QxClock::SetSource(nullptr);
        QxClock::SetTimeScale(1.0);
    }
    size_t CountStatus(uint32_t status) {
        std::lock_guard<std::mutex> g(notify->lock);
        return size_t(std::count(notify->statuses.begin(), notify->statuses.end(), status));
    }
    CQxScaledClock clock{100};
    qxtest::CRecordingNotify* notify = new qxtest::CRecordingNotify();
};

// A dropped connection is reported offline once, by the channel; the
// heartbeats that then fail do not report it again. Back online once.
TEST_F(LumoDeviceSimReconnect, OneDropIsReportedOnce) {
    Start("127.89.1.1");
    ASSERT_NO_FATAL_FAILURE(Open());
    dev->SetNotify(notify);
    sim->DropConnections();
    RunHeartbeats(dev, 200, [] { return false; });  // several heartbeat periods
    EXPECT_FALSE(dev->IsOnline());
    EXPECT_EQ(CountStatus(keDeviceWorkStatus_Offline), 1u);
    ASSERT_EQ(dev->Reconnect(), 0);
    RunHeartbeats(dev, 200, [] { return false; });
    EXPECT_EQ(CountStatus(keDeviceWorkStatus_Online), 1u);
    EXPECT_EQ(CountStatus(keDeviceWorkStatus_Offline), 1u);
}

// The reconnect takes the version text of the sensor's information reply
// (a sensor may come back with new firmware).
TEST_F(LumoDeviceSimReconnect, ReconnectTakesTheVersionText) {
    Start("127.89.1.2");
    dev->Release();
    SQxLvEyeDeviceInfoEx info{};
    info.nSize = sizeof(info);
    info.eDeviceType = keDeviceType_Lumotrix;
    std::snprintf(info.szIP, sizeof(info.szIP), "127.89.1.2");
    std::snprintf(info.szVersion, sizeof(info.szVersion), "before the update");
    ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(dev->Reconnect(), 0);
    SQxLvVersionInfo v{};
    ASSERT_EQ(dev->GetVersion(v), 0);
    EXPECT_STREQ(v.szText[8], sim->Identity().version.c_str());
}

// A peer that takes the connection but does not answer (a hung sensor) is
// not declared online; once it answers, it is.
TEST_F(LumoDeviceSimReconnect, ReconnectWithoutAnswerStaysOffline) {
    Start("127.89.1.3");
    ASSERT_NO_FATAL_FAILURE(Open());
    dev->SetNotify(notify);
    sim->SetHeartbeatSilent(true);
    RunHeartbeats(dev, 2000, [&] { return !dev->IsOnline(); });
    ASSERT_FALSE(dev->IsOnline());
    sim->SetFault(qxsim::cmd::NetConfig, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::NoReply});
    EXPECT_EQ(dev->Reconnect(), keErrorCode_CommandTimeout);
    RunHeartbeats(dev, 100, [] { return false; });
    EXPECT_FALSE(dev->IsOnline());
    EXPECT_EQ(CountStatus(keDeviceWorkStatus_Online), 0u);
    sim->ClearFaults();
    sim->SetHeartbeatSilent(false);
    EXPECT_EQ(dev->Reconnect(), 0);
    EXPECT_TRUE(dev->IsOnline());
}

// A sensor that restarted while it was away no longer streams: the
// reconnect fires the stop signal, and the stop that follows tells the
// application that the detection ended. A new start streams again.
TEST_F(LumoDeviceSimReconnect, RestartedSensorEndsTheDetectionThroughTheStopSignal) {
    qxsim::SimConfig cfg;
    cfg.rate = 500;
    cfg.points = 16;
    Start("127.89.1.4", cfg);
    CStopListener listener;
    dev->RegisterListener(&listener);
    ASSERT_NO_FATAL_FAILURE(Open());
    CRecordingCallback cb;
    IQxSignal* signal = nullptr;
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, &signal), 0);
    ASSERT_NE(signal, nullptr);
    ASSERT_TRUE(cb.WaitFor(5));
    sim->Stop();
    ASSERT_TRUE(sim->Start());
    ASSERT_EQ(dev->Reconnect(), 0);
    EXPECT_EQ(signal->Wait(0), keSignalWait_Signaled);
    EXPECT_TRUE(dev->IsAutoDetecting());  // until the stop has run
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    EXPECT_FALSE(dev->IsAutoDetecting());
    EXPECT_EQ(listener.stops.load(), 1);
    dev->PostEndAutoDetect();
    signal->Release();
    const size_t before = cb.Count();
    ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
    EXPECT_TRUE(cb.WaitFor(before + 5));
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
    EXPECT_EQ(listener.stops.load(), 1);  // an ordinary stop of a plain sensor
    dev->RegisterListener(nullptr);
}

}  // namespace

// The sensor time comes from its 8-byte counter (100 ticks per microsecond)
// behind the time-stamp switch.
TEST_F(LumoDeviceSim, TimeStampReadsTheCounterInMicroseconds) {
    Start("127.0.61.40");
    sim->DefineRegister({0x120020, 4, qxsim::kRegRead, 1, nullptr, "time stamp supported"});
    sim->DefineRegister({0x120024, 4, qxsim::kRegRW, 1, nullptr, "time stamp on"});
    sim->DefineRegister({0x120028, 8, qxsim::kRegRead, 123456789, nullptr, "time stamp counter"});
    ASSERT_EQ(dev->Open(nullptr), 0);
    uint64_t t = 7;
    EXPECT_EQ(dev->GetTimeStamp(t), 0);
    EXPECT_EQ(t, 1234567u);
}

// ---- delivery on the receive thread

namespace {

// Records for every block whether the receive thread delivered it and on
// which thread, then runs the test's hook with the count so far.
class CThreadRecorder : public CRecordingCallback {
public:
    explicit CThreadRecorder(CQxXilinxLumoDevice*& dev) : m_dev(dev) {}
    std::function<void(size_t)> hook;
    void OnOutputResultBlock(IQxDataBlock* block) override {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_onReceive.push_back(m_dev->DeliversOnReceiveThread());
            m_threads.insert(std::this_thread::get_id());
        }
        CRecordingCallback::OnOutputResultBlock(block);
        if (hook) hook(Count());
    }
    size_t OnReceiveThread() {
        std::lock_guard<std::mutex> g(m_lock);
        size_t n = 0;
        for (bool b : m_onReceive) n += b ? 1 : 0;
        return n;
    }
    size_t Threads() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_threads.size();
    }

private:
    CQxXilinxLumoDevice*& m_dev;
    std::mutex m_lock;
    std::vector<bool> m_onReceive;
    std::set<std::thread::id> m_threads;
};

// Delivery on the receive thread itself, and its hand-over to the
// processing thread and back. Names carry "Concurrency": the suite runs
// under ThreadSanitizer too.
class LumoDeviceSimReceiveConcurrency : public LumoDeviceSim {
protected:
    // A manual stream of small frames, started with the recorder; frames
    // sent one at a time come one per read and go out on the receive thread.
    void StartStream(const char* ip) {
        StartManual(ip, false);
        ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
        QxClock::SleepMs(20);  // the processing thread sets the stream up
    }
    void SendOneByOne(uint32_t n) {
        const size_t base = cb.Count();
        for (uint32_t i = 0; i < n; ++i) {
            sim->SendFrames(1);
            ASSERT_TRUE(cb.WaitFor(base + i + 1, 10000));
        }
    }
    CThreadRecorder cb{dev};
};

// A receiver that sends a command and waits for its reply from inside a
// delivery on the receive thread: the reply is read while the receive
// thread delivers.
TEST_F(LumoDeviceSimReceiveConcurrency, CommandWithReplyFromInsideTheReceiveThreadsDelivery) {
    StartStream("127.0.63.1");
    std::atomic<int> failures{0}, asked{0};
    cb.hook = [&](size_t) {
        uint64_t t = 0;
        if (dev->GetTimeStamp(t) != 0) failures++;
        asked++;
    };
    SendOneByOne(20);
    EXPECT_EQ(asked.load(), 20);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(cb.OnReceiveThread(), 19u);
    EXPECT_EQ(cb.Frames().back(), 19u);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

// Stop and close from inside a delivery on the receive thread return at
// once; nothing is delivered after the stop.
TEST_F(LumoDeviceSimReceiveConcurrency, StopAndCloseFromInsideTheReceiveThreadsDelivery) {
    StartStream("127.0.63.2");
    std::atomic<int> stopRc{-1};
    std::atomic<bool> onReceive{false};
    cb.hook = [&](size_t n) {
        if (n != 3) return;
        onReceive = dev->DeliversOnReceiveThread();
        stopRc = dev->EndGetAutoDetect();
        dev->Close();
    };
    SendOneByOne(3);
    EXPECT_TRUE(qxtest::WaitUntil([&] { return stopRc.load() != -1; }, 10000));
    EXPECT_EQ(stopRc.load(), 0);
    EXPECT_TRUE(onReceive.load());
    EXPECT_EQ(sim->CountCommand(qxsim::cmd::StopCapture), 1u);
    sim->SendFrames(5);  // the simulated sensor no longer streams; nothing may come anyway
    QxClock::SleepMs(50);
    EXPECT_EQ(cb.Count(), 3u);
}

// A reconnect from inside a delivery on the receive thread replaces the
// connection that thread reads: it ends once the delivery has returned.
TEST_F(LumoDeviceSimReceiveConcurrency, ReconnectFromInsideTheReceiveThreadsDelivery) {
    StartStream("127.0.63.6");
    std::atomic<int> rc{-1};
    std::atomic<bool> onReceive{false};
    cb.hook = [&](size_t n) {
        if (n != 2) return;
        onReceive = dev->DeliversOnReceiveThread();
        rc = dev->Reconnect();
    };
    SendOneByOne(2);
    EXPECT_TRUE(qxtest::WaitUntil([&] { return rc.load() != -1; }, 10000));
    EXPECT_EQ(rc.load(), 0);
    EXPECT_TRUE(onReceive.load());
    uint64_t t = 0;
    EXPECT_EQ(dev->GetTimeStamp(t), 0);  // the new connection answers
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

// A stop from another thread waits for a delivery running on the receive
// thread, and reads its own reply meanwhile.
TEST_F(LumoDeviceSimReceiveConcurrency, StopFromAnotherThreadWaitsForTheReceiveThreadsDelivery) {
    StartStream("127.0.63.3");
    std::atomic<bool> inside{false}, stopReturned{false}, returnedInside{false};
    cb.hook = [&](size_t n) {
        if (n != 1) return;
        inside = true;
        qxtest::WaitUntil([&] { return stopReturned.load(); }, 300);  // the stop must not return meanwhile
        inside = false;
    };
    sim->SendFrames(1);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return inside.load(); }, 10000));
    std::atomic<int> rc{-1};
    std::thread stopper([&] {
        rc = dev->EndGetAutoDetect();
        returnedInside = inside.load();
        stopReturned = true;
    });
    stopper.join();
    EXPECT_EQ(rc.load(), 0);
    EXPECT_FALSE(returnedInside.load());
    EXPECT_EQ(cb.Count(), 1u);
    EXPECT_EQ(cb.OnReceiveThread(), 1u);
}

// A receiver that blocks on the receive thread does not stop the reading:
// the lines behind it are read by the processing thread and counted at the
// queue's bound; the queued ones follow in order once it returns.
TEST_F(LumoDeviceSimReceiveConcurrency, BlockedDeliveryOnTheReceiveThreadCountsLinesAtTheQueueBound) {
    StartStream("127.0.63.4");
    std::mutex hold;
    std::condition_variable cv;
    bool go = false;
    std::atomic<bool> firstOnReceive{false};
    cb.hook = [&](size_t n) {
        if (n != 1) return;
        firstOnReceive = dev->DeliversOnReceiveThread();
        std::unique_lock<std::mutex> g(hold);
        cv.wait(g, [&] { return go; });
    };
    sim->SendFrames(1);
    ASSERT_TRUE(cb.WaitFor(1, 10000));
    const uint64_t n = CQxPushQueue::kiMaxCount + 500;
    sim->SendFrames(uint32_t(n));
    const auto& c = dev->GetStreamCounters();
    EXPECT_TRUE(qxtest::WaitUntil([&] { return dev->GetPushQueue().GetCount() + c.nQueueFull.load() == n; }, 20000));
    EXPECT_EQ(c.nQueueFull.load(), n - CQxPushQueue::kiMaxCount);
    {
        std::lock_guard<std::mutex> g(hold);
        go = true;
    }
    cv.notify_all();
    ASSERT_TRUE(cb.WaitFor(1 + CQxPushQueue::kiMaxCount, 20000));
    std::vector<uint32_t> ids = cb.Frames();
    for (size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]);
    EXPECT_TRUE(firstOnReceive.load());
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

// Lines taken over by the processing thread (bursts, slow deliveries) and
// given back to the receive thread keep their order and none is lost.
TEST_F(LumoDeviceSimReceiveConcurrency, OrderIsKeptAcrossTheHandOverBetweenThreads) {
    StartStream("127.0.63.5");
    cb.hook = [&](size_t n) {
        if (n % 25 == 0) QxClock::SleepMs(12);  // beyond the take-over time (4 ms) and the look after it
    };
    uint32_t sent = 0;
    for (int round = 0; round < 40; ++round) {
        sim->SendFrames(round % 2 ? 25 : 1);
        sent += round % 2 ? 25 : 1;
        ASSERT_TRUE(cb.WaitFor(sent, 10000));
        SendOneByOne(3);
        sent += 3;
    }
    ASSERT_TRUE(cb.WaitFor(sent, 10000));
    QxClock::SleepMs(20);
    std::vector<uint32_t> ids = cb.Frames();
    ASSERT_EQ(ids.size(), size_t(sent));
    for (uint32_t i = 0; i < sent; ++i) ASSERT_EQ(ids[i], i);
    EXPECT_GT(cb.OnReceiveThread(), 0u);
    EXPECT_LT(cb.OnReceiveThread(), size_t(sent));
    EXPECT_EQ(cb.Threads(), 2u);
    EXPECT_EQ(dev->GetStreamCounters().nQueueFull.load(), 0u);
    EXPECT_EQ(dev->EndGetAutoDetect(), 0);
}

}  // namespace

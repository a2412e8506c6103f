// The sensor device with its hardware objects against the simulated sensor,
// over real sockets on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "ForwardingHardwareFactory.h"
#include "device/QxDeviceTestFakes.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "kernel/QxClock.h"
#include "sim/QxSimSensor.h"

namespace {

using qxtest::CRecordingCallback;

// A swing motor in single-scan mode, so the device orders frames by id.
class CSwingScan : public qxtest::CFakeSwingMotorBase {
public:
    uint8_t IsEnable() override { return 1; }
    uint32_t GetScanMode() override { return 1; }
    uint32_t QueryWarningInfo(int*) override { return 0; }
    int ResetAngleSpeed() override { return 0; }
    int RotateToStartPos(uint8_t) override { return 0; }
    int RotateStopPos(uint8_t) override { return 0; }
    int StopSwing() override { return 0; }
    int GetMotorAngle(float&, float&) override { return -1; }
    float GetEndAngleThres() override { return 0; }
};

class CSwingFactory : public CForwardingHardwareFactory {
public:
    bool CreateSwingMotor(IQxDeviceCmdChannel*, IQxLumotrixDevice*, IQxDeviceAppDataStore*,
                          IQxSwingMotorDevice** o) override {
        *o = new CSwingScan();
        return true;
    }
};

class LumoDeviceSim : public ::testing::Test {
protected:
    void Start(const char* ip, qxsim::SimConfig cfg = {}) {
        cfg.ip = ip;
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
        QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
        blocks.Install();
        SQxLvEyeDeviceInfoEx info{};
        info.nSize = sizeof(info);
        info.eDeviceType = keDeviceType_Lumotrix;
        std::snprintf(info.szIP, sizeof(info.szIP), "%s", ip);
        info.nWidth = 1280;
        info.nHeight = 1024;
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
    }
    void TearDown() override {
        if (dev) dev->Release();
        if (pool) pool->Release();
        if (sim) sim->Stop();
        QxDeviceServices::SetHardwareFactory(nullptr);
        qxtest::CTestBlockFactory::Uninstall();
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
        {R, 0x200018},                                  // stream running
        {R, 0x210000}, {R, 0x210010}, {R, 0x210020},    // phases
        {R, 0x10002C},                                  // image mode (fatal)
        {R, 0x400014},                                  // frame rate (fatal)
        {R, 0x100034},                                  // capability
        {R, 0x400140},                                  // bin mode
        {R, 0x300000}, {R, 0x300080},                   // Q matrix (fatal), fixed disparity
        {R, 0x700000}, {R, 0x100090},                   // project type, calibration ROI switch
        {R, 0x600088},                                  // calibration matrix
        {R, 0x710004}, {R, 0x71002C}, {R, 0x710030}, {R, 0x710034},
        {R, 0x400214},                                  // ROI block (0x400000 only when this fails)
        {R, 0x40030C}, {R, 0x400314}, {R, 0x400318},    // side capture, low exposure
        {R, 0x100214},                                  // encoder time factor
        {W, 0x10008C},                                  // frame-head report
        {R, 0x700004}, {R, 0x700008},                   // head lengths (after a good write)
        {R, 0x100078},                                  // frame-id mode
        {R, 0x400160},                                  // colour rotation
        {R, 0x520008},                                  // laser light level range (laser light object)
        {R, 0x52100C},                                  // strobe on? (strobe object times it)
        {R, 0x300084},                                  // reference 3D (debug query failed first)
        {W, 0x100220},                                  // reset encoder
        {R, 0x120014},                                  // capture mode
        {W, 0x40031C},                                  // multi-rate HDR
        {R, 0x120018},                                  // feature record
        {R, 0x12001C}, {R, 0x120020}, {R, 0x120024},    // trigger delay, time stamp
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
    qxsim::SimConfig cfg;
    cfg.rate = 0;
    cfg.points = 16;
    cfg.capabilityExtra = 0x200;  // swing motor fitted
    Start("127.0.61.5", cfg);
    CSwingFactory swing;
    QxDeviceServices::SetHardwareFactory(&swing);
    ASSERT_EQ(dev->Open(nullptr), 0);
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
    CQxScaledClock clock(1000);  // 3 s heartbeats pass in 3 ms
    QxClock::SetSource(&clock);
    QxClock::SetTimeScale(1000);
    sim->SetHeartbeatSilent(true);
    bool online = true;
    for (int i = 0; i < 4000 && online; ++i) {
        online = dev->CheckOnline();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(online);
    EXPECT_FALSE(dev->IsOnline());
    sim->SetHeartbeatSilent(false);
    EXPECT_EQ(dev->Reconnect(), 0);
    EXPECT_TRUE(dev->IsOnline());
    QxClock::SetSource(nullptr);
    QxClock::SetTimeScale(1.0);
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

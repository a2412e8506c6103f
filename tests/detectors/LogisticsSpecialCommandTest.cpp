// Special commands through a real sensor device against the simulated parcel
// program over loopback: the bytes of command 100, queries read into the
// caller's buffer only when they succeed and fit.
#include <gtest/gtest.h>

#include <cstring>

#include "QxLv/QxLvErrors.h"
#include "common/QxTestDeviceInfo.h"
#include "detectors/QxLogisticsInnerUtils.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimSensor.h"

namespace {

// Starts a simulated sensor and opens a real device object on it for each test. The raw device
// pointer is owned by the fixture and given back with Release().
class LogisticsSpecialCommand : public ::testing::Test {
protected:
    void SetUp() override {
        qxsim::SimConfig cfg;
        cfg.ip = "127.137.3.1";
        cfg.rate = 0;
        cfg.projectType = 2;
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, pool.put()));
        // This setting is shared by the whole process, so TearDown() resets it to keep it from
        // reaching other tests.
        QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
        SQxLvEyeDeviceInfoEx info = qxtest::LumotrixInfo(cfg.ip.c_str());
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool.get(), &info, &dev));
        ASSERT_EQ(dev->Open(nullptr), 0);
        // Drops whatever opening the device logged, leaving only the commands sent by the test.
        sim->ClearLog();
    }
    void TearDown() override {
        // TearDown() also runs when an ASSERT ended SetUp() early, hence the null checks. The
        // device goes first, while its sensor is still running.
        if (dev) dev->Release();
        if (sim) sim->Stop();
        QxDeviceServices::SetHardwareFactory(nullptr);
    }
    qxsim::Bytes LastPayload() {
        // Looks at command 100 only and returns its latest payload, or an empty one if none was
        // logged.
        auto log = sim->Log(100);
        return log.empty() ? qxsim::Bytes{} : log.back().payload;
    }
    std::unique_ptr<qxsim::SimSensor> sim;
    CQxRef<IQxRandomMemBlockPool> pool;
    CQxXilinxLumoDevice* dev = nullptr;
};

TEST_F(LogisticsSpecialCommand, SetsAndQueriesCarryIdAndArgument) {
    using namespace QxLogisticsInnerUtils;
    const double speed = 812.25;
    ASSERT_EQ(SendLogisticsSpecialCommand(dev, keLogisticsCmd_SetSpeed, reinterpret_cast<const uint8_t*>(&speed), 8),
              0);
    // The expected payload is the 4-byte id followed directly by the 8 bytes of the double, 12 in
    // all with no padding.
    qxsim::Bytes want = qxsim::U32s({keLogisticsCmd_SetSpeed});
    want.resize(12);
    std::memcpy(&want[4], &speed, 8);
    EXPECT_EQ(LastPayload(), want);
    double back = 0;
    ASSERT_EQ(GetLogisticsSpecialCommand(dev, keLogisticsCmd_GetSpeed, reinterpret_cast<uint8_t*>(&back), 8), 0);
    // A query sends its id alone; the buffer and its size stay on the caller's side.
    EXPECT_EQ(LastPayload(), qxsim::U32s({keLogisticsCmd_GetSpeed}));
    EXPECT_EQ(back, speed);
    // A set without argument is the bare id.
    ASSERT_EQ(SendLogisticsSpecialCommand(dev, keLogisticsCmd_Calibrate, nullptr, 0), 0);
    EXPECT_EQ(LastPayload(), qxsim::U32s({keLogisticsCmd_Calibrate}));
    uint8_t calib[qxsim::kSimLogisticsCalibBytes] = {};
    ASSERT_EQ(GetLogisticsSpecialCommand(dev, keLogisticsCmd_GetCalibResult, calib, sizeof(calib)), 0);
    double base = 0;
    // Copied out with memcpy because a byte array need not be aligned for a double.
    std::memcpy(&base, calib + 144, 8);
    EXPECT_EQ(base, double(qxsim::kSimBeltZ));
    // A reply longer than the buffer, and a refused set, leave it unchanged.
    uint8_t small[8];
    // The fill pattern makes even a partial copy of the oversized reply visible.
    std::memset(small, 0xA5, sizeof(small));
    EXPECT_NE(GetLogisticsSpecialCommand(dev, keLogisticsCmd_GetCalibResult, small, sizeof(small)), 0);
    for (uint8_t b : small) EXPECT_EQ(b, 0xA5);
    const uint32_t on = 1;
    // The sensor's own error code comes back to the caller unchanged.
    EXPECT_EQ(SendLogisticsSpecialCommand(dev, keLogisticsCmd_RunSignal, reinterpret_cast<const uint8_t*>(&on), 4),
              qxsim::kSimBadRequest);  // run mode 0
    EXPECT_EQ(SendLogisticsSpecialCommand(nullptr, 1, nullptr, 0), keErrorCode_NullParam);
    // A null argument is refused here because its length is 8; with length 0, as in the calibrate
    // command above, it is allowed.
    EXPECT_EQ(SendLogisticsSpecialCommand(dev, 4, nullptr, 8), keErrorCode_NullParam);
    // The divided-rebar pair frames the same way.
    EXPECT_EQ(QxDivRebarInnerUtils::SendDivRebarSpecialCommand(dev, 7, reinterpret_cast<const uint8_t*>(&speed), 8), 0);
    // The bytes in want were built from keLogisticsCmd_SetSpeed, so this comparison also relies on
    // that id being 7.
    EXPECT_EQ(LastPayload(), want);
}

}  // namespace

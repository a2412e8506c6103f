// Imaging settings through the public header against the simulated sensor
// (127.123.200.0/24): laser lines carry the sensor's time stamps once time
// stamps are on, and trigger settings read back what was set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"
#include "sim/QxSimSensor.h"

namespace {

using namespace std::chrono_literals;

class Imaging : public ::testing::Test {
protected:
    void SetUp() override {
        qxsim::SimConfig cfg;
        cfg.rate = 200;
        cfg.points = 32;
        for (uint32_t n = uint32_t(getpid()) % 200; !m_sim; n = (n + 1) % 250) {
            cfg.ip = "127.123.200." + std::to_string(n + 1);
            m_sim = std::make_unique<qxsim::SimSensor>(cfg);
            if (!m_sim->Start()) m_sim.reset();
        }
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
    }
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    qxtest::CQxWorkDir m_work{"qxlv-imaging"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

// The stamps of about ten lines of one stream.
std::vector<std::pair<uint64_t, uint64_t>> StreamStamps(void* h) {
    qxe2e::SQxLineStamps lines;
    EXPECT_EQ(QxLv_BeginDetectLaser(h), 0);
    EXPECT_EQ(QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, qxe2e::SQxLineStamps::OnLine, &lines), 0);
    lines.WaitFor(10);
    EXPECT_EQ(QxLv_StopAutoDetect(h), 0);
    QxLv_EndDetectLaser(h);
    return lines.Copy();
}

// The simulated sensor stamps frame n with n x 200000 ticks, and its counter
// runs at 100 ticks per time-stamp unit: once time stamps are on the lines
// carry the sensor's clock in those units.
TEST_F(Imaging, LinesCarryTheSensorTimeStampsOnceEnabled) {
    ASSERT_NE(m_handle, nullptr);
    int code = 1;
    EXPECT_EQ(QxLv_IsSupportTimeStamp(m_handle, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_IsEnableTimeStamp(m_handle, &code), 0);
    EXPECT_EQ(QxLv_GetTimeStamp(m_handle, &code), 0u);  // off: 0 without asking
    EXPECT_EQ(code, 0);
    // Off: the frames' own ticks of 5 ns, in microseconds.
    for (const auto& [frame, stamp] : StreamStamps(m_handle)) EXPECT_EQ(stamp, frame * 1000) << frame;

    ASSERT_EQ(QxLv_EnableTimeStamp(m_handle, 1), 0);
    EXPECT_EQ(QxLv_IsEnableTimeStamp(m_handle, &code), 1);
    EXPECT_EQ(m_sim->GetRegister(0x120024), (qxsim::Bytes{1, 0, 0, 0}));
    const auto stamps = StreamStamps(m_handle);
    ASSERT_GE(stamps.size(), 5u);
    for (const auto& [frame, stamp] : stamps) EXPECT_EQ(stamp, frame * 2000) << frame;
    m_sim->SetRegister(0x120028, {0x39, 0x30, 0, 0, 0, 0, 0, 0});  // stopped: the counter holds 12345
    EXPECT_EQ(QxLv_GetTimeStamp(m_handle, &code), 123u);
    EXPECT_EQ(code, 0);
}

// Trigger settings written through the header read back from the sensor.
TEST_F(Imaging, TriggerSettingsRoundTrip) {
    ASSERT_NE(m_handle, nullptr);
    int code = 1;
    ASSERT_EQ(QxLv_SetTriggerMode(m_handle, 2), 0);
    EXPECT_EQ(QxLv_GetTriggerMode(m_handle, &code), 2);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(QxLv_SetTriggerPolar(m_handle, 1), 0);
    EXPECT_EQ(QxLv_GetTriggerPolar(m_handle, &code), 1);
    ASSERT_EQ(QxLv_SetTriggerDivCoe(m_handle, 5), 0);
    EXPECT_EQ(QxLv_GetTriggerDivCoe(m_handle, &code), 5);
    ASSERT_EQ(QxLv_IgnoreTriggerExtSignal(m_handle, 1), 0);
    EXPECT_EQ(QxLv_IsIgnoreTriggerExtSignal(m_handle, &code), 1);
    ASSERT_EQ(QxLv_EnableTriggerHwExtEn(m_handle, 1), 0);
    EXPECT_EQ(QxLv_IsEnableTriggerHwExtEn(m_handle, &code), 1);
    ASSERT_EQ(QxLv_SwapTriggerSignal(m_handle, 1), 0);
    EXPECT_EQ(QxLv_IsSwapTriggerSignal(m_handle, &code), 1);
    ASSERT_EQ(QxLv_SetTriggerDelay(m_handle, 3, 700), 0);
    uint32_t delay = 0;
    EXPECT_EQ(QxLv_GetTriggerDelay(m_handle, 3, &delay), 0);
    EXPECT_EQ(delay, 700u);
    EXPECT_EQ(QxLv_SetTriggerDelay(m_handle, 5, 1), keErrorCode_NotSupported);  // the sensor has no such kind
    EXPECT_EQ(QxLv_GetTriggerDelay(m_handle, 2, nullptr), keErrorCode_InvalidParam);
    ASSERT_EQ(QxLv_SetTrigDelay(m_handle, 40), 0);
    EXPECT_EQ(QxLv_GetTrigDelay(m_handle, &code), 40);
    EXPECT_EQ(code, 0);
    // The built-in sensor does not report its trigger output: refused unasked.
    code = 1;
    EXPECT_EQ(QxLv_IsTriggerOutOnSignal(m_handle, &code), 0);
    EXPECT_EQ(code, keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_GetTriggerMode(nullptr, &code), -1);
    EXPECT_EQ(code, keErrorCode_NullHandle);
}

}  // namespace

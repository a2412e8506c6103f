// The camera cover through the public header against a simulated sensor
// with a servo (127.47.0.0/16 belongs to this file): the automatic cover
// control opens the cover when a laser stream starts and closes it after
// the stream; the guards and argument checks of the cover exports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "E2EUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"
#include "sim/QxSimSensor.h"

namespace {

constexpr uint32_t kWrite = 2, kPulseWidth = 0x530004;

int OnLine(EQxResultDataType, SQxLaserLineData*, void*) { return 0; }
int OnFrame(SQxLvImageData*, SQxLvImageData*, SQxLvImageData*, const SQxOutputFrameProps*, void*) { return 0; }

class CoverCamera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_work.path.empty());
        qxsim::SimConfig cfg;
        cfg.rate = 200;
        cfg.points = 64;
        for (uint32_t n = uint32_t(getpid()) * 7u; !m_sim; ++n) {
            cfg.ip = "127.47." + std::to_string((n >> 8) % 250 + 1) + "." + std::to_string(n % 250 + 1);
            m_sim = std::make_unique<qxsim::SimSensor>(cfg);
            if (!m_sim->Start()) m_sim.reset();
        }
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
    }
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    // The pulse widths written to the servo since the log was cleared.
    std::vector<uint32_t> Widths() const {
        std::vector<uint32_t> out;
        for (const auto& e : m_sim->Log(kWrite))
            if (e.Word(0) == kPulseWidth) out.push_back(e.Word(1));
        return out;
    }
    // Waits until the last width written is w.
    bool WaitLastWidth(uint32_t w) const {
        return qxtest::WaitUntil(
            [&] {
                auto v = Widths();
                return !v.empty() && v.back() == w;
            },
            10000);
    }

    qxtest::CQxWorkDir m_work{"qxlv-cover"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

// With the automatic control on, starting the laser stream opens the cover
// (the servo ramps from the covered 200000 down to the open 50000); the image
// capture opens it too and closes it after its stream.
TEST_F(CoverCamera, OpensByItselfAtStartWhenConfigured) {
    ASSERT_NE(m_handle, nullptr);
    ASSERT_EQ(QxLv_SetCameraServoMoveCount(m_handle, 10), 0);
    ASSERT_EQ(QxLv_SetCameraServoWaitTime(m_handle, 2), 0);
    int code = 1;
    EXPECT_EQ(QxLv_IsCoverCamera(m_handle, &code), 1);  // the simulated servo stands covered
    EXPECT_EQ(code, 0);

    // Switched off: the stream leaves the cover alone.
    ASSERT_EQ(QxLv_EnableAutoCoverControl(m_handle, 0), 0);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    m_sim->ClearLog();
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_PointF, 0, OnLine, nullptr), 0);
    EXPECT_TRUE(Widths().empty());
    ASSERT_EQ(QxLv_StopAutoDetect(m_handle), 0);

    ASSERT_EQ(QxLv_EnableAutoCoverControl(m_handle, 1), 0);
    EXPECT_EQ(QxLv_IsEnableAutoCoverControl(m_handle, &code), 1);
    m_sim->ClearLog();
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_PointF, 0, OnLine, nullptr), 0);
    const std::vector<uint32_t> open = Widths();
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(open.front(), 200000u);
    EXPECT_EQ(open.back(), 50000u);
    EXPECT_EQ(open.size(), 11u);  // ten steps of 15000, then the open width
    EXPECT_EQ(QxLv_IsCoverCamera(m_handle, &code), 0);
    EXPECT_EQ(code, 0);

    // Stopping the laser stream of a sensor without a swing motor ends the
    // detection at once and closes the cover; the image capture opens it
    // again and closes it after its stream.
    m_sim->ClearLog();
    ASSERT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    EXPECT_TRUE(WaitLastWidth(200000));
    EXPECT_EQ(QxLv_IsCoverCamera(m_handle, &code), 1);
    QxLv_EndDetectLaser(m_handle);
    m_sim->ClearLog();
    ASSERT_EQ(QxLv_StartCapture(m_handle, OnFrame, nullptr), 0);
    const std::vector<uint32_t> reopen = Widths();
    ASSERT_FALSE(reopen.empty());
    EXPECT_EQ(reopen.front(), 200000u);
    EXPECT_EQ(reopen.back(), 50000u);
    m_sim->ClearLog();
    ASSERT_EQ(QxLv_StopCapture(m_handle), 0);
    EXPECT_TRUE(WaitLastWidth(200000));
    ASSERT_FALSE(Widths().empty());
    EXPECT_EQ(Widths().front(), 50000u);
    EXPECT_EQ(QxLv_IsCoverCamera(m_handle, &code), 1);
}

// The export guards and checks: servo statuses other than 0 and 1 never
// reach the sensor, null outputs are refused, the cover flags of a sensor
// without a linear actuator are 0 with code 0, and the actuator switch
// returns the controller's code.
TEST_F(CoverCamera, GuardsAndChecks) {
    ASSERT_NE(m_handle, nullptr);
    m_sim->ClearLog();
    EXPECT_EQ(QxLv_SetCameraServoStatusPlusWidth(m_handle, 2, 1000), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_SetCameraServoStatusPlusWidth(m_handle, -1, 1000), keErrorCode_NullParam);
    uint32_t w = 0;
    EXPECT_EQ(QxLv_GetCameraServoStatusPlusWidth(m_handle, 2, &w), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_GetCameraServoStatusPlusWidth(m_handle, 0, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_GetAutoCoverControlParam(m_handle, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_GetCameraServoPola(m_handle, nullptr), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_SetCameraServoMoveCount(m_handle, 0), keErrorCode_InvalidParam);
    EXPECT_TRUE(m_sim->Log(kWrite).empty());

    EXPECT_EQ(QxLv_GetCameraServoStatusPlusWidth(m_handle, 0, &w), 0);
    EXPECT_EQ(w, 200000u);
    EXPECT_EQ(QxLv_SetCameraServoStatusPlusWidth(m_handle, 1, 60000), 0);
    EXPECT_EQ(QxLv_GetCameraServoStatusPlusWidth(m_handle, 1, &w), 0);
    EXPECT_EQ(w, 60000u);
    SQxAutoCoverControlParam p{};
    EXPECT_EQ(QxLv_GetAutoCoverControlParam(m_handle, &p), 0);
    EXPECT_EQ(p.nStepMs, 500u);
    EXPECT_EQ(p.nLimitMs, 2000u);
    EXPECT_EQ(p.nThresholdPercent, 10u);
    int code = 1;
    EXPECT_EQ(QxLv_GetIOControlDbcTh(m_handle, &code), 1000);  // the simulated sensor's value
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_SetIOControlDbcTh(m_handle, 300), 0);
    EXPECT_EQ(QxLv_GetIOControlDbcTh(m_handle, &code), 300);
    EXPECT_EQ(QxLv_IsSupportIOControl(m_handle, &code), 1);

    code = 1;
    EXPECT_EQ(QxLv_IsSupportLinearActuatorCover(m_handle, &code), 0);
    EXPECT_EQ(code, 0);
    code = 1;
    EXPECT_EQ(QxLv_IsEnableLinearActuatorCover(m_handle, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QxLv_EnableLinearActuatorCover(m_handle, 1), keErrorCode_NotSupported);  // no swing motor here
}

// Before the library is started: a null handle gives keErrorCode_NullHandle
// to the exports that test the handle first, keErrorCode_NotInitialized to
// the others.
TEST(CoverCameraGuards, NullHandleBeforeInit) {
    QxLv_Destroy();
    int code = 0;
    EXPECT_EQ(QxLv_IsCoverCamera(nullptr, &code), 0);
    EXPECT_EQ(code, keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_GetIOControlDbcTh(nullptr, &code), 1000);
    EXPECT_EQ(code, keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_IsSupportCoverCamera(nullptr, &code), 0);
    EXPECT_EQ(code, keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_CoverCamera(nullptr, 1), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_SetCameraServoStatusPlusWidth(nullptr, 2, 1), keErrorCode_NotInitialized);
}

}  // namespace

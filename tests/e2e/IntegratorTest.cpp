// What an integrator meets first, end to end against a simulated sensor:
// refused bad values and the log lines of opening a sensor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "common/QxTestAddress.h"
#include "E2EUtil.h"
#include "common/QxTestFiles.h"
#include "QxLvDetect.h"
#include "sim/QxSimSensor.h"

namespace {

using qxtest::TestIp;
int OnLine(EQxResultDataType, SQxLaserLineData*, void*) { return 0; }

class Integrator : public ::testing::Test {
protected:
    void Open(const std::string& ip) {
        qxsim::SimConfig cfg;
        cfg.ip = ip;
        cfg.rate = 200;
        cfg.points = 64;
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << ip;
        qxe2e::OpenOnlyListedSensor(ip, m_handle);
    }
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    qxtest::CQxWorkDir m_dir{"qxlv-integ"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

// Values no sensor or tool can use are refused before anything changes; the
// neighbouring good values are taken.
TEST_F(Integrator, BadValuesAreRefused) {
    Open(TestIp(0, 2));
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    const double inf = std::numeric_limits<double>::infinity();
    for (double step : {std::nan(""), inf, -inf})
        EXPECT_EQ(QxLv_SetLaserLineFixedStep(m_handle, step), keErrorCode_InvalidParam) << step;
    double step = 0;
    ASSERT_EQ(QxLv_SetLaserLineFixedStep(m_handle, 0.25), 0);
    ASSERT_EQ(QxLv_GetLaserLineFixedStep(m_handle, &step), 0);
    EXPECT_EQ(step, 0.25);

    for (int type : {-1, 8, 100, 0x7FFFFFFF, int(0x80000000u)}) {
        EXPECT_EQ(QxLv_StartAutoDetectEx(m_handle, EQxResultDataType(type), 0, OnLine, nullptr),
                  keErrorCode_InvalidParam)
            << type;
        int err = 1;
        EXPECT_EQ(QxLv_IsAutoDetecting(m_handle, &err), 0) << type;
    }
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_PointXYZ, 0, OnLine, nullptr), 0);
    EXPECT_EQ(QxLv_StopAutoDetect(m_handle), 0);

    // The frame rate: the sensor reports the range it takes.
    for (int rate : {-1, 0, 8001, 70000})
        EXPECT_EQ(QxLv_SetFrameRate(m_handle, rate), keErrorCode_InvalidParam) << rate;
    int rate = 0;
    for (int good : {1, 500, 5000}) {
        EXPECT_EQ(QxLv_SetFrameRate(m_handle, good), 0) << good;
        EXPECT_EQ(QxLv_GetFrameRate(m_handle, &rate), 0);
        EXPECT_EQ(rate, good);
    }
}

}  // namespace

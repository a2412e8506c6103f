// The stream and status exports through the public header on a simulated
// sensor on loopback (127.131.0.0/24 belongs to this test): values reach the
// sensor's registers and come back, and the guards answer as documented.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "sim/QxSimSensor.h"

namespace {

class StreamStatus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_work.path.empty());
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        for (uint32_t n = uint32_t(getpid()) % 200; !m_sim; n = (n + 1) % 250) {
            cfg.ip = "127.131.0." + std::to_string(n + 1);
            m_sim = std::make_unique<qxsim::SimSensor>(cfg);
            if (!m_sim->Start()) m_sim.reset();
        }
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
    }
    void TearDown() override {
        if (m_handle) {
            EXPECT_EQ(QxLv_CloseDevice(m_handle), 0);
        }
        QxLv_Destroy();
        if (m_sim) m_sim->Stop();
    }
    uint32_t Reg(uint32_t address) const {
        auto v = m_sim->GetRegister(address);
        return v && v->size() >= 4 ? uint32_t((*v)[0] | (*v)[1] << 8 | (*v)[2] << 16 | uint32_t((*v)[3]) << 24) : 0xFFFFFFFF;
    }

    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    qxtest::CQxWorkDir m_work{"qxlv-streamstatus"};
};

TEST_F(StreamStatus, ValuesReachTheSensorAndComeBack) {
    ASSERT_TRUE(m_handle);
    struct Case {
        const char* name;
        int (*set)(QxLvDeviceHandle, int);
        int (*get)(QxLvDeviceHandle, int*);
        uint32_t address;
        int value, readBack;
    } cases[] = {
        {"stream", QxLv_DisableStreamData, QxLv_IsDisableStreamData, 0x110000, 0x101, 1},
        {"pupil", QxLv_SetPupilDistance, QxLv_GetPupilDistance, 0x100224, 62, 62},
        {"modbus", QxLv_SetModbusBaudRate, QxLv_GetModbusBaudRate, 0x120000, 115200, 115200},
        {"quick", QxLv_EnableQuickMode, QxLv_IsEnableQuickMode, 0x100228, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(m_handle, c.value), 0);
        EXPECT_EQ(Reg(c.address), uint32_t(c.readBack == 1 ? c.value & 0xFF : c.value));
        int code = 12345;
        EXPECT_EQ(c.get(m_handle, &code), c.readBack);
        EXPECT_EQ(code, 0);
    }
    // kept in the sensor's store
    EXPECT_EQ(QxLv_EnableLocalMapDataLoad(m_handle, 1), 0);
    int code = 12345;
    EXPECT_EQ(QxLv_IsEnableLocalMapDataLoad(m_handle, &code), 1);
    EXPECT_EQ(code, 0);
    unsigned speed[2] = {77, 0};
    EXPECT_EQ(QxLv_CheckNetworkSpeed(m_handle, speed), 0);
    EXPECT_EQ(speed[1], 1000u);
    EXPECT_EQ(QxLv_CheckNetworkSpeed(m_handle, nullptr), keErrorCode_NullParam);
}

TEST_F(StreamStatus, GuardsAnswerAsDocumented) {
    int code = 12345;
    EXPECT_EQ(QxLv_GetPupilDistance(nullptr, &code), keErrorCode_NullHandle);  // the guard is the value
    EXPECT_EQ(code, 12345);
    EXPECT_EQ(QxLv_IsDisableStreamData(nullptr, &code), 0);
    EXPECT_EQ(code, 12345);  // not written
    EXPECT_EQ(QxLv_IsEnableQuickMode(nullptr, &code), 0);
    EXPECT_EQ(code, keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_SetPupilDistance(nullptr, 1), keErrorCode_NullHandle);
    m_sim->SetFault(0x1 /* read */, 0x100224, qxsim::Fault{qxsim::Fault::Error, -5, 0, 1, 1});
    EXPECT_EQ(QxLv_GetPupilDistance(m_handle, &code), 0);
    EXPECT_EQ(code, -5);
}

}  // namespace

// One simulated sensor on loopback, found through a device list and opened
// through the public header; each test of a suite gets an address of its own
// (net + the test's place in `names`), so tests of the suite may run at once.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "sim/QxSimSensor.h"

namespace qxe2e {

class COneSensorTest : public ::testing::Test {
protected:
    // cfg.ip is set here from net and the test's name.
    void OpenSensor(const std::string& net, const std::vector<std::string>& names, qxsim::SimConfig cfg) {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        size_t host = 0;
        while (host < names.size() && names[host] != name) ++host;
        cfg.ip = net + std::to_string(host + 2);
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << cfg.ip;
        OpenOnlyListedSensor(cfg.ip, m_handle);
        ASSERT_NE(m_handle, nullptr);
    }
    void TearDown() override {
        if (m_handle) {
            QxLv_EndDetectLaser(m_handle);
            EXPECT_EQ(QxLv_CloseDevice(m_handle), 0);
        }
        QxLv_Destroy();
        if (m_sim) m_sim->Stop();
    }
    CQxWorkDir m_dir{"qxlv-one-sensor"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

}  // namespace qxe2e

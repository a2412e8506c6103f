// A simulated sensor with its motor controller, opened through the public
// header: the fixture of the end-to-end tests of the moving parts.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "E2EUtil.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace qxe2e {

class CQxMotorSensorTest : public ::testing::Test {
protected:
    // net: the test's own /24 ("127.N.M."); capability: further capability bits of the sensor.
    CQxMotorSensorTest(const char* net, const char* workName) : m_net(net), work(workName) {}

    void Open(int host, uint32_t capability = qxsim::kCapSwingMotor, double rate = 0, uint32_t scanFrames = 0) {
        ASSERT_FALSE(work.path.empty());
        qxsim::SimConfig cfg;
        cfg.ip = m_net + std::to_string(host);
        cfg.rate = rate;
        cfg.points = 16;
        cfg.capabilityExtra = capability;
        cfg.scanFrames = scanFrames;
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(sim->Start());
        OpenOnlyListedSensor(cfg.ip, handle);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        CloseLaserSensorAndLibrary(handle);
        if (sim) sim->Stop();
    }
    // f on the controller's state under the model's lock.
    template <class F>
    auto Motor(F&& f) {
        auto lk = sim->Model().Lock();
        return f(sim->Model().State<qxsim::MotorState>());
    }
    // Every message the controller took.
    std::vector<qxsim::MotorMessage> Taken() {
        return Motor([](qxsim::MotorState& s) { return s.messages; });
    }

    std::string m_net;
    CQxWorkDir work;
    std::unique_ptr<qxsim::SimSensor> sim;
    void* handle = nullptr;
};

}  // namespace qxe2e

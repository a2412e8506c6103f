// The log lines a user reads while opening sensors, through the C interface
// and the real sensor class against the simulator: a good open writes no
// error, every line about a command names the sensor by address and the
// command by name, refused optional registers are information naming the
// register, and a sensor that does not answer ends the open with one error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>

#include "common/QxTestAddress.h"
#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "common/QxTestLog.h"
#include "sim/QxSimSensor.h"

namespace {

using qxtest::TestIp;

// A simulated sensor found through DeviceList.ini by a started library, with
// the library's log lines captured from the start.
class LogLines : public ::testing::Test {
protected:
    void Find(const std::string& ip) {
        qxsim::SimConfig cfg;
        cfg.ip = ip;
        cfg.rate = 0;
        cfg.points = 16;
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << ip;
        m_dir.Write("DeviceList.ini", "[Global]\nDeviceCount=1\nDevice0=" + ip + "\n");
        int init = 0;
        ASSERT_EQ(QxLv_Init(&init), 0);
        ASSERT_EQ(QxLv_ResearchDevice(QXLV_SEARCH_LUMOTRIX), 0);
        int count = 1;
        ASSERT_EQ(QxLv_GetNubraDeviceInfo(&m_info, &count), 0);
        ASSERT_EQ(count, 1);
    }
    void TearDown() override {
        QxLv_Destroy();
        if (m_sim) m_sim->Stop();
    }
    qxtest::CQxWorkDir m_dir{"qxlv-loglines"};
    qxtest::CQxLogCapture m_log;
    std::unique_ptr<qxsim::SimSensor> m_sim;
    SQxLvNubraInfo m_info{};
};

TEST_F(LogLines, OpeningASensorWritesNoErrorAndNamesSensorAndCommand) {
    const std::string ip = TestIp(4, 2);
    Find(ip);
    int err = 1;
    QxLvDeviceHandle h = QxLv_OpenDevice(&m_info, nullptr, &err);
    ASSERT_NE(h, nullptr) << err;
    EXPECT_EQ(QxLv_CloseDevice(h), 0);

    const std::regex command("Command ([A-Za-z]+) \\((\\d+)\\)");
    int refused = 0;
    for (const auto& [level, text] : m_log.Lines()) {
        EXPECT_GT(level, 1) << "an error while opening a good sensor: " << text;
        EXPECT_EQ(text.find("Device 0x"), std::string::npos) << "a pointer instead of an address: " << text;
        std::smatch m;
        if (!std::regex_search(text, m, command)) continue;
        EXPECT_NE(text.find("Sensor " + ip + ":"), std::string::npos) << text;
        EXPECT_NE(m[1].str(), "Unknown") << text;
        if (text.find("does not offer") != std::string::npos) {
            ++refused;
            EXPECT_EQ(level, 3) << text;
            if (m[1].str() == "ReadRegister") {
                EXPECT_TRUE(std::regex_search(text, std::regex("register [A-Za-z0-9_]+ \\(0x[0-9A-F]{6}\\)"))) << text;
            }
        }
    }
    // The simulator lacks some of the optional registers the open touches.
    EXPECT_GT(refused, 0) << "no refused register read was logged";
}

// Found, then gone: the open gives up after its connect tries (six tries a
// second apart) with one error line that names the sensor.
TEST_F(LogLines, UnreachableSensorEndsTheOpenWithOneErrorLine) {
    const std::string ip = TestIp(4, 3);
    Find(ip);
    m_sim->Stop();
    m_sim.reset();
    m_log.Clear();
    const auto start = std::chrono::steady_clock::now();
    int err = 0;
    EXPECT_EQ(QxLv_OpenDevice(&m_info, nullptr, &err), nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(err, keErrorCode_ConnectFailed);
    EXPECT_LT(took, std::chrono::seconds(8));
    int errors = 0;
    std::string all;
    for (const auto& [level, text] : m_log.Lines()) {
        all += std::to_string(level) + " " + text + "\n";
        if (level == 1) {
            ++errors;
            EXPECT_NE(text.find(ip), std::string::npos) << text;
        }
    }
    EXPECT_EQ(errors, 1) << all;
}

}  // namespace

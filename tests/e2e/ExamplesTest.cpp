// Each example program runs against simulated sensors on loopback, found
// through the device list file of its working directory, as a user would run
// it (a child process; its output is checked).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/QxTestAddress.h"
#include "common/QxTestFiles.h"
#include "sim/QxSimSensor.h"

namespace {

using qxtest::TestIp;

std::unique_ptr<qxsim::SimSensor> Sensor(const std::string& ip, double rate = 500) {
    qxsim::SimConfig cfg;
    cfg.ip = ip;
    cfg.rate = rate;
    cfg.points = 256;
    auto sim = std::make_unique<qxsim::SimSensor>(cfg);
    return sim->Start() ? std::move(sim) : nullptr;
}

void WriteDeviceList(const qxtest::CQxTempDir& dir, const std::vector<std::string>& ips) {
    std::string text = "[Global]\nDeviceCount=" + std::to_string(ips.size()) + "\n";
    for (size_t i = 0; i < ips.size(); ++i) text += "Device" + std::to_string(i) + "=" + ips[i] + "\n";
    dir.Write("DeviceList.ini", text);
}

// Runs an example in dir; each output line goes to onLine as it comes.
template <class OnLine>
int RunExample(const qxtest::CQxTempDir& dir, const std::string& cmd, std::string& out, OnLine onLine) {
    const std::string full = "cd '" + dir.path + "' && QXLV_ONLINE_CHECK=1 " + QX_EXAMPLE_DIR "/" + cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
        out += buf;
        onLine(std::string(buf));
    }
    return pclose(p);
}
int RunExample(const qxtest::CQxTempDir& dir, const std::string& cmd, std::string& out) {
    return RunExample(dir, cmd, out, [](const std::string&) {});
}

struct SExampleCase {
    const char* program;
    const char* args;
    const char* expected;
};

// The single-sensor examples: each ends with its summary line.
TEST(Examples, SingleSensorProgramsRunAgainstTheSimulator) {
    const SExampleCase cases[] = {
        {"scanner", "200 .", "scanner: 200 lines"},
        {"lines", "100", "lines: "},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string ip = TestIp(1, 2 + n++);
        auto sim = Sensor(ip);
        ASSERT_TRUE(sim) << "cannot bind " << ip;
        qxtest::CQxTempDir dir("qxlv-example");
        WriteDeviceList(dir, {ip});
        std::string out;
        EXPECT_EQ(RunExample(dir, std::string(c.program) + " " + c.args, out), 0) << out;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.program << ":\n" << out;
        sim->Stop();
    }
}

// Two sensors with the group record fuse into one line per frame pair.
TEST(Examples, FusionFusesAGroupOfTwo) {
    std::vector<std::unique_ptr<qxsim::SimSensor>> sims;
    std::vector<std::string> ips = {TestIp(2, 2), TestIp(2, 3)};
    for (int i = 0; i < 2; ++i) {
        sims.push_back(Sensor(ips[size_t(i)], 200));
        ASSERT_TRUE(sims.back()) << "cannot bind " << ips[size_t(i)];
        qxsim::MulDevRecord rec;
        rec.index = i;
        rec.order = i;
        if (i) rec.matrix[7] = 100.0;  // the second sensor sees the line 100 further along y
        sims.back()->SetMulDevRecord(rec);
    }
    qxtest::CQxTempDir dir("qxlv-example");
    WriteDeviceList(dir, ips);
    std::string out;
    EXPECT_EQ(RunExample(dir, "fusion 100", out), 0) << out;
    EXPECT_NE(out.find("fusion: sensor " + ips[0] + " (master)"), std::string::npos) << out;
    EXPECT_NE(out.find("fused lines"), std::string::npos) << out;
    for (auto& s : sims) s->Stop();
}

// Settings are read and changed; a sensor that goes away and comes back is
// reported offline and then online again through the status callback.
TEST(Examples, SettingsReportsOfflineAndReconnect) {
    const std::string ip = TestIp(3, 2);
    auto sim = Sensor(ip, 100);
    ASSERT_TRUE(sim) << "cannot bind " << ip;
    qxtest::CQxTempDir dir("qxlv-example");
    WriteDeviceList(dir, {ip});
    std::string out;
    const int rc = RunExample(dir, "settings 60", out, [&](const std::string& line) {
        if (line.find("watching") != std::string::npos) {
            sim->Stop();
            sim.reset();
        } else if (line.find("(offline)") != std::string::npos && !sim) {
            for (int i = 0; i < 50 && !sim; ++i) {
                sim = Sensor(ip, 100);
                if (!sim) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_TRUE(sim) << "cannot bind " << ip << " again";
        }
    });
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("frame rate now 500"), std::string::npos) << out;
    EXPECT_NE(out.find("(offline)"), std::string::npos) << out;
    EXPECT_NE(out.find("the library reconnected"), std::string::npos) << out;
    if (sim) sim->Stop();
}

}  // namespace

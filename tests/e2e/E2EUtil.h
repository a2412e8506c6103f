// Shared steps of the end-to-end tests that drive the public header.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "common/QxTestWait.h"
#include "sim/QxSimSensor.h"

namespace qxe2e {

// A temporary working directory of its own for one test, removed afterwards.
using qxtest::CQxWorkDir;

// Starts the library and finds exactly `expected` (at most 8) built-in
// sensors, the ones "DeviceList.ini" of the working directory lists.
inline void InitAndFind(int expected, SQxLvNubraInfo (&found)[8]) {
    int init = 0;
    ASSERT_EQ(QxLv_Init(&init), 0);
    ASSERT_EQ(QxLv_ResearchDevice(QXLV_SEARCH_LUMOTRIX), 0);
    int count = 8;
    ASSERT_EQ(QxLv_GetNubraDeviceInfo(found, &count), 0);
    ASSERT_EQ(count, expected);
}

// Lists the one sensor at ip in "DeviceList.ini" of the working directory,
// starts the library, finds that sensor and opens it into handle.
inline void OpenOnlyListedSensor(const std::string& ip, void*& handle) {
    FILE* f = fopen("DeviceList.ini", "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "[Global]\nDeviceCount=1\nDevice0=%s\n", ip.c_str());
    fclose(f);
    SQxLvNubraInfo found[8]{};
    InitAndFind(1, found);
    if (::testing::Test::HasFatalFailure()) return;
    int err = 0;
    handle = QxLv_OpenDevice(&found[0], nullptr, &err);
    ASSERT_NE(handle, nullptr) << err;
}

// Ends a laser detection on handle (when there is one), closes the sensor and
// stops the library.
inline void CloseLaserSensorAndLibrary(void* handle) {
    if (handle) {
        QxLv_StopAutoDetect(handle);
        QxLv_EndDetectLaser(handle);
        EXPECT_EQ(QxLv_CloseDevice(handle), 0);
    }
    QxLv_Destroy();
}

// Starts a simulated sensor of cfg at the first free address of the /16
// 127.<net>.0.0, searching from a place that depends on the process and salt;
// cfg.ip tells where it runs.
inline std::unique_ptr<qxsim::SimSensor> StartSimIn(uint32_t net, qxsim::SimConfig& cfg, uint32_t salt) {
    std::unique_ptr<qxsim::SimSensor> sim;
    for (uint32_t n = uint32_t(getpid()) * salt % 60000, tries = 0; !sim && tries < 60000;
         n = (n + 1) % 60000, ++tries) {
        cfg.ip = "127." + std::to_string(net) + "." + std::to_string(n / 250 + 1) + "." + std::to_string(n % 250 + 1);
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (!sim->Start()) sim.reset();
    }
    return sim;
}

// The frame index and time stamp of every line a laser detection hands out
// (OnLine is its callback, with this as the user pointer).
struct SQxLineStamps {
    std::mutex m;
    std::vector<std::pair<uint64_t, uint64_t>> stamps;  // frame index, time stamp
    static int OnLine(EQxResultDataType, SQxLaserLineData* line, void* user) {
        auto* s = static_cast<SQxLineStamps*>(user);
        std::lock_guard<std::mutex> g(s->m);
        s->stamps.emplace_back(line->nFrameIndex, line->nTimeStamp);
        return 0;
    }
    // Waits up to 10 s for n lines; whether they came.
    bool WaitFor(size_t n) {
        return qxtest::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(m);
                return stamps.size() >= n;
            },
            10000);
    }
    std::vector<std::pair<uint64_t, uint64_t>> Copy() {
        std::lock_guard<std::mutex> g(m);
        return stamps;
    }
};

#ifdef QX_ALGO_STUB_DIR
// Starts the simulated sensor of cfg at cfg.ip, with the stand-in algorithm
// libraries to hand, and opens it as the one listed sensor into handle.
inline void StartAlgoSensor(const qxsim::SimConfig& cfg, std::unique_ptr<qxsim::SimSensor>& sim, void*& handle) {
    setenv("QXLV_ALGO_DIR", QX_ALGO_STUB_DIR, 1);
    sim = std::make_unique<qxsim::SimSensor>(cfg);
    ASSERT_TRUE(sim->Start()) << "cannot bind " << cfg.ip;
    OpenOnlyListedSensor(cfg.ip, handle);
}

// Ends what StartAlgoSensor began: the laser detection, the sensor, the
// library and the simulated sensor.
inline void StopAlgoSensor(std::unique_ptr<qxsim::SimSensor>& sim, void* handle) {
    CloseLaserSensorAndLibrary(handle);
    if (sim) sim->Stop();
    unsetenv("QXLV_ALGO_DIR");
}
#endif

}  // namespace qxe2e

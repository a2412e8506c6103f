// The stereo calibration map through the public header, against a simulated
// calibrated sensor on loopback (127.79.0.0/16 belongs to this file): the
// calibration ROI loads the maps, writes the local map cache file and
// converts detect windows; switching it off gives the sensor windows back;
// the next open takes the maps from the cache and reads none from the sensor;
// the points a sensor measures follow the calibration ROI switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

size_t MapReads(const qxsim::SimSensor& sim) {
    size_t n = sim.CountCommand(qxsim::cmd::GetMapData);
    for (const auto& e : sim.Log(qxsim::cmd::ReadData))
        if (e.Word(0) == 0x1000000 || e.Word(0) == 0x3000000) ++n;
    return n;
}

SQxLvROIRect SensorLeft(const qxsim::SimSensor& sim) {
    SQxLvROIRect r[4];
    std::memcpy(r, sim.GetRegister(0x40006c)->data(), sizeof r);
    return r[0];
}

// A calibrated sensor with a calibration ROI on an address of 127.79.x.host;
// roiPoints: its points follow the detect window.
std::unique_ptr<qxsim::SimSensor> StartCalibratedSensor(qxsim::SimConfig& cfg, int host, bool roiPoints) {
    cfg.rate = 0;
    cfg.points = 16;
    cfg.calibMap = true;
    cfg.roiPoints = roiPoints;
    cfg.capabilityExtra = 0x100;  // a calibration ROI
    std::unique_ptr<qxsim::SimSensor> sim;
    for (uint32_t n = uint32_t(getpid()) % 200; !sim; n = (n + 1) % 250) {
        cfg.ip = "127.79." + std::to_string(n + 1) + "." + std::to_string(host);
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (!sim->Start()) sim.reset();
    }
    return sim;
}

TEST(CalibMap, CalibrationROIConvertsAndTheCacheServesTheNextOpen) {
    qxe2e::CQxWorkDir work{"qx-calibmap"};
    ASSERT_FALSE(work.path.empty());
    qxsim::SimConfig cfg;
    std::unique_ptr<qxsim::SimSensor> sim = StartCalibratedSensor(cfg, 1, false);
    sim->WriteAppParam(50, {1});  // the local map cache is on
    void* h = nullptr;
    qxe2e::OpenOnlyListedSensor(cfg.ip, h);
    ASSERT_NE(h, nullptr);

    ASSERT_EQ(QxLv_EnableCalibROI(h, 1), 0);
    int code = -1;
    EXPECT_EQ(QxLv_IsEnableCalibROI(h, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_GT(MapReads(*sim), 0u);
    // On loopback the host card reports no link speed, so the maps come from
    // the sensor's storage (a 1000 Mbit/s card takes them by map request).
    EXPECT_EQ(sim->CountCommand(qxsim::cmd::GetMapData), 0u);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator("MapData"))
        files += e.path().string().size() > 9 && e.path().string().ends_with("_SMap.dat");
    EXPECT_EQ(files, 1u);

    // A calibration window becomes the sensor window of the scene's map.
    const SQxLvROIRect calib{0, 320, 0, 512};
    ASSERT_EQ(QxLv_ConfigDetectROI(h, &calib, &calib), 0);
    SQxLvROIRect sensor = SensorLeft(*sim);
    EXPECT_EQ(sensor.nRight - sensor.nLeft, 352);
    EXPECT_EQ(sensor.nBottom - sensor.nTop, 640);
    SQxLvROIRect l{}, r{};
    ASSERT_EQ(QxLv_GetConfigDetectROI(h, &l, &r), 0);
    EXPECT_EQ(0, std::memcmp(&l, &calib, sizeof l));

    // Off: the same request is a sensor window as it stands.
    ASSERT_EQ(QxLv_EnableCalibROI(h, 0), 0);
    EXPECT_EQ(QxLv_IsEnableCalibROI(h, nullptr), 0);
    const SQxLvROIRect plain{0, 320, 0, 512};
    ASSERT_EQ(QxLv_ConfigDetectROI(h, &plain, &plain), 0);
    sensor = SensorLeft(*sim);
    EXPECT_EQ(sensor.nRight, 320);
    EXPECT_EQ(sensor.nBottom, 512);
    EXPECT_EQ(QxLv_CloseDevice(h), 0);
    QxLv_Destroy();

    // The next open: the cache gives the maps, the sensor is not asked.
    sim->ClearLog();
    h = nullptr;
    qxe2e::OpenOnlyListedSensor(cfg.ip, h);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(QxLv_EnableCalibROI(h, 1), 0);
    EXPECT_EQ(MapReads(*sim), 0u);
    ASSERT_EQ(QxLv_ConfigDetectROI(h, &calib, &calib), 0);
    sensor = SensorLeft(*sim);
    EXPECT_EQ(sensor.nRight - sensor.nLeft, 352);
    EXPECT_EQ(QxLv_CloseDevice(h), 0);
    QxLv_Destroy();
    sim->Stop();
}

struct SQxLines {
    std::mutex lock;
    std::vector<std::vector<SQxLvPointXYZ>> lines;
};

int OnLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* c = static_cast<SQxLines*>(user);
    if (type != keResultDataType_PointXYZ || !line) return 0;
    const auto* p = static_cast<const SQxLvPointXYZ*>(line->p3DPoints);
    std::lock_guard<std::mutex> lk(c->lock);
    c->lines.emplace_back(p, p + (p ? line->nPointCount : 0));
    return 0;
}

// The points of a short scan (frames 64 on show the box): y across the belt
// of each point and the number of points of the last line.
std::vector<SQxLvPointXYZ> ScanLastLine(void* h, qxsim::SimSensor& sim) {
    SQxLines c;
    EXPECT_EQ(QxLv_StartAutoDetectEx(h, keResultDataType_PointXYZ, 0, OnLine, &c), 0);
    sim.SendFrames(70);
    qxtest::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lk(c.lock);
            return c.lines.size() >= 70;
        },
        10000);
    EXPECT_EQ(QxLv_StopAutoDetect(h), 0);
    std::lock_guard<std::mutex> lk(c.lock);
    EXPECT_EQ(c.lines.size(), 70u);
    return c.lines.empty() ? std::vector<SQxLvPointXYZ>() : c.lines.back();
}

// A sensor measures the columns of its window: with the calibration ROI on,
// the columns of the calibration window (a point's place across the belt is
// y = (column - 1024) / 8 on this sensor); off, those of the sensor window,
// 16 columns to the right of the calibration image. Switching the
// calibration ROI on changes the points of the same window request; off
// gives the first points back.
TEST(CalibMap, CalibrationROIChangesThePoints) {
    qxe2e::CQxWorkDir work{"qx-calibmap-points"};
    ASSERT_FALSE(work.path.empty());
    qxsim::SimConfig cfg;
    std::unique_ptr<qxsim::SimSensor> sim = StartCalibratedSensor(cfg, 2, true);
    void* h = nullptr;
    qxe2e::OpenOnlyListedSensor(cfg.ip, h);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(QxLv_BeginDetectLaser(h), 0);
    const SQxLvROIRect window{896, 1216, 0, 512};
    struct Step {
        uint8_t calib;
        size_t points;
        float firstY;  // y of the window's first column
    };
    const Step steps[] = {
        {0, 320, (896 - 16 - 1024) / 8.0f}, {1, 320, (896 - 1024) / 8.0f}, {0, 320, (896 - 16 - 1024) / 8.0f}};
    for (const Step& st : steps) {
        ASSERT_EQ(QxLv_EnableCalibROI(h, st.calib), 0);
        ASSERT_EQ(QxLv_ConfigDetectROI(h, &window, &window), 0) << int(st.calib);
        const std::vector<SQxLvPointXYZ> line = ScanLastLine(h, *sim);
        ASSERT_EQ(line.size(), st.points) << int(st.calib);
        size_t onBox = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            ASSERT_FLOAT_EQ(line[i].y, st.firstY + float(i) / 8.0f) << int(st.calib) << " point " << i;
            const bool box = std::fabs(line[i].y) <= 20.0f;
            ASSERT_FLOAT_EQ(line[i].z, box ? 470.0f : 500.0f) << int(st.calib) << " point " << i;
            onBox += box;
        }
        EXPECT_GT(onBox, 0u);
    }
    qxe2e::CloseLaserSensorAndLibrary(h);
    sim->Stop();
}

// On a host card of 1000 Mbit/s or more the maps come by map request (204).
// Loopback reports no link speed, so the test runs itself once more inside
// network and mount namespaces of its own: there a veth pair (10000 Mbit/s)
// carries the sensor's address (127.153.0.2) and a fresh sysfs shows the
// pair's speed to the library.
TEST(CalibMap, MapsArriveByRequestOnAFastCardAndTheCacheServesTheNextOpen) {
    if (!std::getenv("QX_CALIBMAP_FAST_CARD")) {
        if (std::system("unshare -rnm true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs unshare(1) with user, network and mount namespaces";
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        ASSERT_GT(n, 0);
        exe[n] = 0;
        const std::string inner =
            "mount -t sysfs sysfs /sys && ip link add qxfa type veth peer name qxfb && "
            "ip addr add 127.153.0.1/24 dev qxfa && ip addr add 127.153.0.2/24 dev qxfb && ip link set lo up && "
            "ip link set qxfa up && ip link set qxfb up && QX_CALIBMAP_FAST_CARD=1 exec \"$0\" "
            "--gtest_filter=CalibMap.MapsArriveByRequestOnAFastCardAndTheCacheServesTheNextOpen";
        const std::string cmd = "unshare -rnm sh -c '" + inner + "' '" + exe + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "the run inside the namespaces failed";
        return;
    }
    qxe2e::CQxWorkDir work{"qx-calibmap-fast"};
    ASSERT_FALSE(work.path.empty());
    qxsim::SimConfig cfg;
    cfg.rate = 0;
    cfg.points = 16;
    cfg.calibMap = true;
    cfg.capabilityExtra = 0x100;
    cfg.ip = "127.153.0.2";
    qxsim::SimSensor sim(cfg);
    ASSERT_TRUE(sim.Start());
    sim.WriteAppParam(50, {1});  // the local map cache is on
    for (int open = 0; open < 2; ++open) {
        sim.ClearLog();
        void* h = nullptr;
        qxe2e::OpenOnlyListedSensor(cfg.ip, h);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(QxLv_EnableCalibROI(h, 1), 0);
        // The first open asks for both maps by map request and reads none
        // from storage; the next one takes them from the cache file.
        EXPECT_EQ(sim.CountCommand(qxsim::cmd::GetMapData), open == 0 ? 2u : 0u) << open;
        EXPECT_EQ(MapReads(sim), open == 0 ? 2u : 0u) << open;
        EXPECT_TRUE(std::filesystem::exists("MapData"));
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator("MapData"))
            files += e.path().string().ends_with("_SMap.dat");
        EXPECT_EQ(files, 1u);
        const SQxLvROIRect calib{0, 320, 0, 512};
        ASSERT_EQ(QxLv_ConfigDetectROI(h, &calib, &calib), 0);
        const SQxLvROIRect sensor = SensorLeft(sim);
        EXPECT_EQ(sensor.nRight - sensor.nLeft, 352) << open;
        ASSERT_EQ(QxLv_EnableCalibROI(h, 0), 0);  // the next open starts with it off and switches it on again
        EXPECT_EQ(QxLv_CloseDevice(h), 0);
        QxLv_Destroy();
    }
    sim.Stop();
}

}  // namespace

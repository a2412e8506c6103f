// The stereo calibration map through the public header, against a simulated
// calibrated sensor on loopback (127.79.0.0/16 belongs to this file): the
// calibration ROI loads the maps, writes the local map cache file and
// converts detect windows; switching it off gives the sensor windows back;
// the next open takes the maps from the cache and reads none from the sensor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "E2EUtil.h"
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

TEST(CalibMap, CalibrationROIConvertsAndTheCacheServesTheNextOpen) {
    qxe2e::CQxWorkDir work{"qx-calibmap"};
    ASSERT_FALSE(work.path.empty());
    qxsim::SimConfig cfg;
    cfg.rate = 0;
    cfg.points = 16;
    cfg.calibMap = true;
    cfg.capabilityExtra = 0x100;  // a calibration ROI
    std::unique_ptr<qxsim::SimSensor> sim;
    for (uint32_t n = uint32_t(getpid()) % 200; !sim; n = (n + 1) % 250) {
        cfg.ip = "127.79." + std::to_string(n + 1) + ".1";
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (!sim->Start()) sim.reset();
    }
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

}  // namespace

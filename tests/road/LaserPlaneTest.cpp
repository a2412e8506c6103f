// The laser reference plane: ten single shots of the real sensor device
// against a simulated sensor (127.152.0.0/16 belongs to this file), a plane
// fitted to their points, turned into image coordinates with the sensor's Q
// matrix and written through the laser algorithm. A line on a flat belt
// spans no plane: nothing is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "blocks/QxLumoLaserBlockFactory.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "sim/QxSimSensor.h"

namespace {

constexpr uint32_t kRefPlane = 0x300104, kUseDynamic = 0x300100, kQMatrix = 0x300000;

class CNoData : public IQxEyeDeviceDataCallBack {
public:
    void OnOutputSurface(IQxSurface*, IQxSurface*, const SQxOutputFrameProps&) override {}
    void OnOutputResultBlock(IQxDataBlock*) override {}
};

struct SPlaneCase {
    const char* name;
    qxsim::SceneKind scene;
    uint32_t framesBefore;  // streamed first: the single shots then show that frame of the scene
    int code;
};

class LaserPlane : public ::testing::TestWithParam<SPlaneCase> {
protected:
    void TearDown() override {
        if (dev) {
            dev->Close();
            dev->Release();
        }
        QxSafeRelease(&pool);
        if (sim) sim->Stop();
    }
    std::unique_ptr<qxsim::SimSensor> sim;
    IQxRandomMemBlockPool* pool = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
};

std::vector<double> Doubles(const qxsim::Bytes& b) {
    std::vector<double> d(b.size() / 8);
    if (!d.empty()) std::memcpy(d.data(), b.data(), d.size() * 8);
    return d;
}

TEST_P(LaserPlane, TenSingleShotsGiveThePlaneOrNothing) {
    const SPlaneCase& c = GetParam();
    qxsim::SimConfig cfg;
    cfg.rate = 0;
    cfg.points = 256;
    cfg.scene = c.scene;
    for (uint32_t n = uint32_t(getpid()) * 3u; !sim; ++n) {
        cfg.ip = "127.152." + std::to_string((n >> 8) % 254 + 1) + "." + std::to_string(n % 250 + 1);
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (!sim->Start()) sim.reset();
    }
    QxInstallHardwareFactory();
    QxInstallBlockFactory();
    ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
    SQxLvEyeDeviceInfoEx info{};
    info.nSize = sizeof(info);
    info.eDeviceType = keDeviceType_Lumotrix;
    std::snprintf(info.szIP, sizeof(info.szIP), "%s", cfg.ip.c_str());
    info.nWidth = 2048;
    info.nHeight = 2048;
    ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
    ASSERT_EQ(dev->Open(nullptr), 0);
    if (c.framesBefore) {
        CNoData cb;
        ASSERT_EQ(dev->BeginGetAutoDetect(0, &cb, nullptr), 0);
        sim->SendFrames(c.framesBefore);
        for (int i = 0; i < 200 && sim->FramesSent() < c.framesBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(dev->EndGetAutoDetect(), 0);
    }
    sim->ClearLog();

    EXPECT_EQ(dev->UpdateCalibParam(), c.code);
    EXPECT_EQ(sim->CountCommand(qxsim::cmd::GetOutputData), 10u);
    const std::vector<double> plane = Doubles(sim->GetRegister(kRefPlane).value_or(qxsim::Bytes()));
    ASSERT_EQ(plane.size(), 5u);
    if (c.code != 0) {
        EXPECT_EQ(plane, std::vector<double>(5, 0.0));
        EXPECT_EQ(sim->GetRegister(kUseDynamic), qxsim::U32s({0}));
        return;
    }
    // The scene's line lies in x = 0 (y across the belt, z the depth, the
    // box raising part of it): in the images that is the column u = -q3,
    // 1 u + 0 v + 0 d + q3 = 0, and every point lies on it.
    const std::vector<double> q = Doubles(sim->GetRegister(kQMatrix).value_or(qxsim::Bytes()));
    ASSERT_EQ(q.size(), 16u);
    EXPECT_NEAR(plane[0], 1.0, 1e-9);
    EXPECT_NEAR(plane[1], 0.0, 1e-9);
    EXPECT_NEAR(plane[2], 0.0, 1e-9);
    EXPECT_NEAR(plane[3], q[3], 1e-6);
    EXPECT_NEAR(plane[4], 0.0, 1e-9);
    EXPECT_EQ(sim->GetRegister(kUseDynamic), qxsim::U32s({1}));
}

INSTANTIATE_TEST_SUITE_P(Scenes, LaserPlane,
                         ::testing::Values(SPlaneCase{"FlatBeltSpansNoPlane", qxsim::SceneKind::Flat, 0,
                                                      keErrorCode_InsufficientData},
                                           SPlaneCase{"BoxOnTheBelt", qxsim::SceneKind::Belt, 70, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

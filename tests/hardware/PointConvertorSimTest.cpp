// The point convertor: its projection, and the colour map it takes from a
// simulated sensor with a colour camera over loopback (127.80.0.0/16
// belongs to this file), through the local map cache file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/QxTestDeviceInfo.h"
#include "common/QxTestFiles.h"
#include "device/QxDeviceTestFakes.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "hardware/QxXilinxPointConvertor.h"
#include "sim/QxSimSensor.h"

namespace {

std::string Ip(int net, int host) {
    return "127.80." + std::to_string(int(getpid() % 50) * 5 + net) + "." + std::to_string(host);
}

// Intrinsics {1000, 320, 1000, 240}, identity rotation, no translation and
// a 640 x 480 map of its own pixels.
TEST(PointConvertor, ProjectsIntoTheColourImageOrGivesMinusOne) {
    CQxXilinxPointConvertor* conv = nullptr;
    ASSERT_TRUE(CQxXilinxPointConvertor::CreateInstance(&conv));
    const float in[4] = {1000, 320, 1000, 240}, rt[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    conv->SetRGBCalcParam(in, rt);
    std::vector<SQxLv2DPointShortU> map(640 * 480);
    for (uint16_t u = 0; u < 640; ++u)
        for (uint16_t v = 0; v < 480; ++v) map[size_t(u) * 480 + v] = {u, v};
    map[size_t(1) * 480 + 1] = {700, 1};  // an entry outside the image
    ASSERT_TRUE(conv->SetRGBMap(640, 480, map.data()));
    struct SCase {
        SQxLv3DPoint p;
        int32_t x, y;
    };
    const float nan = std::nanf("");
    const SCase cases[] = {
        {{0.1, 0.05, 1.0}, 420, 290},    {{0.1, 0.05, -1.0}, -1, -1},  // behind the camera
        {{0.0, 0.0, 0.0}, -1, -1},                                     // Z' = 0
        {{nan, 0.0, 1.0}, -1, -1},       {{1.0, 0.0, 1.0}, -1, -1},    // beside the image
        {{-0.319, -0.239, 1.0}, -1, -1},                               // its map entry lies outside
    };
    for (const SCase& c : cases) {
        SQxLv2DPoint out{};
        conv->CalcColor2DFrom3D(c.p, out);
        EXPECT_EQ(out.x, c.x) << c.p.x << " " << c.p.z;
        EXPECT_EQ(out.y, c.y);
        SQxLvPointXYZ f{};
        f.x = float(c.p.x), f.y = float(c.p.y), f.z = float(c.p.z);
        conv->CalcColor2DFrom3D(f, out);
        EXPECT_EQ(out.x, c.x);
    }
    SQxVideoResolution res{7, 7};
    SQxLv2DPointShortU* copy = reinterpret_cast<SQxLv2DPointShortU*>(1);
    EXPECT_EQ(conv->GetRGBMapData(nullptr, &copy), keErrorCode_NullParam);
    EXPECT_EQ(copy, reinterpret_cast<SQxLv2DPointShortU*>(1));  // untouched
    ASSERT_EQ(conv->GetRGBMapData(&res, &copy), 0);
    EXPECT_EQ(res.nWidth, 640u);
    EXPECT_EQ(copy[481].x, 700);
    CQxXilinxPointConvertor::ReleaseRGBMapData(&copy);
    EXPECT_EQ(copy, nullptr);
    CQxXilinxPointConvertor::ReleaseRGBMapData(nullptr);
    conv->SetRGBMap(0, 0, nullptr);
    EXPECT_EQ(conv->GetRGBMapData(&res, &copy), keErrorCode_NoMapData);
    EXPECT_EQ(res.nWidth, 0u);
    EXPECT_EQ(copy, nullptr);
    conv->Release();
}

class PointConvertorSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(work.path.empty());
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
        QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
        blocks.Install();
    }
    void TearDown() override {
        if (dev) dev->Release();
        if (sim) sim->Stop();
        if (pool) pool->Release();
        QxDeviceServices::SetHardwareFactory(nullptr);
        qxtest::CTestBlockFactory::Uninstall();
    }
    void Open() {
        if (dev) dev->Release();
        dev = nullptr;
        SQxLvEyeDeviceInfoEx info = qxtest::LumotrixInfo(sim->Ip().c_str());
        std::snprintf(info.szDeviceID, sizeof(info.szDeviceID), "CONV1");
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
        ASSERT_EQ(dev->Open(nullptr), 0);
    }
    size_t ColourMapReads() const {
        size_t n = 0;
        for (const auto& e : sim->Log(qxsim::cmd::ReadData)) n += e.Word(0) == 0xC000000;
        return n;
    }

    qxtest::CQxWorkDir work{"qx-convertor"};
    std::unique_ptr<qxsim::SimSensor> sim;
    IQxRandomMemBlockPool* pool = nullptr;
    qxtest::CTestBlockFactory blocks;
    CQxXilinxLumoDevice* dev = nullptr;
};

// Colour 2D points on: the convertor takes the colour map from the sensor and
// writes the cache; the next device takes it from the cache; switching on
// twice makes one convertor. Erased colour storage of either value gives no
// convertor and the switch stays off.
TEST_F(PointConvertorSim, ColourMapFromTheSensorThenFromTheCache) {
    qxsim::SimConfig cfg;
    cfg.ip = Ip(0, 1);
    cfg.rate = 0;
    cfg.points = 16;
    cfg.calibMap = true;
    cfg.capabilityExtra = 0x2;  // a colour camera
    sim = std::make_unique<qxsim::SimSensor>(cfg);
    ASSERT_TRUE(sim->Start());
    sim->WriteAppParam(50, {1});  // the local map cache is on
    Open();
    ASSERT_EQ(dev->EnableCalcRGB2DPoint(1), 0);
    EXPECT_GT(ColourMapReads(), 0u);
    ASSERT_TRUE(std::filesystem::exists("./MapData/CONV1_RMap.dat"));
    EXPECT_EQ(std::filesystem::file_size("./MapData/CONV1_RMap.dat"), 36u + 640 * 480 * 4);
    sim->ClearLog();
    EXPECT_EQ(dev->EnableCalcRGB2DPoint(1), 0);
    EXPECT_EQ(sim->CountCommand(qxsim::cmd::ReadRegister), 0u);  // already on: nothing asked

    sim->ClearLog();
    Open();
    ASSERT_EQ(dev->EnableCalcRGB2DPoint(1), 0);
    EXPECT_EQ(ColourMapReads(), 0u);

    for (uint8_t erased : {uint8_t(0xFF), uint8_t(0x00)}) {
        SCOPED_TRACE(int(erased));
        dev->Release();
        dev = nullptr;
        sim->Stop();
        qxsim::SimConfig bare = cfg;
        bare.ip = Ip(1, erased ? 1 : 2);
        bare.calibMap = false;
        bare.erasedValue = erased;
        sim = std::make_unique<qxsim::SimSensor>(bare);
        ASSERT_TRUE(sim->Start());
        Open();
        EXPECT_EQ(dev->EnableCalcRGB2DPoint(1), -1);
        EXPECT_EQ(dev->EnableCalcRGB2DPoint(1), -1);  // still off: tried again
    }
}

}  // namespace

// The stereo calibration map of an opened sensor against the simulated
// sensor over loopback (127.78.0.0/16 belongs to this file): maps by
// map-data request or from storage, the calibration-ROI switch and its ROI
// conversion, the local cache file, refused replies and erased storage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/QxTestDeviceInfo.h"
#include "common/QxTestFiles.h"
#include "device/QxDeviceTestFakes.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "sim/QxSimSensor.h"

namespace {

using qxsim::Bytes;
constexpr uint32_t kCapCalibROI = 0x100;

std::string Ip(int net, int host) {
    return "127.78." + std::to_string(int(getpid() % 50) * 5 + net) + "." + std::to_string(host);
}

class StereoMapSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(work.path.empty());
        ASSERT_TRUE(QxCreateRandomMemPool(200.0, &pool));
        QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
        blocks.Install();
    }
    void TearDown() override {
        Close();
        if (sim) sim->Stop();
        if (pool) pool->Release();
        QxDeviceServices::SetHardwareFactory(nullptr);
        qxtest::CTestBlockFactory::Uninstall();
    }
    void StartSim(const std::string& ip, qxsim::SimConfig cfg) {
        cfg.ip = ip;
        cfg.rate = 0;
        cfg.points = 16;
        cfg.capabilityExtra |= kCapCalibROI;
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(sim->Start());
    }
    // Opens the device; linkSpeed is the host card's speed in the record.
    void OpenDevice(uint32_t linkSpeed, bool localCache = false) {
        SQxLvEyeDeviceInfoEx info = qxtest::LumotrixInfo(sim->Ip().c_str());
        info.nWidth = info.nHeight = 2048;  // the simulated sensor's image
        info.sNetCard.nCheckValue = linkSpeed;
        std::snprintf(info.szDeviceID, sizeof(info.szDeviceID), "SIMCAL%s", sim->Ip().c_str() + 7);
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
        ASSERT_EQ(dev->Open(nullptr), 0);
        if (localCache) {
            ASSERT_EQ(dev->EnableLocalMapDataLoad(1), 0);
        }
    }
    void Close() {
        if (dev) dev->Release();
        dev = nullptr;
    }
    size_t MapRequests() const { return sim->CountCommand(qxsim::cmd::GetMapData); }
    size_t MapAreaReads() const {
        size_t n = 0;
        for (const auto& e : sim->Log(qxsim::cmd::ReadData))
            if (e.Word(0) == 0x1000000 || e.Word(0) == 0x3000000) ++n;
        return n;
    }

    qxtest::CQxWorkDir work{"qx-stereomap"};
    std::unique_ptr<qxsim::SimSensor> sim;
    IQxRandomMemBlockPool* pool = nullptr;
    qxtest::CTestBlockFactory blocks;
    CQxXilinxLumoDevice* dev = nullptr;
};

std::string Sanitised(std::string s) {
    for (char& c : s)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
    return s;
}

// Maps by map-data request at a link speed of 1000, from storage otherwise;
// the calibration ROI then converts windows with the map, and switching it
// off gives sensor windows back.
TEST_F(StereoMapSim, MapsArriveAndTheCalibrationROIConverts) {
    qxsim::SimConfig cfg;
    cfg.calibMap = true;
    for (uint32_t speed : {1000u, 0u}) {
        SCOPED_TRACE(speed);
        StartSim(Ip(0, speed ? 1 : 2), cfg);
        OpenDevice(speed);
        EXPECT_TRUE(dev->NeedFormatROI());
        ASSERT_EQ(dev->EnableCalibROI(1), 0);
        EXPECT_EQ(MapRequests(), speed ? 2u : 0u);
        EXPECT_EQ(MapAreaReads() > 0, speed == 0);
        EXPECT_EQ(sim->GetRegister(0x100090)->at(0), 1);
        EXPECT_FALSE(dev->NeedFormatROI());
        SQxVideoResolution res{};
        dev->GetCalibResolution(res);
        EXPECT_EQ(res.nWidth, 2048u);
        IQxMapData* map = nullptr;
        ASSERT_TRUE(dev->QueryMapData(&map));
        map->Release();

        // A calibration window becomes the sensor window of the scene's map:
        // the left image sees it 16 pixels right, both 8 pixels down.
        ASSERT_EQ(dev->SetDetectROI({0, 320, 0, 512}, {0, 320, 0, 512}), 0);
        const Bytes block = *sim->GetRegister(0x40006c);
        SQxLvROIRect r[4];
        std::memcpy(r, block.data(), sizeof r);
        EXPECT_EQ(r[0].nLeft, 0);  // 16 aligned down to 32
        EXPECT_EQ(r[0].nRight - r[0].nLeft, 352);
        EXPECT_EQ(r[0].nBottom - r[0].nTop, 640);
        EXPECT_EQ(r[2].nRight, 320);  // the caller's window, kept as calibration ROI
        SQxLvROIRect l{}, rr{};
        ASSERT_EQ(dev->GetDetectROI(l, rr), 0);
        EXPECT_EQ(l.nRight, 320);

        ASSERT_EQ(dev->EnableCalibROI(0), 0);
        EXPECT_TRUE(dev->NeedFormatROI());
        ASSERT_EQ(dev->GetDetectROI(l, rr), 0);
        EXPECT_EQ(l.nRight - l.nLeft, 352);  // the sensor windows again
        Close();
        sim->Stop();
    }
}

// The cache file appears after the first load and serves the next open
// without any map request; a map write on the sensor removes it; a cache
// that does not hold what it claims falls back to the sensor and is written
// again.
TEST_F(StereoMapSim, LocalCacheServesTheNextOpen) {
    qxsim::SimConfig cfg;
    cfg.calibMap = true;
    StartSim(Ip(1, 1), cfg);
    OpenDevice(1000, true);
    ASSERT_EQ(dev->EnableCalibROI(1), 0);
    EXPECT_EQ(MapRequests(), 2u);
    const std::string file = "./MapData/SIMCAL" + Sanitised(sim->Ip().substr(7)) + "_SMap.dat";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const uint64_t size = std::filesystem::file_size(file);
    EXPECT_EQ(size, 36u + 2u * 128 * 128 * 8);
    Close();

    // The sensor keeps its switch on: the map is loaded again on request.
    sim->ClearLog();
    OpenDevice(1000);
    EXPECT_EQ(dev->IsEnableCalibROI(), 1);
    ASSERT_EQ(dev->ReloadMapData(), 0);
    EXPECT_EQ(MapRequests(), 0u);
    EXPECT_FALSE(dev->NeedFormatROI());
    Close();

    // A damaged cache: the sensor again, and a good file afterwards.
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(16);
        f.put(char(1));
    }
    sim->ClearLog();
    OpenDevice(1000);
    ASSERT_EQ(dev->ReloadMapData(), 0);
    EXPECT_EQ(MapRequests(), 2u);
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_FALSE(dev->NeedFormatROI());

    // Writing a map to the sensor drops the cache.
    IQxDeviceCalibDataOpera* calib = nullptr;
    ASSERT_TRUE(dev->QueryCalibDataOpera(&calib));
    const Bytes map = qxsim::BuildSceneMap(2048, 2048, 16, 16, true);
    ASSERT_EQ(calib->WriteMap(true, map.data(), uint32_t(map.size())), 0);
    calib->Release();
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Map replies of any other length, erased map storage of either value and
// a sensor without maps: no map, the windows stay sensor windows.
TEST_F(StereoMapSim, RefusedMapsLeaveTheSensorWindows) {
    struct SCase {
        const char* name;
        bool calibMap;
        uint8_t erased;
        int32_t lengthDelta;  // of the map reply
        uint32_t speed;
    };
    const SCase cases[] = {
        {"reply one byte short", true, 0xFF, -1, 1000},
        {"reply one byte long", true, 0xFF, 1, 1000},
        {"no maps", false, 0xFF, 0, 1000},
        {"erased 0xFF storage claimed by the index", false, 0xFF, 0, 0},
        {"erased 0x00 storage claimed by the index", false, 0x00, 0, 0},
    };
    int host = 1;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        qxsim::SimConfig cfg;
        cfg.calibMap = c.calibMap;
        cfg.erasedValue = c.erased;
        StartSim(Ip(2, host++), cfg);
        if (c.lengthDelta) {
            qxsim::Fault f;
            f.action = qxsim::Fault::WrongLength;
            f.lengthDelta = c.lengthDelta;
            sim->SetFault(qxsim::cmd::GetMapData, qxsim::kAnyAddress, f);
        }
        if (!c.calibMap && c.speed == 0) {
            // The index says a map was written, but the areas hold erased flash.
            Bytes index(512, 0);
            std::memcpy(&index[0], "QXDB\x08\0\0\0\x01\0\0\0\x01\0\0\0QXDE", 20);
            sim->WriteStorage(0x1FEFFFFF, index);
            sim->SetRegisterU32(0x710030, 16);
            sim->SetRegisterU32(0x710034, 16);
        }
        OpenDevice(c.speed);
        SQxLvROIRect l{}, r{};
        ASSERT_EQ(dev->GetDetectROI(l, r), 0);
        ASSERT_EQ(dev->EnableCalibROI(1), 0);
        EXPECT_TRUE(dev->NeedFormatROI());
        IQxMapData* map = nullptr;
        EXPECT_FALSE(dev->QueryMapData(&map));
        SQxLvROIRect l2{}, r2{};
        ASSERT_EQ(dev->GetDetectROI(l2, r2), 0);
        EXPECT_EQ(0, std::memcmp(&l, &l2, sizeof l));
        EXPECT_EQ(0, std::memcmp(&r, &r2, sizeof r));
        Close();
        sim->Stop();
    }
}

// The calibration registers and their guards.
TEST_F(StereoMapSim, CalibrationRegisters) {
    StartSim(Ip(3, 1), {});
    OpenDevice(0);
    ASSERT_EQ(dev->SetLROffset(12), 0);
    ASSERT_EQ(dev->SetTBOffset(34), 0);
    ASSERT_EQ(dev->EnableLROffset(1), 0);
    uint32_t v = 0;
    ASSERT_EQ(dev->GetLROffset(v), 0);
    EXPECT_EQ(v, 12u);
    ASSERT_EQ(dev->GetTBOffset(v), 0);
    EXPECT_EQ(v, 34u);
    int code = 5;
    EXPECT_EQ(dev->IsEnableLROffset(&code), 1u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dev->IsEnableTBOffset(nullptr), 0u);
    uint8_t b = 9;
    ASSERT_EQ(dev->EnableReverseChannel(1), 0);
    ASSERT_EQ(dev->IsEnableReverseChannel(b), 0);
    EXPECT_EQ(b, 1);
    ASSERT_EQ(dev->SwitchSingleEyeSensor(1), 0);
    ASSERT_EQ(dev->IsSwitchSingleEyeSensor(b), 0);
    EXPECT_EQ(b, 1);
    ASSERT_EQ(dev->IsSingleEyeCamera(b), 0);
    EXPECT_EQ(b, 0);
    ASSERT_EQ(dev->SetStrobeTriggerMode(EQxStrobeTriggerOutMode(2)), 0);
    EQxStrobeTriggerOutMode mode{};
    ASSERT_EQ(dev->GetStrobeTriggerMode(mode), 0);
    EXPECT_EQ(int(mode), 2);
    ASSERT_EQ(dev->EnableStrobeTriggerOn(1), 0);
    ASSERT_EQ(dev->IsEnableStrobeTriggerOn(b), 0);
    EXPECT_EQ(b, 1);
    // Without C-mode calibration nothing is sent.
    sim->ClearLog();
    double q[16] = {};
    EXPECT_FALSE(dev->IsSupportCModeCalib());
    EXPECT_EQ(dev->SetCModeQMatrix(q), keErrorCode_NotSupported);
    EXPECT_EQ(dev->GetCModeQMatrix(q), keErrorCode_NotSupported);
    EXPECT_EQ(dev->SetCModeParallaxOffset(3), keErrorCode_NotSupported);
    EXPECT_EQ(dev->GetCModeParallaxOffset(nullptr), 0);
    EXPECT_EQ(sim->CountCommand(qxsim::cmd::ReadRegister) + sim->CountCommand(qxsim::cmd::WriteRegister), 0u);
    // The old strobe register takes modes 0 and 1 when the new one refuses.
    sim->RemoveRegister(0x1000F0);
    EXPECT_EQ(dev->SetStrobeTriggerMode(EQxStrobeTriggerOutMode(1)), 0);
    EXPECT_EQ(sim->GetRegister(0x100058)->at(0), 1);
    EXPECT_NE(dev->SetStrobeTriggerMode(EQxStrobeTriggerOutMode(2)), 0);
    // Without the calibration ROI capability the switch is refused.
    Close();
    sim->Stop();
    qxsim::SimConfig plain;
    plain.ip = Ip(3, 2);
    sim = std::make_unique<qxsim::SimSensor>(plain);
    ASSERT_TRUE(sim->Start());
    OpenDevice(0);
    EXPECT_EQ(dev->EnableCalibROI(1), keErrorCode_NotSupported);
}

}  // namespace

// An opened sensor device against one simulated sensor on its own loopback
// address (127.21.0.0/16 belongs to these tests), with the real hardware
// objects, and helpers to read what went over the wire.
#pragma once
#include "common/QxTestFiles.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "kernel/QxMemBlock.h"
#include "sim/QxSimSensor.h"

namespace qxsettings {

using Bytes = std::vector<uint8_t>;

inline Bytes LE32(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
    return b;
}
inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return Bytes(b, b + n);
}

// Each fixture takes a fresh address so that no two tests share a sensor;
// parallel test processes start at different places and skip taken ones.
inline std::string AddressFor(uint32_t n, const char* net = "127.21.") {
    n = n % 65024 + 256;  // <net>1.0 .. <net>254.255
    return net + std::to_string((n >> 8) & 0xFF) + "." + std::to_string(n & 0xFF);
}
inline uint32_t NextAddressNumber() {
    static std::atomic<uint32_t> next{uint32_t(getpid()) * 97u};
    return next++;
}

// A data callback that only counts; streams in these tests push no frames.
class CCountingCallback : public IQxEyeDeviceDataCallBack {
public:
    std::atomic<int> blocks{0};
    void OnOutputSurface(IQxSurface*, IQxSurface*, const SQxOutputFrameProps&) override {}
    void OnOutputResultBlock(IQxDataBlock*) override { blocks++; }
};

class SimDevice {
public:
    // net: the /16 of the test's own addresses.
    explicit SimDevice(qxsim::SimConfig cfg = {}, uint32_t width = 1280, uint32_t height = 1024,
                       const char* net = "127.21.") {
        cfg.rate = 0;
        for (int attempt = 0; attempt < 64 && !started; ++attempt) {
            cfg.ip = AddressFor(NextAddressNumber(), net);
            sim = std::make_unique<qxsim::SimSensor>(cfg);
            started = sim->Start();
        }
        if (!started) return;
        QxCreateRandomMemPool(60.0, &pool);
        SQxLvEyeDeviceInfoEx info{};
        info.nSize = sizeof(info);
        info.eDeviceType = keDeviceType_Lumotrix;
        std::snprintf(info.szIP, sizeof(info.szIP), "%s", cfg.ip.c_str());
        std::snprintf(info.szEthIP, sizeof(info.szEthIP), "%s", cfg.ip.c_str());
        info.nWidth = width;
        info.nHeight = height;
        CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev);
    }
    ~SimDevice() {
        if (dev) dev->Release();
        if (pool) pool->Release();
        if (sim) sim->Stop();
    }
    bool Open() {
        if (!started || !dev || dev->Open(nullptr) != 0) return false;
        sim->ClearLog();
        return true;
    }
    // Requests of the host (no pushes), in order.
    std::vector<qxsim::LogEntry> Requests() const {
        std::vector<qxsim::LogEntry> out;
        for (auto& e : sim->Log())
            if (!e.udp && e.command != qxsim::cmd::CheckOnline) out.push_back(e);
        return out;
    }

    std::unique_ptr<qxsim::SimSensor> sim;
    IQxRandomMemBlockPool* pool = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
    bool started = false;
};

// Installs the real hardware factory for the test's lifetime.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory()); }
    void TearDown() override { QxDeviceServices::SetHardwareFactory(nullptr); }
    // Opens a device on a new simulated sensor.
    std::unique_ptr<SimDevice> Make(qxsim::SimConfig cfg = {}) {
        auto d = std::make_unique<SimDevice>(cfg);
        EXPECT_TRUE(d->Open()) << "simulated sensor did not open";
        return d;
    }
};

// A temporary directory for tests that write files.
using TempDir = qxtest::CQxTempDir;

}  // namespace qxsettings

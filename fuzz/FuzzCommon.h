// Pieces the fuzzers share: plain heap blocks, a block holding given bytes,
// and a real device opened over loopback on a simulated sensor of its own.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "../tests/common/QxTestDeviceInfo.h"
#include "blocks/QxLumoLaserBlockFactory.h"
#include "device/QxDeviceServices.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "kernel/QxMemBlock.h"
#include "sim/QxSimSensor.h"

namespace qxfuzz {

// Plain heap blocks, so every frame is its own allocation for ASan.
class CHeapPool : public IQxRandomMemBlockPool {
public:
    bool QueryBlock(uint32_t size, IQxMemBlock** out) override { return QxCreateCustomMemBlock(size, out); }
    bool RecoveryResource(IQxMemBlock*) override { return true; }
    void FreeUnuseMemory() override {}
    uint64_t GetMemorySize() override { return 0; }
};

// A block of its own holding the n bytes (one byte when n is 0); null when
// none can be made.
inline IQxMemBlock* Block(const uint8_t* data, size_t n) {
    IQxMemBlock* b = nullptr;
    if (!QxCreateCustomMemBlock(uint32_t(n ? n : 1), &b) || !b) return nullptr;
    SQxLockMemory mem;
    if (!b->LockMemory(mem)) {
        b->Release();
        return nullptr;
    }
    if (n) std::memcpy(mem.data, data, n);
    b->UnLockMemory();
    return b;
}

// Calls fn(tag, body, n) for each record of the input: a tag byte, a 16-bit
// little-endian length and that many bytes (cut at the end of the input),
// at most `most` records.
template <class Fn>
void ForEachRecord(const uint8_t* data, size_t size, int most, Fn&& fn) {
    size_t pos = 0;
    for (int k = 0; pos + 3 <= size && k < most; ++k) {
        const uint8_t tag = data[pos];
        size_t n = size_t(data[pos + 1] | (data[pos + 2] << 8));
        pos += 3;
        if (n > size - pos) n = size - pos;
        fn(tag, data + pos, n);
        pos += n;
    }
}

// Reads every byte, so a view past its data shows.
inline void Touch(const uint8_t* data, size_t n) {
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = sum + data[i];
}

struct SSimDevice {
    qxsim::SimSensor* sim = nullptr;
    IQxRandomMemBlockPool* pool = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
};

// Starts a simulated sensor on an address of this process's own (fuzzers
// running side by side do not share one; `which` tells the fuzzers apart)
// and opens a real device on it through the given hardware factory (the
// product's when null). Lives as long as the program; traps when it cannot.
// prepare, when given, runs on the started simulator before the device opens
// (e.g. to switch on the swing motor's registers).
inline SSimDevice OpenSimDevice(unsigned which, qxsim::SimConfig cfg, IQxDeviceHardwareFactory* hardware,
                                const std::function<void(qxsim::SimSensor&)>& prepare = {}) {
    SSimDevice s;
    const unsigned pid = unsigned(::getpid());
    char ip[32];
    std::snprintf(ip, sizeof ip, "127.93.%u.%u", which * 16 + ((pid >> 8) & 15), 1 + pid % 254);
    cfg.ip = ip;
    s.sim = new qxsim::SimSensor(cfg);
    if (!s.sim->Start()) __builtin_trap();
    if (prepare) prepare(*s.sim);
    QxCreateRandomMemPool(60.0, &s.pool);
    QxInstallHardwareFactory();
    QxInstallBlockFactory();
    if (hardware) QxDeviceServices::SetHardwareFactory(hardware);
    SQxLvEyeDeviceInfoEx info = qxtest::LumotrixInfo(ip);
    if (!CQxXilinxLumoDevice::CreateInstance(nullptr, s.pool, &info, &s.dev) || s.dev->Open(nullptr) != 0)
        __builtin_trap();
    return s;
}

}  // namespace qxfuzz

// Application-parameter records on the sensor: one 64-byte slot per key in a
// primary and a backup area, each record {uint16 length, data, CRC-16},
// buffered through a 4096-byte write-back cache aligned to 512-byte sectors.
#pragma once
#include <cstdint>
#include <mutex>

#include "device/QxDeviceInterfaces.h"

class CQxXilinxDeviceDataStore : public IQxDeviceAppDataStore {
public:
    static constexpr uint32_t kiAppRuntimeData = 0x1000200;
    static constexpr uint32_t kiAppRuntimeData_BackUp = 0x2000200;
    static constexpr uint32_t kiSlotSize = 64;
    static constexpr uint32_t kiMaxRecord = 60;
    static constexpr uint32_t kiSectorSize = 512;
    static constexpr uint32_t kiCacheSize = 4096;

    // The device outlives its store; no reference is taken.
    static bool CreateInstance(IQxLumotrixDevice* device, IQxDeviceAppDataStore** out);

    int WriteAppParam(EQxDeviceAppDataParam key, const void* data, uint32_t length) override;
    int ReadAppParam(EQxDeviceAppDataParam key, void* data, uint32_t length) override;

private:
    CQxXilinxDeviceDataStore() = default;
    ~CQxXilinxDeviceDataStore() override;
    bool _Init(IQxLumotrixDevice* device);
    static uint32_t _SlotAddress(uint32_t base, uint32_t key) { return base + kiSlotSize * key; }
    int _ReadChecked(uint32_t address, uint32_t length);
    bool _Holds(uint32_t address) const;
    int _Load(uint32_t address);
    int _CachedRead(uint32_t address, uint8_t* data, uint32_t length);
    int _CachedWrite(uint32_t address, const uint8_t* data, uint32_t length);
    int _Flush();

    uint8_t* m_pCache = nullptr;
    uint32_t m_nCacheSize = kiCacheSize;
    uint32_t m_nCacheBase = 0xFFFFFFFF;
    bool m_bDirty = false;
    int32_t m_nFirstDirty = 99999;
    int32_t m_nLastDirty = -99999;
    uint8_t m_Record[kiSlotSize] = {};
    IQxLumotrixDevice* m_pDevice = nullptr;
    // One cache and record buffer serve every caller of this sensor.
    std::mutex m_Lock;
};

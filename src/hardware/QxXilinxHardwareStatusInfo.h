// Logic (PL) version text and chip information of one sensor. The version
// text is read once and kept for the object's lifetime; the sensor may fill
// all 32 bytes, so the text keeps one extra terminating byte.
#pragma once
#include "device/QxDeviceCmdChannel.h"
#include "device/QxDeviceInterfaces.h"

class CQxXilinxHardwareStatusInfo : public IQxHardwareStatusInfo {
public:
    static constexpr uint32_t kiPLVersionSize = 32;

    // Fails (and hands out null) without a channel or device; neither is
    // referenced (the device outlives the object).
    static bool CreateInstance(IQxDeviceCmdChannel* executer, IQxLumoDevice* device, IQxHardwareStatusInfo** out);

    const char* QueryPLVersion() override;
    int QueryChipInfo(EQxDevChipInfo kind, float& a, float& b, float& c) override;
    int EnableChipInfo(uint8_t on) override;

private:
    CQxXilinxHardwareStatusInfo() = default;
    bool _Init(IQxDeviceCmdChannel* executer, IQxLumoDevice* device);

    [[maybe_unused]] IQxLumoDevice* m_pDevice = nullptr;  // kept for the object's lifetime, not used yet
    IQxDeviceCmdChannel* m_pCmdExecuter = nullptr;
    char m_szPLVersion[kiPLVersionSize + 1] = {};
};

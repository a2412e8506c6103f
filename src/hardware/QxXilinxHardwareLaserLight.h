// The sensor's own laser line: brightness level, level range and on/off
// switch. The lower bound of the range, read at creation and by every
// successful range query, steers the level conversion.
#pragma once
#include <atomic>

#include "device/QxDeviceCmdChannel.h"
#include "device/QxDeviceInterfaces.h"

class CQxXilinxHardwareLaserLight : public IQxHardwareLaserLight {
public:
    // Reads the level range once (a failed read leaves the minimum 0). The
    // channel outlives the object; no reference is taken.
    static bool CreateInstance(IQxDeviceCmdChannel* executer, IQxHardwareLaserLight** out);

    // Caller's level to register value and back (convert flag set).
    static int32_t LevelToRegister(int32_t level, int32_t rangeMin);
    static int32_t RegisterToLevel(int32_t value, int32_t rangeMin);

    int GetExtLaserLightRange(int32_t& min, int32_t& max) override;
    int SetLaserLightLevel(uint8_t convert, int32_t level) override;
    int GetLaserLightLevel(uint8_t convert, int32_t& level) override;
    int SetIsSupportTurnOffLaserLight(uint8_t on) override;
    int IsSupportTurnOffLaserLight(uint8_t& on) override;
    int SetIsSupportChangeLaserLightLevel(uint8_t on) override;
    int IsSupportChangeLaserLightLevel(uint8_t& on) override;
    int EnableLaserLight(uint8_t on) override;
    uint8_t IsEnableLaserLight(int* err) override;

private:
    CQxXilinxHardwareLaserLight() = default;
    bool _Init(IQxDeviceCmdChannel* executer);

    IQxDeviceCmdChannel* m_pCmdExecuter = nullptr;
    std::atomic<int32_t> m_nRangeMin{0};
};

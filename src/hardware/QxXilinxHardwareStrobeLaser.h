// Strobe laser, PWM output, external light and channel 3 of one sensor, and
// the automatic switch-off of the strobe laser: a successful switch-on (or a
// strobe found on at creation) starts the timing on the replaceable steady
// clock; every check pass after the delay sends the switch-off again, once
// per delay, until the strobe is switched on anew. The delay (key 51) and
// the strobe time ratio (key 39) live in the application parameters.
//
// No lock: the timing state is atomic, so the check task on the system
// thread and callers on their own threads may meet.
#pragma once
#include <atomic>

#include "device/QxDeviceCmdChannel.h"
#include "device/QxDeviceInterfaces.h"

class CQxXilinxHardwareStrobeLaser : public IQxHardwareStrobeLaser {
public:
    static constexpr uint32_t kiMinCh3Freq = 10;
    static constexpr uint32_t kiMaxCh3Freq = 50000;
    static constexpr uint32_t kiDefaultTurnOffMinutes = 1;

    // Neither pointer is referenced (the device outlives the object); the
    // store may be null. Fails only without a channel.
    static bool CreateInstance(IQxDeviceCmdChannel* executer, IQxDeviceAppDataStore* store,
                               IQxHardwareStrobeLaser** out);

    int IsSupportStrobeByPl(uint8_t& on) override;
    int SetInstallStrobeDevice(uint8_t on) override;
    int IsInstallStrobeDevice(uint8_t& on) override;
    int IsSupportStrobe(uint8_t& on) override;
    int EnableStrobe(uint8_t on) override;
    int IsEnableStrobe(uint8_t& on) override;
    int TurnOnStrobeLaser(uint8_t on) override;
    int IsTurnOnStrobeLaser(uint8_t& on) override;
    int SetStrobeTime(uint32_t time) override;
    int GetStrobeTime(uint32_t& time) override;
    int SetStrobeTimeOffset(int32_t offset) override;
    int GetStrobeTimeOffset(int32_t& offset) override;
    int SetStrobeTimeRatio(float ratio) override;
    int GetStrobeTimeRatio(float& ratio) override;
    int IsSupportPwmByPl(uint8_t& on) override;
    int SetInstallPwmDevice(uint8_t on) override;
    int IsInstallPwmDevice(uint8_t& on) override;
    int IsSupportPwmControl(uint8_t& on) override;
    int SetPwmFreq(uint32_t freq) override;
    int GetPwmFreq(uint32_t& freq) override;
    int SetPwmRatio(uint32_t ratio) override;
    int GetPwmRatio(uint32_t& ratio) override;
    int IsSupportExtLightByPl(uint8_t& on) override;
    int SetInstallExtLightDevice(uint8_t on) override;
    int IsInstallExtLightDevice(uint8_t& on) override;
    int IsSupportExtLight(uint8_t& on) override;
    int EnableExtLight(uint8_t on) override;
    int IsEnableExtLight(uint8_t& on) override;
    int EnableAutoControlExtLight(uint8_t on) override;
    int IsEnableAutoControlExtLight(uint8_t& on) override;
    int SetAutoControlWaitTime(uint32_t time) override;
    int GetAutoControlWaitTime(uint32_t& time) override;
    int IsSupportCh3ByPl(uint8_t& on) override;
    int SetInstallCh3Device(uint8_t on) override;
    int IsInstallCh3Device(uint8_t& on) override;
    int IsSupportCh3(uint8_t& on) override;
    int EnableCh3(uint8_t on) override;
    int IsEnableCh3(uint8_t& on) override;
    int SetCh3Freq(uint32_t freq) override;
    int GetCh3Freq(uint32_t& freq) override;
    int SetCh3Ratio(uint32_t ratio) override;
    int GetCh3Ratio(uint32_t& ratio) override;
    int SetAutoTurnOffStrobeLaserTime(uint32_t minutes) override;
    int GetAutoTurnOffStrobeLaserTime(uint32_t& minutes) override;
    void CheckTask() override;

    // The ratio in percent of exposure (µs) x frame rate, limited to 0..100.
    static float StrobeTimeRatio(uint32_t exposure, uint32_t frameRate);

private:
    static constexpr int64_t kiNotTimed = -1;

    CQxXilinxHardwareStrobeLaser() = default;
    bool _Init(IQxDeviceCmdChannel* executer, IQxDeviceAppDataStore* store);

    IQxDeviceCmdChannel* m_pCmdExecuter = nullptr;
    IQxDeviceAppDataStore* m_pAppDataStore = nullptr;
    std::atomic<uint32_t> m_nTurnOffMinutes{kiDefaultTurnOffMinutes};
    // Steady-clock time of the switch-on in µs, or kiNotTimed.
    std::atomic<int64_t> m_nTurnOnUs{kiNotTimed};
};

// The image sensors of a stereo head as the FPGA reads them out: the phase
// values found for each sensor, the error status, a fixed phase overriding the
// automatic search, the out-of-phase area, the automatic phase reset with its
// threshold, the lens type, the raw data of the automatic phase detection and
// a re-open of the image sensors.
//
// Every operation is one transfer over the command channel; its code is
// passed through unchanged. Getters that return a value give 0 after a failed
// read; getters with a reference argument leave it unchanged then.
#pragma once
#include "device/QxDeviceCmdChannel.h"
#include "device/QxHardwareInterfaces.h"

class CQxXilinxDeviceSensorInterface : public IQxDeviceSensorInterface {
public:
    // Debug sub-commands (command 200) of the image sensors.
    static constexpr uint32_t kiReopenSensorSub = 19;
    static constexpr uint32_t kiAutoDetectPhaseSub = 35;
    // The most values a phase-value list may carry (the callers' arrays hold
    // this many); a longer reply is refused with
    // keErrorCode_ResponseLengthMismatch and nothing is copied.
    static constexpr uint32_t kiMaxPhaseValues = IQxDeviceSensorInterface::kiMaxPhaseValues;

    // The channel is not referenced (the device outlives the object). Fails
    // only without a channel.
    static bool CreateInstance(IQxDeviceCmdChannel* executer, IQxDeviceSensorInterface** out);

    int ReopenSensor() override;
    int GetSensorPhaseValue(bool left, uint32_t* phases) override;
    uint8_t GetSensorErrorStatus(int* err) override;
    int SetOutOfPhaseArea(const SQxLvRangeU& area) override;
    int GetOutOfPhaseArea(SQxLvRangeU& area) override;
    int EnableFixedPhase(uint8_t on) override;
    int IsEnableFixedPhase(uint8_t& on) override;
    int SetSensorLenType(EQxSensorLenType type) override;
    int GetSensorLenType(EQxSensorLenType& type) override;
    int SetFixedPhase(const uint32_t* phases) override;
    int GetFixedPhase(uint32_t* phases) override;
    int GetAutoDetectPhaseData(unsigned char* data, uint32_t& length) override;
    int EnableAutoResetPhase(uint8_t on) override;
    int32_t IsEnableAutoResetPhase(int* err) override;
    int ResetPhase() override;
    int SetAutoResetPhaseThreshold(int32_t threshold) override;
    uint8_t GetAutoResetPhaseThreshold(int* err) override;
    int32_t GetAutoPhaseDeltaVal(int32_t* values, int* err) override;
    int32_t GetErrorPhaseValue(int32_t* values, int* err) override;

private:
    CQxXilinxDeviceSensorInterface() = default;
    bool _Init(IQxDeviceCmdChannel* executer);
    // A register read whose reply length decides the number of values.
    int32_t _ReadValueList(uint32_t address, int32_t* values, int* err);

    IQxDeviceCmdChannel* m_pCmdExecuter = nullptr;
};

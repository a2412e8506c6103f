/*
 * Maps the operations on a sensor head's image sensors to command-channel transfers. Most name a
 * register descriptor from QxDevReg and leave the conversion to a QxReg helper, while ReopenSensor
 * and GetAutoDetectPhaseData send a sub-command word under the debug command. The two phase lists
 * share _ReadValueList, since their number of values is known only from the reply. Apart from the
 * channel pointer the object keeps no state, so each getter asks the sensor anew.
 */
#include "hardware/QxXilinxDeviceSensorInterface.h"

#include <cstring>

#include "device/QxRegisterFamily.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxUnknown.h"

namespace {
using namespace QxDevReg;
}  // namespace

// Plain new throws when memory runs out, so QxHandOut is not given a null object here.
bool CQxXilinxDeviceSensorInterface::CreateInstance(IQxDeviceCmdChannel* executer, IQxDeviceSensorInterface** out) {
    return QxHandOut(new CQxXilinxDeviceSensorInterface(), out, [&](auto* obj) { return obj->_Init(executer); });
}

// The one place where a null channel is turned down; the other methods dereference the pointer
// unchecked.
bool CQxXilinxDeviceSensorInterface::_Init(IQxDeviceCmdChannel* executer) {
    m_pCmdExecuter = executer;
    return executer != nullptr;
}

int CQxXilinxDeviceSensorInterface::ReopenSensor() {
    const uint32_t sub = kiReopenSensorSub;
    return m_pCmdExecuter->SetCustomMsg(keXilinxCommand_Debug, &sub, sizeof(sub));
}

// The flag picks the register of the left or the right sensor. No length is passed, so phases must
// be as large as those descriptors demand.
int CQxXilinxDeviceSensorInterface::GetSensorPhaseValue(bool left, uint32_t* phases) {
    if (!phases) return keErrorCode_NullParam;
    return QxReg::GetBytes(*m_pCmdExecuter, left ? kPhaseLeft : kPhaseRight, phases);
}

uint8_t CQxXilinxDeviceSensorInterface::GetSensorErrorStatus(int* err) {
    return QxReg::GetLowByte(*m_pCmdExecuter, kSensorErrorStatus, err);
}

int CQxXilinxDeviceSensorInterface::SetOutOfPhaseArea(const SQxLvRangeU& area) {
    return QxReg::SetValue(*m_pCmdExecuter, kOutOfPhaseArea, area);
}
int CQxXilinxDeviceSensorInterface::GetOutOfPhaseArea(SQxLvRangeU& area) {
    return QxReg::GetInto(*m_pCmdExecuter, kOutOfPhaseArea, area);
}

int CQxXilinxDeviceSensorInterface::EnableFixedPhase(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kFixedPhaseEnable, on);
}
int CQxXilinxDeviceSensorInterface::IsEnableFixedPhase(uint8_t& on) {
    return QxReg::GetLowByteInto(*m_pCmdExecuter, kFixedPhaseEnable, on);
}

// The enum is widened to uint32_t so that the register gets a full word whatever the enum's own
// size is.
int CQxXilinxDeviceSensorInterface::SetSensorLenType(EQxSensorLenType type) {
    return QxReg::SetValue(*m_pCmdExecuter, kSensorLenType, uint32_t(type));
}
int CQxXilinxDeviceSensorInterface::GetSensorLenType(EQxSensorLenType& type) {
    return QxReg::GetInto(*m_pCmdExecuter, kSensorLenType, type);
}

int CQxXilinxDeviceSensorInterface::SetFixedPhase(const uint32_t* phases) {
    if (!phases) return keErrorCode_NullParam;
    return QxReg::SetBytes(*m_pCmdExecuter, kFixedPhase, phases);
}
int CQxXilinxDeviceSensorInterface::GetFixedPhase(uint32_t* phases) {
    if (!phases) return keErrorCode_NullParam;
    return QxReg::GetBytes(*m_pCmdExecuter, kFixedPhase, phases);
}

// On entry length is the capacity of data, on return the number of bytes copied. A longer reply is
// cut without an error: 5000 bytes into a capacity of 4096 give 4096. Null data is allowed with a
// length of 0.
int CQxXilinxDeviceSensorInterface::GetAutoDetectPhaseData(unsigned char* data, uint32_t& length) {
    if (!data && length > 0) return keErrorCode_NullParam;
    const uint32_t sub = kiAutoDetectPhaseSub;
    return QxReg::WithReply(*m_pCmdExecuter, keXilinxCommand_Debug, &sub, sizeof(sub),
                            [&](const uint8_t* reply, uint32_t size) {
                                const uint32_t n = size < length ? size : length;
                                // The test keeps memcpy away from null pointers, which it must not
                                // get even for zero bytes.
                                if (n > 0) std::memcpy(data, reply, n);
                                length = n;
                                return 0;
                            });
}

int CQxXilinxDeviceSensorInterface::EnableAutoResetPhase(uint8_t on) {
    return QxReg::SetFlag(*m_pCmdExecuter, kAutoResetPhase, on);
}
int32_t CQxXilinxDeviceSensorInterface::IsEnableAutoResetPhase(int* err) {
    return QxReg::GetValue<int32_t>(*m_pCmdExecuter, kAutoResetPhase, err);
}

// The reset is issued as a register read without a buffer, not as a write.
int CQxXilinxDeviceSensorInterface::ResetPhase() {
    return m_pCmdExecuter->GetRegister(kResetPhase.nAddress, nullptr, 0);
}

int CQxXilinxDeviceSensorInterface::SetAutoResetPhaseThreshold(int32_t threshold) {
    return QxReg::SetValue(*m_pCmdExecuter, kAutoResetPhaseThreshold, threshold);
}
// The setter sends 32 bits but this returns 8, so only thresholds from 0 to 255 can be read back
// unchanged.
uint8_t CQxXilinxDeviceSensorInterface::GetAutoResetPhaseThreshold(int* err) {
    return QxReg::GetLowByte(*m_pCmdExecuter, kAutoResetPhaseThreshold, err);
}

// Returns the number of values in the reply. A null values pointer gives just the count; otherwise
// the array must hold kiMaxPhaseValues entries, because no capacity is passed.
int32_t CQxXilinxDeviceSensorInterface::_ReadValueList(uint32_t address, int32_t* values, int* err) {
    int32_t count = 0;
    const int rc =
        QxReg::WithReply(*m_pCmdExecuter, keXilinxCommand_ReadRegister, &address, sizeof(address),
                         [&](const uint8_t* reply, uint32_t size) {
                             // Only whole values count: a reply of 10 bytes gives 2, and the last
                             // 2 bytes are dropped.
                             const uint64_t n = uint64_t(size) / 4;
                             // Must come before the copy, as it is the only bound on what is
                             // written to the caller's array.
                             if (n > kiMaxPhaseValues) {
                                 QxLogUtils::PrintLog(1,
                                                      "Phase values of register 0x%06X: %u bytes, more than %u "
                                                      "values, refused",
                                                      address, size, kiMaxPhaseValues);
                                 return int(keErrorCode_ResponseLengthMismatch);
                             }
                             if (values && n > 0) std::memcpy(values, reply, size_t(n) * 4);
                             count = int32_t(n);
                             return 0;
                         });
    // A count of 0 can mean an empty list or a failed read, so callers that care need err.
    if (err) *err = rc;
    return rc == 0 ? count : 0;
}

int32_t CQxXilinxDeviceSensorInterface::GetAutoPhaseDeltaVal(int32_t* values, int* err) {
    return _ReadValueList(kAutoPhaseDelta.nAddress, values, err);
}
int32_t CQxXilinxDeviceSensorInterface::GetErrorPhaseValue(int32_t* values, int* err) {
    return _ReadValueList(kErrorPhaseValue.nAddress, values, err);
}

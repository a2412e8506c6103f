// Special commands of the sensor's logistics program: sensor command 100
// whose payload begins with a u32 sub-command id.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/QxDeviceInterfaces.h"

// The values travel as the first four payload bytes, so they have to stay equal to what the
// sensor's program expects; renumbering one changes the command that is sent. The numbers 31, 32
// and 37 are not defined here.
enum EQxLogisticsSpecialCommand : uint32_t {
    keLogisticsCmd_Calibrate = 1,
    keLogisticsCmd_IsCalibrated = 2,
    keLogisticsCmd_ClearCalibration = 3,
    keLogisticsCmd_SetFilterHeight = 4,
    keLogisticsCmd_GetFilterHeight = 5,
    keLogisticsCmd_ResetXOffset = 6,
    keLogisticsCmd_SetSpeed = 7,
    keLogisticsCmd_GetSpeed = 8,
    keLogisticsCmd_SetRunMode = 9,
    keLogisticsCmd_GetRunMode = 10,
    keLogisticsCmd_RunSignal = 11,
    keLogisticsCmd_SetAutoStopLength = 12,
    keLogisticsCmd_GetAutoStopLength = 13,
    keLogisticsCmd_SetAutoResetLength = 14,
    keLogisticsCmd_GetAutoResetLength = 15,
    keLogisticsCmd_SetAutoResetDiff = 16,
    keLogisticsCmd_GetAutoResetDiff = 17,
    keLogisticsCmd_SetAutoResetTimeOut = 18,
    keLogisticsCmd_GetAutoResetTimeOut = 19,
    keLogisticsCmd_SetYOffset = 20,
    keLogisticsCmd_GetYOffset = 21,
    keLogisticsCmd_GetCalibResult = 22,
    keLogisticsCmd_SetObjMinPoints = 23,
    keLogisticsCmd_GetObjMinPoints = 24,
    keLogisticsCmd_SetSplitDeltaHeight = 25,
    keLogisticsCmd_GetSplitDeltaHeight = 26,
    keLogisticsCmd_SetScanDelay = 27,
    keLogisticsCmd_GetScanDelay = 28,
    keLogisticsCmd_SetScanMaxLines = 29,
    keLogisticsCmd_GetScanMaxLines = 30,
    keLogisticsCmd_SetCalibMatrix = 33,
    keLogisticsCmd_SetShowGround = 34,
    keLogisticsCmd_GetShowGround = 35,
    keLogisticsCmd_QueryOnStart = 36,
    keLogisticsCmd_SetDistancePerPulse = 38,
    keLogisticsCmd_GetDistancePerPulse = 39,
    keLogisticsCmd_SetTurnedCalibration = 40,
    keLogisticsCmd_EnableFloatResult = 41,
    keLogisticsCmd_SetPackageSyncType = 42,
    keLogisticsCmd_GetPackageSyncType = 43,
};
namespace QxLogisticsInnerUtils {
// Sends id and argument as one message and returns the device's status unchanged; no reply is
// asked for. With length 0 the message is the bare four-byte id, as for keLogisticsCmd_Calibrate.
inline int SendLogisticsSpecialCommand(IQxLumoDevice* device, uint32_t id, const uint8_t* data, uint32_t length) {
    if (!device) return keErrorCode_NullParam;
    // The sum is made in 64 bits, so it does not wrap for a large length. A double argument gives
    // 4 + 8 = 12 bytes.
    std::vector<unsigned char> msg(4 + uint64_t(length));
    std::memcpy(msg.data(), &id, 4);
    if (length && data) std::memcpy(msg.data() + 4, data, length);
    return device->SendEyeCmd(100, msg.data(), int(msg.size()), nullptr, 0);
}
inline int GetLogisticsSpecialCommand(IQxLumoDevice* device, uint32_t id, uint8_t* reply, uint32_t length) {
    if (!device) return keErrorCode_NullParam;
    // The parameter itself is the payload, so its bytes go out in the host's order; this matches
    // the sensor's little-endian ids on a little-endian host.
    return device->SendEyeCmd(100, reinterpret_cast<const unsigned char*>(&id), 4, reply, int(length));
}
}  // namespace QxLogisticsInnerUtils

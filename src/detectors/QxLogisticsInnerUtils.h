// Special commands: the sensor's own programs (parcels, divided rebar) take
// their parameters through sensor command 100, whose payload is a u32
// sub-command id followed by the id's argument (little-endian). A set sends
// the argument; a query sends the bare id and reads the reply into the
// caller's buffer, which is written only when the status is 0 and the reply
// fits (a failed query leaves it as it was). The result is the command's
// status: 0, the sensor's code or a channel code; nothing is tested before
// sending. Register reads of these programs' tools go through sensor
// command 1 (the payload is the u32 address, the reply the u32 value).
#pragma once
#include <cstdint>

class IQxLumoDevice;

// Logistics ids (argument / reply types, little-endian).
enum EQxLogisticsSpecialCommand : uint32_t {
    keLogisticsCmd_Calibrate = 1,         // none
    keLogisticsCmd_IsCalibrated = 2,      // u32 reply, low byte the flag
    keLogisticsCmd_ClearCalibration = 3,  // none
    keLogisticsCmd_SetFilterHeight = 4,   // double
    keLogisticsCmd_GetFilterHeight = 5,
    keLogisticsCmd_ResetXOffset = 6,  // double: the begin offset
    keLogisticsCmd_SetSpeed = 7,      // double
    keLogisticsCmd_GetSpeed = 8,
    keLogisticsCmd_SetRunMode = 9,  // u32
    keLogisticsCmd_GetRunMode = 10,
    keLogisticsCmd_RunSignal = 11,          // u32 holding a byte
    keLogisticsCmd_SetAutoStopLength = 12,  // double
    keLogisticsCmd_GetAutoStopLength = 13,
    keLogisticsCmd_SetAutoResetLength = 14,  // double
    keLogisticsCmd_GetAutoResetLength = 15,
    keLogisticsCmd_SetAutoResetDiff = 16,  // double
    keLogisticsCmd_GetAutoResetDiff = 17,
    keLogisticsCmd_SetAutoResetTimeOut = 18,  // double, ms
    keLogisticsCmd_GetAutoResetTimeOut = 19,
    keLogisticsCmd_SetYOffset = 20,  // double
    keLogisticsCmd_GetYOffset = 21,
    keLogisticsCmd_GetCalibResult = 22,   // 152-byte calibration result
    keLogisticsCmd_SetObjMinPoints = 23,  // u32
    keLogisticsCmd_GetObjMinPoints = 24,
    keLogisticsCmd_SetSplitDeltaHeight = 25,  // u32
    keLogisticsCmd_GetSplitDeltaHeight = 26,
    keLogisticsCmd_SetScanDelay = 27,  // u32
    keLogisticsCmd_GetScanDelay = 28,
    keLogisticsCmd_SetScanMaxLines = 29,  // u32
    keLogisticsCmd_GetScanMaxLines = 30,
    keLogisticsCmd_SetCalibMatrix = 33,       // 16 doubles, row-major
    keLogisticsCmd_SetShowGround = 34,        // u32 holding a byte
    keLogisticsCmd_GetShowGround = 35,        // u32, low byte
    keLogisticsCmd_QueryOnStart = 36,         // u32, not used
    keLogisticsCmd_SetDistancePerPulse = 38,  // float
    keLogisticsCmd_GetDistancePerPulse = 39,
    keLogisticsCmd_SetTurnedCalibration = 40,  // 16 doubles, then two doubles
    keLogisticsCmd_EnableFloatResult = 41,     // u32 1
    keLogisticsCmd_SetPackageSyncType = 42,    // u32
    keLogisticsCmd_GetPackageSyncType = 43,
};

// Divided-rebar ids.
enum EQxDivRebarSpecialCommand : uint32_t {
    keDivRebarCmd_SetScanDelay = 1,  // u32
    keDivRebarCmd_GetScanDelay = 2,
    keDivRebarCmd_SetScanMaxLine = 3,  // u32
    keDivRebarCmd_GetScanMaxLine = 4,
    keDivRebarCmd_SetFilterZMin = 5,  // float
    keDivRebarCmd_GetFilterZMin = 6,
    keDivRebarCmd_SetFilterZMax = 7,  // float
    keDivRebarCmd_GetFilterZMax = 8,
    keDivRebarCmd_SetFilterYMin = 9,  // float
    keDivRebarCmd_GetFilterYMin = 10,
    keDivRebarCmd_SetFilterYMax = 11,  // float
    keDivRebarCmd_GetFilterYMax = 12,
    keDivRebarCmd_SetValidLines = 13,  // u32
    keDivRebarCmd_GetValidLines = 14,
    keDivRebarCmd_SetBlockMinLines = 15,  // u32
    keDivRebarCmd_GetBlockMinLines = 16,
    keDivRebarCmd_SetSpeed = 17,  // double
    keDivRebarCmd_GetSpeed = 18,
    keDivRebarCmd_SetDistancePerEncode = 19,  // float
    keDivRebarCmd_GetDistancePerEncode = 20,
    keDivRebarCmd_SetProcMode = 21,  // u32
    keDivRebarCmd_GetProcMode = 22,
};

namespace QxLogisticsInnerUtils {
// Sends {id, length bytes of data} (length + 4 bytes); keErrorCode_NullParam
// for a null device, or for null data with a length.
int SendLogisticsSpecialCommand(IQxLumoDevice* device, uint32_t id, const uint8_t* data, uint32_t length);
// Sends the bare id and reads at most length reply bytes into reply.
int GetLogisticsSpecialCommand(IQxLumoDevice* device, uint32_t id, uint8_t* reply, uint32_t length);
}  // namespace QxLogisticsInnerUtils

namespace QxSensorRegisterUtils {
constexpr uint32_t kCapabilityRegister = 0x100034;
// Reads the 32-bit register at address through sensor command 1 into value
// (the reply buffer of the command). The command's status;
// keErrorCode_NullParam for a null device.
int ReadRegister(IQxLumoDevice* device, uint32_t address, uint32_t& value);
// True when the sensor's capability word answers and has every bit of mask.
bool HasCapability(IQxLumoDevice* device, uint32_t mask);
}  // namespace QxSensorRegisterUtils

namespace QxDivRebarInnerUtils {
// The same two operations for the divided-rebar program's ids.
int SendDivRebarSpecialCommand(IQxLumoDevice* device, uint32_t id, const uint8_t* data, uint32_t length);
int GetDivRebarSpecialCommand(IQxLumoDevice* device, uint32_t id, uint8_t* reply, uint32_t length);
}  // namespace QxDivRebarInnerUtils

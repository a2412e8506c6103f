/* Trace marks of the infrared-mark tool, how the sensor hands out laser lines
 * (torn line data, the output interval) and the sensor's laser light (level
 * and on/off switch).
 *
 * Before QxLv_Init every function gives keErrorCode_NotInitialized, a null
 * or closed handle keErrorCode_NullHandle. The trace-mark functions work on
 * the infrared-mark tool bound to the handle (detection type 18) and answer
 * -1 when none is bound. The laser-light functions need a built-in sensor
 * (other handles keErrorCode_NullHandle) with a laser light
 * (keErrorCode_NotSupported without). Flags are passed as their low byte.
 * No function calls back; caller memory is only used during the call. */
#ifndef QXLVLASERLIGHT_H
#define QXLVLASERLIGHT_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDeviceConfig.h"

/* Switches the tracing of infrared marks from line to line on (1) or off (0). */
QXLV_API int QxLv_EnableTraceMark(QxLvDeviceHandle handle, int flag);
/* Writes 1 to *on when marks are traced, else 0. Codes: keErrorCode_NullHandle also for a null on. */
QXLV_API int QxLv_IsEnableTraceMark(QxLvDeviceHandle handle, uint8_t* on);
/* Sets the distance within which a mark counts as the same mark in the next line (millimetres). */
QXLV_API int QxLv_SetMarkTraceDistance(QxLvDeviceHandle handle, float distance);
/* Writes the trace distance (millimetres) to *distance. Codes: keErrorCode_NullHandle also for a null distance. */
QXLV_API int QxLv_GetMarkTraceDistance(QxLvDeviceHandle handle, float* distance);
/* Gives the traced marks new sequence numbers: ids holds count numbers (caller memory, read during the call).
 * Codes: keErrorCode_NullParam for a null ids or a count of 0 or less, before the tool is looked up. */
QXLV_API int QxLv_ResetMarkSequenceID(QxLvDeviceHandle handle, uint32_t* ids, int count);
/* Copies the sequence numbers of the traced marks into ids: *count holds the capacity of ids on entry and the
 * number of marks on return; a null ids asks only the number. Codes: keErrorCode_NullParam for a null count. */
QXLV_API int QxLv_GetMarkSequenceID(QxLvDeviceHandle handle, uint32_t* ids, uint32_t* count);
/* Switches the torn (broken) line data of the bound laser tool on or off; returns 0. Codes:
 * keErrorCode_ToolNotBound when no laser tool is bound. */
QXLV_API int QxLv_EnableOutputTearData(QxLvDeviceHandle handle, int flag);
/* Sets the interval at which the sensor hands out laser lines (every n-th line, 32 bits): built-in sensors;
 * other device types keErrorCode_NotSupported. */
QXLV_API int QxLv_SetOutputLaserInterval(QxLvDeviceHandle handle, int interval);
/* Writes the laser-line output interval to *interval: built-in sensors. Codes: keErrorCode_InvalidParam for a
 * null interval. */
QXLV_API int QxLv_GetOutputLaserInterval(QxLvDeviceHandle handle, uint32_t* interval);
/* Makes the sensor hand out only torn line results (1) or every result (0): built-in sensors. */
QXLV_API int QxLv_EnableOnlyOutputTearResult(QxLvDeviceHandle handle, int flag);
/* Returns 1 when only torn line results are handed out, else 0. The sensor writes its code to the optional
 * code; when the call does not reach a built-in sensor the function returns 0 and writes nothing. */
QXLV_API int QxLv_IsEnableOnlyOutputTearResult(QxLvDeviceHandle handle, int* code);
/* Returns the range of the external laser light level {minimum, maximum}; {0, 0} on failure. code: optional. */
QXLV_API SQxLvRange QxLv_GetExtLaserLightRange(QxLvDeviceHandle handle, int* code);
/* Sets the laser light level (within QxLv_GetExtLaserLightRange). */
QXLV_API int QxLv_SetLaserLightLevel(QxLvDeviceHandle handle, int level);
/* Returns the laser light level; default 0. code: optional. */
QXLV_API int QxLv_GetLaserLightLevel(QxLvDeviceHandle handle, int* code);
/* Records whether the laser light may be turned off (low byte 1 or 0). */
QXLV_API int QxLv_SetIsSupportTurnOffLaserLight(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the laser light may be turned off, else 0; default 0. A sensor with a swing motor answers 1
 * (code 0) where its laser light reports keErrorCode_CapabilityNotSupported. */
QXLV_API int QxLv_IsSupportTurnOffLaserLight(QxLvDeviceHandle handle, int* code);
/* Records whether the laser light level may be changed (low byte 1 or 0). */
QXLV_API int QxLv_SetIsSupportChangeLaserLightLevel(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the laser light level may be changed, else 0; default 0. Swing motor rule as
 * QxLv_IsSupportTurnOffLaserLight. */
QXLV_API int QxLv_IsSupportChangeLaserLightLevel(QxLvDeviceHandle handle, int* code);
/* Turns the laser light off when the low byte of flag is 1, on for any other value (through the swing motor
 * when the sensor has one). */
QXLV_API int QxLv_TurnOffLaserLight(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the laser light is off, else 0; also 1 when it cannot be asked. unused: not used. */
QXLV_API int QxLv_IsTurnOffLaserLight(QxLvDeviceHandle handle, int* unused);

#endif /* QXLVLASERLIGHT_H */

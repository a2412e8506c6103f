/* What a built-in sensor streams and a few of its communication settings: the stream-disable switch, the
 * network speed check, the pupil distance, the Modbus baud rate, the quick mode and the loading of maps kept on
 * the host.
 *
 * Before QxLv_Init every function gives keErrorCode_NotInitialized, a null or closed handle
 * keErrorCode_NullHandle; a handle that is not a built-in sensor gives the code the function names. Flags are
 * passed as their low byte. No function calls back; caller memory is only used during the call. */
#ifndef QXLVSTREAMSTATUS_H
#define QXLVSTREAMSTATUS_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Stops (1) or resumes (0) the data stream of the sensor (the low byte of disable). Other device types:
 * keErrorCode_NullHandle. */
QXLV_API int QxLv_DisableStreamData(QxLvDeviceHandle handle, int disable);
/* Returns 1 when the sensor's data stream is disabled, else 0. code: optional; receives the sensor's result.
 * Before QxLv_Init, for a null handle or another device type it returns 0 and code is not written. */
QXLV_API int QxLv_IsDisableStreamData(QxLvDeviceHandle handle, int* code);
/* Writes two link speeds in Mbit/s to speed[0..1] (caller memory, 2 values): speed[0] the host network card the
 * sensor was found on (left as it was when that card is not listed), speed[1] the sensor's own. Codes:
 * keErrorCode_NullParam for a null speed; other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_CheckNetworkSpeed(QxLvDeviceHandle handle, unsigned* speed);
/* Sets the sensor's pupil distance (32 bits, the sensor's unit; not stated further). Other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_SetPupilDistance(QxLvDeviceHandle handle, int distance);
/* Returns the pupil distance. Before QxLv_Init it returns keErrorCode_NotInitialized, for a null handle
 * keErrorCode_NullHandle (code not written); another device type returns 0 and writes keErrorCode_ToolNotBound to code;
 * otherwise code (optional) receives the sensor's result. */
QXLV_API int QxLv_GetPupilDistance(QxLvDeviceHandle handle, int* code);
/* Sets the baud rate of the sensor's Modbus port (bit/s). Other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_SetModbusBaudRate(QxLvDeviceHandle handle, int rate);
/* Returns the Modbus baud rate (bit/s); guards and code as QxLv_GetPupilDistance. */
QXLV_API int QxLv_GetModbusBaudRate(QxLvDeviceHandle handle, int* code);
/* Switches the sensor's quick mode on (1) or off (0). Other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_EnableQuickMode(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the quick mode is on, else 0 (0 on any failure). code: optional; receives
 * keErrorCode_NotInitialized, keErrorCode_NullHandle, keErrorCode_ToolNotBound for another device type, else the sensor's
 * result. */
QXLV_API int QxLv_IsEnableQuickMode(QxLvDeviceHandle handle, int* code);
/* Switches the loading of the sensor's maps from files kept on the host on (1) or off (0); the switch is stored
 * in the sensor. Other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_EnableLocalMapDataLoad(QxLvDeviceHandle handle, int enable);
/* Returns 1 when maps are loaded from the host, else 0; code as QxLv_IsEnableQuickMode. */
QXLV_API int QxLv_IsEnableLocalMapDataLoad(QxLvDeviceHandle handle, int* code);

#endif

/* Service and diagnosis of a built-in sensor through its debug interface: test pattern, free frame rate, C-mode
 * image display, Ethernet send length, the swing motor's interrupt counters and log, the real-time clock status
 * and the library's debug mode; and the swing debug mode of the sensor. The meaning of test patterns and log
 * texts is the sensor firmware's.
 *
 * Unless a function says otherwise there is no QxLv_Init or handle check: a handle that yields no debug
 * interface (a null or closed handle, any handle before QxLv_Init, a device that is not a built-in sensor) gives
 * keErrorCode_NotSupported. Otherwise the sensor's result passes through. Every function runs on the caller's
 * thread and calls nothing back; caller memory is only used during the call. */
#ifndef QXLVDEBUG_H
#define QXLVDEBUG_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Bytes of one swing log line (text with its terminator). */
#define QXLV_SWING_LOG_TEXT_SIZE 256

/* Selects the sensor's test pattern (as unsigned; 0 is the live image, the other values are the firmware's). */
QXLV_API int QxLv_SetTestPatten(QxLvDeviceHandle handle, int pattern);
/* Switches the free frame rate of the sensor on (the low byte of enable is not 0) or off, through its debug
 * capability word (136 on, 138 off). keErrorCode_NotInitialized before QxLv_Init, keErrorCode_NullHandle for a
 * null or closed handle; keErrorCode_Busy while the sensor captures. */
QXLV_API int QxLv_EnableFreeFrameRate(QxLvDeviceHandle handle, int enable);
/* Switches the sensor's C-mode image display on (1) or off (0). keErrorCode_NotInitialized before QxLv_Init,
 * keErrorCode_NullHandle for a null or closed handle. */
QXLV_API int QxLv_EnableCModeImage(QxLvDeviceHandle handle, int enable);
/* Sets the length of the sensor's Ethernet sends (bytes, as unsigned). */
QXLV_API int QxLv_SetEthSendDataLength(QxLvDeviceHandle handle, int length);
/* Reads the swing motor's three interrupt counters into counters (caller memory of 3 unsigned values; written
 * only on success). keErrorCode_NullParam for null counters. */
QXLV_API int QxLv_GetSwingInterruptInfo(QxLvDeviceHandle handle, unsigned* counters);
/* Switches the sensor's swing log on (1) or off (0). */
QXLV_API int QxLv_EnableSwingLog(QxLvDeviceHandle handle, int enable);
/* Writes the sensor's swing log lines, newest first, to the library's log (level 3). Nothing is returned. */
QXLV_API void QxLv_PrintSwingLog(QxLvDeviceHandle handle);
/* Returns the number of lines in the sensor's swing log; 0 without a debug interface. */
QXLV_API int QxLv_GetSwingLogCount(QxLvDeviceHandle handle);
/* Reads swing log line index (0 .. count - 1) into text: caller memory of QXLV_SWING_LOG_TEXT_SIZE (256) bytes,
 * terminated; written only on success. keErrorCode_NullParam for a null text. */
QXLV_API int QxLv_GetPSSwingLog(QxLvDeviceHandle handle, int index, char* text);
/* Returns the status word of the sensor's real-time clock (the firmware's meaning); 0 on a failure. code:
 * optional; receives the sensor's result, or keErrorCode_NotSupported without a debug interface. */
QXLV_API int QxLv_GetRTCStatus(QxLvDeviceHandle handle, int* code);
/* Switches the library's debug mode of the sensor on (1) or off (0): while on, the sensor's point stream is not
 * compressed at the next stream start. A setting of the library (no command is sent): 0. */
QXLV_API int QxLv_EnterDebugMode(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the debug mode is on, else 0. code: optional; receives 0, or keErrorCode_NotSupported without
 * a debug interface. */
QXLV_API int QxLv_IsEnterDebugMode(QxLvDeviceHandle handle, int* code);
/* Switches the swing debug mode of a built-in sensor on (1) or off (0); a setting of the library: 0, or
 * keErrorCode_NotSupported for a handle that yields no built-in sensor. */
QXLV_API int QxLv_EnableSwingDebugMode(QxLvDeviceHandle handle, int enable);

#endif

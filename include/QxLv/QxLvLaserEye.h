/* Settings of the laser-eye devices (the laser-eye plug-in devices and the built-in sensors): trigger count,
 * automatic switching of the image data mode, heartbeat, trigger checking, stream listener, the image data mode
 * and its switching during detection, and the automatic rotation of the swing to its stop angle.
 *
 * Image data modes: 0 laser lines, 1 laser lines with images, 2 images (any other value switches to images).
 * Flags are passed as their low byte. The trigger count, heartbeat, trigger check and stream listener are
 * settings of the plug-in devices only: a built-in sensor answers them with keErrorCode_NotSupported and sends
 * nothing; their parameters are the plug-in's. Functions marked "no library check" skip the QxLv_Init and
 * handle checks and answer keErrorCode_NullHandle for any handle that yields no laser-eye device (also before
 * QxLv_Init); the others give keErrorCode_NotInitialized before QxLv_Init, keErrorCode_NullHandle for a null or
 * closed handle and keErrorCode_NotSupported for a device that is not a laser-eye device. Every function runs
 * on the caller's thread and calls nothing back. */
#ifndef QXLVLASEREYE_H
#define QXLVLASEREYE_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Sets the trigger count of a plug-in device (a and b as unsigned, the plug-in's meaning). */
QXLV_API int QxLv_SetDeviceTriggerN(QxLvDeviceHandle handle, int a, int b);
/* No library check. Switches the automatic image-data mode switching on (1) or off (0): while on, the device
 * switches to work mode at once and back to it when a stream ends. Returns the device's result (the sensor's
 * code of the switch). */
QXLV_API int QxLv_EnableAutoSwitchMode(QxLvDeviceHandle handle, int enable, int mode);
/* No library check. Configures the heartbeat of a plug-in device (a and b as bytes, c and d as unsigned; the
 * plug-in's meaning). */
QXLV_API int QxLv_EnableHeartBeat(QxLvDeviceHandle handle, int a, int b, int c, int d);
/* No library check. Switches the trigger-status check of a plug-in device on (1) or off (0). */
QXLV_API int QxLv_EnableCheckTriggerStatus(QxLvDeviceHandle handle, int enable);
/* No library check. Switches the stream listener of a plug-in device on (1) or off (0) with its value (as
 * unsigned; the plug-in's meaning). */
QXLV_API int QxLv_EnableStreamListener(QxLvDeviceHandle handle, int enable, int value);
/* Switches the device's image data mode (0, 1 or 2, see above); the sensor's code. */
QXLV_API int QxLv_SwitchLumoImageDataMode(QxLvDeviceHandle handle, int mode);
/* Returns the image data mode the device works in (set through the work-mode switch or read at open); 0 on a
 * failure. code: optional; receives 0 or the failure code. */
QXLV_API int QxLv_GetLumoImageDataMode(QxLvDeviceHandle handle, int* code);
/* Returns the image data mode as QxLv_GetLumoImageDataMode, without a code (0 on any failure). */
QXLV_API int QxLv_QueryCurDataMode(QxLvDeviceHandle handle);
/* Switches the image-data mode switching during detection on (1) or off (0); the built-in sensor has no such
 * switching and keeps it off. Nothing is returned. */
QXLV_API void QxLv_EnableLumoSwitchModeWhenDetect(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the image-data mode switching during detection is on, else 0 (always 0 on a built-in sensor).
 * code: optional; receives 0 or the failure code. */
QXLV_API int QxLv_IsEnableLumoSwitchModeWhenDetect(QxLvDeviceHandle handle, int* code);
/* Switches the automatic rotation of the swing to its stop angle when a scan ends on (1) or off (0); a setting
 * of the library (no command is sent). */
QXLV_API int QxLv_EnableAutoRotateSwingToStopAngle(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the swing turns to its stop angle automatically, else 0. code: optional; receives 0 or the
 * failure code. */
QXLV_API int QxLv_IsEnableAutoRotateSwingToStopAngle(QxLvDeviceHandle handle, int* code);

#endif

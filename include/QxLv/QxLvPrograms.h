/* The system programs kept on a built-in sensor (list, current program, switch) and further sub-interfaces of
 * the sensor: the lens type of its image sensors, the calibration-tool capability, chip information and the
 * grey mode of its centre (colour) sensor.
 *
 * Before QxLv_Init the functions give keErrorCode_NotInitialized, for a null or closed handle
 * keErrorCode_NullHandle, unless a comment says otherwise. No function calls back; caller memory is only used
 * during the call. */
#ifndef QXLVPROGRAMS_H
#define QXLVPROGRAMS_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* One program installed on the sensor, 64 bytes as the sensor describes it (the simulator and the sensors seen
 * so far: project text char[32], version text char[32], not terminated when 32 characters long). */
typedef struct SQxSystemProjectInfo {
    unsigned char data[64];
} SQxSystemProjectInfo;

/* Reads the sensor's list of installed programs. count (required) receives the number of records; the result
 * points to the first of them, or is null when there is none or the call fails (count 0; a null count returns
 * null and sends nothing). The records are kept by the device: they stay valid until the next call of this
 * function for the same handle or its close; do not free them. Other device types: null. */
QXLV_API SQxSystemProjectInfo* QxLv_GetSystemPrjArray(QxLvDeviceHandle handle, int* count);
/* Makes program index (0-based position in the list of QxLv_GetSystemPrjArray) the sensor's current program.
 * Returns the sensor's code; keErrorCode_NotSupported for another device type. */
QXLV_API int QxLv_SwitchSystemPrj(QxLvDeviceHandle handle, int index);
/* Returns the index of the sensor's current program, -1 when the sensor does not answer;
 * keErrorCode_NotSupported for another device type. */
QXLV_API int QxLv_GetCurrentSystemPrj(QxLvDeviceHandle handle);
/* Sets the lens type of the sensor's image sensors (the sensor's numbering, passed as unsigned). Returns the
 * sensor's code; keErrorCode_NotSupported when the device has no image-sensor interface. */
QXLV_API int QxLv_SetSensorLenType(QxLvDeviceHandle handle, int type);
/* Returns the lens type of the image sensors (0 on any failure). code: optional; receives
 * keErrorCode_NotSupported when the device has no image-sensor interface, else the sensor's result. */
QXLV_API int QxLv_GetSensorLenType(QxLvDeviceHandle handle, int* code);
/* Returns 1 when the sensor reports the calibration-tool capability (bit 0 of its boot loader capability
 * word), else 0; 0 also before QxLv_Init, for a null handle, another device type or a failed read. */
QXLV_API int QxLv_HasCalibToolCap(QxLvDeviceHandle handle);
/* Reads three values of chip information kind 1..4 into a, b and c (caller memory, one float each; names and
 * units are the sensor's). Codes: keErrorCode_NullParam for a null pointer; keErrorCode_NotSupported for
 * another device type, a device without status information or another kind. */
QXLV_API int QxLv_QueryChipInfo(QxLvDeviceHandle handle, int kind, float* a, float* b, float* c);
/* Switches the centre (colour) sensor to grey images (1) or colour (0), the low byte of type. Codes:
 * keErrorCode_NullHandle also for another device type; keErrorCode_NotSupported without a colour camera. */
QXLV_API int QxLv_SetCenterSensorImageType(QxLvDeviceHandle handle, int type);
/* Returns 1 when the centre sensor gives grey images, else 0 (0 on every failure). code: optional; receives
 * keErrorCode_NotInitialized, keErrorCode_NullHandle (also for another device type), keErrorCode_NotSupported
 * without a colour camera, else the camera's result. */
QXLV_API int QxLv_GetCenterSensorImageType(QxLvDeviceHandle handle, int* code);

#endif

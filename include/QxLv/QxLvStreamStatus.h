/* What a built-in sensor streams, its status and a few of its communication settings: project type, run time,
 * status bytes, the user area, the laser-line and coal outputs, the stream state and the stream-disable switch,
 * binning, 3D-plus-colour transfer, colour offset and rotation, the ROI offset angle and trace table, the network
 * speed check, the pupil distance, the Modbus baud rate, the quick mode, the loading of maps kept on the host, the
 * saving of original data and the native resolution.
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

/* Returns the sensor's project type (the sensor's own number, kept at open). Before QxLv_Init it returns
 * keErrorCode_NotInitialized, for a null handle keErrorCode_NullHandle, for another device type 0. */
QXLV_API int QxLv_GetProjectType(QxLvDeviceHandle handle);
/* Returns 1 when the sensor sends detection results only, else 0 (0 on any failure). code: optional; receives
 * keErrorCode_NotInitialized, keErrorCode_NullHandle (also for another device type), else the sensor's result. */
QXLV_API int QxLv_IsOnlyResult(QxLvDeviceHandle handle, int* code);
/* Makes the next image stream carry the unprocessed images only (1) or the usual images (0; the low byte of
 * enable); kept on the host and used at the next image-mode switch. Returns 0 once the handle is a built-in
 * sensor; another device type keErrorCode_NullHandle. */
QXLV_API int QxLv_OnlyTransOriImage(QxLvDeviceHandle handle, int enable);
/* Writes the native resolution of the device's image sensor (pixels) to *res (caller memory); a device type
 * without one leaves *res as it was. Codes: keErrorCode_NullParam for a null res, keErrorCode_NotSupported for a
 * handle that is no device; else 0. */
QXLV_API int QxLv_GetOriResolution(QxLvDeviceHandle handle, SQxVideoResolution* res);
/* Copies the sensor's 3 status bytes to status[0..2] (caller memory, at least 3 bytes): whether the phase of the
 * left, right and colour image sensor could be read at open (1) or not (0). Codes: keErrorCode_NullParam for a
 * null status; another device type keErrorCode_NullHandle; else 0. */
QXLV_API int QxLv_GetSensorStatus(QxLvDeviceHandle handle, unsigned char* status);
/* Writes length bytes of data (caller memory, read during the call) to the sensor's user area (0x20000 bytes)
 * at offset (bytes). Codes: keErrorCode_OutOfRange when offset or length is negative or offset + length passes
 * the end of the area, keErrorCode_NullParam for null data with a length, another device type
 * keErrorCode_NullHandle; else the sensor's result. */
QXLV_API int QxLv_WriteUserData(QxLvDeviceHandle handle, int offset, const unsigned char* data, int length);
/* Reads length bytes of the sensor's user area from offset (bytes) into buffer (caller memory of at least length
 * bytes); codes as QxLv_WriteUserData. An erased area reads as the sensor holds it. */
QXLV_API int QxLv_ReadUserData(QxLvDeviceHandle handle, int offset, unsigned char* buffer, int length);
/* Returns the sensor's run time as the sensor counts it (a double; 0.0 on any failure). code: optional;
 * receives keErrorCode_NotInitialized, keErrorCode_NullHandle (also for another device type), else the
 * sensor's result. */
QXLV_API double QxLv_GetSystemRuntime(QxLvDeviceHandle handle, int* code);
/* Switches the output of laser lines on (1) or off (0; the low byte of enable). Other device types
 * keErrorCode_NullHandle. */
QXLV_API int QxLv_EnableOutputLaserLine(QxLvDeviceHandle handle, int enable);
/* Returns 1 when laser lines are output, else 0. code: optional; receives the sensor's result. Before QxLv_Init,
 * for a null handle or another device type it returns 0 and code is not written. */
QXLV_API int QxLv_IsEnableOutputLaserLine(QxLvDeviceHandle handle, int* code);
/* Switches the output of coal data on (1) or off (0; the low byte of enable). Other device types
 * keErrorCode_NullHandle. */
QXLV_API int QxLv_EnableOutputCoalData(QxLvDeviceHandle handle, int enable);
/* Returns 1 when coal data are output, else 0; code as QxLv_IsEnableOutputLaserLine. */
QXLV_API int QxLv_IsEnableOutputCoalData(QxLvDeviceHandle handle, int* code);
/* Returns 1 while the sensor's stream runs, else 0 (also on any failure; no code is reported). */
QXLV_API int QxLv_QueryStreamStatus(QxLvDeviceHandle handle);
/* Returns 1 when the sensor supports binning, else 0 (also on any failure). */
QXLV_API int QxLv_IsSupportBin(QxLvDeviceHandle handle);
/* Returns 1 when binning is on, else 0; code as QxLv_IsEnableOutputLaserLine. */
QXLV_API int QxLv_IsEnableBinMode(QxLvDeviceHandle handle, int* code);
/* Switches the transfer of 3D points with colour images on (1) or off (0; the low byte of enable). Other device
 * types keErrorCode_NullHandle. */
QXLV_API int QxLv_EnableTrans3DRGBImage(QxLvDeviceHandle handle, int enable);
/* Returns 1 when 3D points are sent with colour images, else 0; code as QxLv_IsEnableOutputLaserLine. */
QXLV_API int QxLv_IsEnableTrans3DRGBImage(QxLvDeviceHandle handle, int* code);
/* Sets the offset distance between the colour camera and the 3D points (a float, the sensor's unit; not stated
 * further). Other device types keErrorCode_NotSupported. */
QXLV_API int QxLv_SetRGBOffsetDistance(QxLvDeviceHandle handle, float distance);
/* Returns the colour offset distance (0.0 on any failure). code: optional; before QxLv_Init and for a null
 * handle it is not written; for another device type it receives 0; otherwise the sensor's result. */
QXLV_API float QxLv_GetRGBOffsetDistance(QxLvDeviceHandle handle, int* code);
/* Sets the two ROI offset angles a and b (floats, the sensor's unit; not stated further), stored in the sensor.
 * Other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_SetROIOffsetAngle(QxLvDeviceHandle handle, float a, float b);
/* Writes the two ROI offset angles to *a and *b (caller memory). Codes: keErrorCode_NullParam for a null
 * pointer; other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_GetROIOffsetAngle(QxLvDeviceHandle handle, float* a, float* b);
/* Writes the number of entries of the ROI trace table to *size (caller memory). Codes: keErrorCode_NullParam for
 * a null size; other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_GetROITraceTableSize(QxLvDeviceHandle handle, unsigned* size);
/* Fills first[0..n-1] and second[0..n-1] (caller memory of count entries each) with the n entries of the ROI
 * trace table (n as QxLv_GetROITraceTableSize gives it; the pairs of the sensor's offsets). Codes:
 * keErrorCode_InvalidParam for a negative count, -1 when count is below n, keErrorCode_InvalidParam for a null
 * array; other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_GetROITraceTable(QxLvDeviceHandle handle, unsigned* first, unsigned* second, int count);
/* Turns the colour image by 180 degrees (1) or not (0; the low byte of rotate). Other device types
 * keErrorCode_ToolNotBound. */
QXLV_API int QxLv_SetRgbImageRotate180(QxLvDeviceHandle handle, int rotate);
/* Returns 1 when the colour image is turned by 180 degrees, else 0; code as QxLv_IsEnableQuickMode. */
QXLV_API int QxLv_IsRgbImageRotate180(QxLvDeviceHandle handle, int* code);
/* Switches the rotation of the colour image on (1) or off (0; the low byte of enable). Other device types
 * keErrorCode_ToolNotBound. */
QXLV_API int QxLv_EnableRotateRGBImage(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the colour image is rotated, else 0; code as QxLv_IsEnableQuickMode. */
QXLV_API int QxLv_IsEnableRotateRGBImage(QxLvDeviceHandle handle, int* code);
/* Returns 1 when the sensor answers its colour rotation type, else 0 (also on any failure). */
QXLV_API int QxLv_IsSupportRGBRotateType(QxLvDeviceHandle handle);
/* Sets the rotation type of the colour image (an EQxImageRotateType value). Other device types
 * keErrorCode_NotSupported. */
QXLV_API int QxLv_SetRGBRotateType(QxLvDeviceHandle handle, int type);
/* Returns the rotation type of the colour image (an EQxImageRotateType value; -1 on any failure). code:
 * optional; receives keErrorCode_NotInitialized, keErrorCode_NullHandle, keErrorCode_NotSupported for another
 * device type, else the sensor's result. */
QXLV_API int QxLv_GetRGBRotateType(QxLvDeviceHandle handle, int* code);
/* Makes the sensor's images and result blocks keep their original data (1) or not (0; the low byte of enable);
 * kept on the host. Returns 0 once the handle is a built-in sensor; other device types keErrorCode_ToolNotBound. */
QXLV_API int QxLv_EnableSaveOriData(QxLvDeviceHandle handle, int enable);
/* Returns 1 when original data are kept, else 0 (0 on any failure). code: optional; receives
 * keErrorCode_NotInitialized, keErrorCode_NullHandle, keErrorCode_ToolNotBound for another device type, else 0. */
QXLV_API int QxLv_IsEnableSaveOriData(QxLvDeviceHandle handle, int* code);

#endif

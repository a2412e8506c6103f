/* Single settings of a sensor's on-board laser-line algorithm: saturation support, single reflection, the
 * distance variance threshold, the calibration region threshold, line width, smoothing, multi-match and the
 * object preset profile; the custom plane flag (laser emitter on the camera); the static and single-camera
 * calibration parameters with the reference plane; and single-eye 3D computation. The registers' units and
 * ranges are the sensor's (not stated further); flags are passed as their low byte.
 *
 * Common codes: keErrorCode_NotInitialized before QxLv_Init, keErrorCode_NullHandle for a null or closed
 * handle; a device that is not a laser-eye device or hands out no register interface gives the code each
 * function names (keErrorCode_NotSupported unless stated); otherwise the sensor's result. Getters of one value
 * return it and write their code into the optional trailing int*; on failure they return the default named
 * beside them (0 unless stated). Every function runs on the caller's thread and calls nothing back; caller
 * memory is only used during the call. */
#ifndef QXLVHWLASERALGO_H
#define QXLVHWLASERALGO_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Switches the algorithm's saturation support on (1) or off (0). */
QXLV_API int QxLv_EnableSupportSS(QxLvDeviceHandle handle, int enable);
/* Returns 1 when saturation support is on, else 0. code: optional; receives the result. */
QXLV_API int QxLv_IsEnableSupportSS(QxLvDeviceHandle handle, int* code);
/* Switches the algorithm's single-reflection support on (1) or off (0). */
QXLV_API int QxLv_EnableSupportSingleReflect(QxLvDeviceHandle handle, int enable);
/* Returns 1 when single-reflection support is on, else 0. code: optional; receives the result. */
QXLV_API int QxLv_IsEnableSupportSingleReflect(QxLvDeviceHandle handle, int* code);
/* Sets the distance variance threshold (32 bits, passed as unsigned). */
QXLV_API int QxLv_SetDistVarth(QxLvDeviceHandle handle, int value);
/* Returns the distance variance threshold. code: optional; receives the result. */
QXLV_API int QxLv_GetDistVarth(QxLvDeviceHandle handle, int* code);
/* Sets the point-count threshold of a better calibration region. */
QXLV_API int QxLv_SetCalibBetterRgnPtNumTh(QxLvDeviceHandle handle, int value);
/* Returns the point-count threshold of a better calibration region. code: optional; receives the result. */
QXLV_API int QxLv_GetCalibBetterRgnPtNumTh(QxLvDeviceHandle handle, int* code);
/* Sets the largest laser line width the algorithm accepts (pixels). */
QXLV_API int QxLv_SetMaxLineWidth(QxLvDeviceHandle handle, int width);
/* Returns the largest accepted laser line width (pixels). code: optional; receives the result. */
QXLV_API int QxLv_GetMaxLineWidth(QxLvDeviceHandle handle, int* code);
/* Sets the smoothing window size (the sensor's unit, not stated further). */
QXLV_API int QxLv_SetSmoothingLL(QxLvDeviceHandle handle, int size);
/* Returns the smoothing window size. code: optional; receives the result. */
QXLV_API int QxLv_GetSmoothingLL(QxLvDeviceHandle handle, int* code);
/* Sets the smoothing digital gain; keErrorCode_OutOfRange for a gain above 1 while the window size is 1. */
QXLV_API int QxLv_SetSmoothingDigiGain(QxLvDeviceHandle handle, int gain);
/* Returns the smoothing digital gain. code: optional; receives the result. */
QXLV_API int QxLv_GetSmoothingDigiGain(QxLvDeviceHandle handle, int* code);
/* Sets the multi-match mode of the left-right point generation (32 bits, passed as unsigned). */
QXLV_API int QxLv_EnableMultiMatch(QxLvDeviceHandle handle, int mode);
/* Returns the multi-match mode. code: optional; receives the result. */
QXLV_API int QxLv_IsEnableMultiMatch(QxLvDeviceHandle handle, int* code);
/* Sets the preset profile of the detected object (0 to 3; -1 keeps the current one and sends nothing);
 * keErrorCode_InvalidParam for other values. */
QXLV_API int QxLv_SetDetectObjectType(QxLvDeviceHandle handle, int type);
/* Returns the preset profile of the detected object; -1 on any failure. code: optional; receives the result. */
QXLV_API int QxLv_GetDetectObjectType(QxLvDeviceHandle handle, int* code);
/* Tells the sensor whether its laser emitter sits on the camera (custom plane flag: 1 when the low byte of flag
 * is not 0, else 0). */
QXLV_API int QxLv_LaserEmitterOnCamera(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the custom plane flag reads exactly 1, else 0. code: optional; receives the result. */
QXLV_API int QxLv_HasLaserEmitterOnCamera(QxLvDeviceHandle handle, int* code);
/* Returns 1 when the sensor supports static calibration parameters, else 0. code: optional; receives 0, or
 * keErrorCode_NullHandle for a device that is not a built-in sensor. */
QXLV_API int QxLv_IsSupportStaticCalibParam(QxLvDeviceHandle handle, int* code);
/* Switches the use of static calibration parameters on (1) or off (0). */
QXLV_API int QxLv_UseStaticCalibParam(QxLvDeviceHandle handle, int enable);
/* Returns 1 when static calibration parameters are in use, else 0. code: optional; receives the result, or
 * keErrorCode_NullHandle for a device that is not a built-in sensor. */
QXLV_API int QxLv_IsUseStaticCalibParam(QxLvDeviceHandle handle, int* code);
/* Switches the use of the single-camera (dynamic) calibration parameters on (1) or off (0). A device that is not
 * a built-in sensor, or hands out no register interface: keErrorCode_NullHandle. */
QXLV_API int QxLv_UseSingleCameraCalibParam(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the single-camera calibration parameters are in use, else 0. code: optional; receives the
 * sensor's result; when the call fails before reaching the sensor it returns 0 and code is not written. */
QXLV_API int QxLv_IsUseSingleCameraCalibParam(QxLvDeviceHandle handle, int* code);
/* Writes the reference plane of single-camera calibration: params points to 5 doubles (caller memory; the
 * plane's coefficients, the sensor's meaning). keErrorCode_NullParam for null params; a device that is not a
 * built-in sensor gives keErrorCode_NullHandle. */
QXLV_API int QxLv_SetSingleCameraRefPlaneCalibParam(QxLvDeviceHandle handle, double* params);
/* Reads the reference plane into params (caller memory of 5 doubles; written only on success). Codes as
 * QxLv_SetSingleCameraRefPlaneCalibParam. */
QXLV_API int QxLv_GetSingleCameraRefPlaneCalibParam(QxLvDeviceHandle handle, double* params);
/* Switches single-eye 3D computation on (1) or off (0). A device that is not a built-in sensor, or hands out no
 * register interface: keErrorCode_NullHandle. */
QXLV_API int QxLv_EnableCompute3DSingleEye(QxLvDeviceHandle handle, int enable);
/* Returns 1 when single-eye 3D computation is on, else 0. code: optional; receives the sensor's result; when
 * the call fails before reaching the sensor it returns 0 and code is not written. */
QXLV_API int QxLv_IsEnableCompute3DSingleEye(QxLvDeviceHandle handle, int* code);
/* Writes the parameters of single-eye 3D computation: params points to 4 floats (caller memory; the sensor's
 * meaning). keErrorCode_NullParam for null params; a device that is not a built-in sensor gives
 * keErrorCode_NullHandle. */
QXLV_API int QxLv_SetCompute3DSEParam(QxLvDeviceHandle handle, float* params);
/* Reads the parameters of single-eye 3D computation into params (caller memory of 4 floats; written only on
 * success). Codes as QxLv_SetCompute3DSEParam. */
QXLV_API int QxLv_GetCompute3DSEParam(QxLvDeviceHandle handle, float* params);

#endif

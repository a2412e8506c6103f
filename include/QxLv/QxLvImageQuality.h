/* Image quality and processing switches of a device: laser accelerator,
 * denoising, the control board's image quality and dynamic ROI, the smart
 * camera's exposure value, white balance and colour correction, parameter
 * ranges, low-power mode and Gaussian mode of the built-in sensor.
 *
 * Each function serves the device types named beside it; any other type
 * gives keErrorCode_NotSupported. Before QxLv_Init every function gives
 * keErrorCode_NotInitialized, a null or closed handle keErrorCode_NullHandle.
 * Flags are passed as their low byte (1 on, 0 off). Getters of one value
 * return it and write their result code into the optional trailing int*. No
 * function calls back; caller memory passed in is only read or written
 * during the call. */
#ifndef QXLVIMAGEQUALITY_H
#define QXLVIMAGEQUALITY_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Switches the laser accelerator on or off: control boards and laser-eye devices. */
QXLV_API int QxLv_EnableLaserAccelerator(QxLvDeviceHandle handle, int flag);
/* Switches denoising on or off: control boards, laser-eye devices, smart cameras and built-in sensors. */
QXLV_API int QxLv_EnableDenoiseMode(QxLvDeviceHandle handle, int flag);
/* Returns 1 when denoising is on, else 0; default 0; code 0 once asked. Built-in sensors (type 4) answer 0 with
 * keErrorCode_NotSupported. */
QXLV_API int QxLv_IsEnableDenoiseMode(QxLvDeviceHandle handle, int* code);
/* Sets the image quality of a control board (the board's quality levels) and returns the board's code; any
 * other device is sent nothing and gives 0. */
QXLV_API int QxLv_ConfigImageQuality(QxLvDeviceHandle handle, int quality);
/* Switches the dynamic ROI on or off: control boards and laser-eye devices. */
QXLV_API int QxLv_ConfigDynamicROI(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the dynamic ROI is on, else 0 (low byte); default 0; laser-eye devices only. */
QXLV_API int QxLv_IsConfigDynamicROI(QxLvDeviceHandle handle, int* code);
/* Sets the exposure value of a smart camera (the low 16 bits are used). */
QXLV_API int QxLv_ConfigExposureValue(QxLvDeviceHandle handle, int value);
/* Switches the white balance of a smart camera off, with the value the camera takes (its own meaning). */
QXLV_API int QxLv_DisableAWBInfo(QxLvDeviceHandle handle, double value);
/* Switches the white balance of a smart camera on with its data (caller memory in the camera's layout, read
 * during the call). Codes: keErrorCode_NullParam for a null data, before the device is looked at. */
QXLV_API int QxLv_EnableAWBInfo(QxLvDeviceHandle handle, void* data);
/* Switches the colour-correction matrix of a smart camera on or off. */
QXLV_API int QxLv_EnableColorCortectMatrix(QxLvDeviceHandle handle, int flag);
/* Sets the colour-correction matrix of a smart camera (caller memory in the camera's layout, read during the
 * call). */
QXLV_API int QxLv_ConfigColorCortectMatrix(QxLvDeviceHandle handle, void* matrix);
/* Writes the range of a parameter (1 frame rate in frames per second, 2 exposure in microseconds) to *minimum
 * and *maximum: built-in sensors. Codes: keErrorCode_InvalidParam for a null pointer. */
QXLV_API int QxLv_QueryParamRange(QxLvDeviceHandle handle, int type, uint32_t* minimum, uint32_t* maximum);
/* Switches the low-power mode on or off: built-in sensors. */
QXLV_API int QxLv_EnableLowPowerMode(QxLvDeviceHandle handle, int flag);
/* Enters low power for duration (seconds, passed unchanged): built-in sensors. */
QXLV_API int QxLv_EnterLowPowerDuration(QxLvDeviceHandle handle, double duration);
/* Switches the two Gaussian modes of the image sensors (first, second): built-in sensors. */
QXLV_API int QxLv_EnableGauss(QxLvDeviceHandle handle, int first, int second);
/* Writes the two Gaussian modes (0 or 1) to the optional *first and *second: built-in sensors. */
QXLV_API int QxLv_IsEnableGauss(QxLvDeviceHandle handle, uint8_t* first, uint8_t* second);

#endif /* QXLVIMAGEQUALITY_H */

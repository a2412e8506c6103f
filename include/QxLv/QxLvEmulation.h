/* Emulation mode and the left-eye calibration of a built-in sensor.
 *
 * In emulation mode the sensor computes its laser lines from image pairs the
 * caller uploads instead of exposing its own image sensors. The caller
 * switches the mode on, sets the emulated resolution (a restart of the
 * sensor makes a changed one take effect), loads the calibration and
 * parameter files, and pushes image pairs; the lines come back over the
 * normal detection path (a running continuous detection, or the one
 * detection of QxLv_EmulationDetectLaser).
 *
 * Files of an image pair with the path text P (at most 255 bytes once a
 * suffix is added; longer paths are refused): "P_para_verilog.txt" (the
 * acquisition parameters, one number per line), "P_L.bmp" and "P_R.bmp"
 * (left and right image; 8-bit grey, 24 or 32-bit bitmaps without
 * compression, at most 16384 pixels a side, both together at most 32 MiB
 * once converted to 8-bit grey).
 *
 * Before QxLv_Init every function gives keErrorCode_NotInitialized
 * (-60000), a null or closed handle keErrorCode_NullHandle (-79995). A
 * handle that is not a built-in sensor gives keErrorCode_NotSupported
 * (-80000) for the emulation functions and keErrorCode_ToolNotBound
 * (-89995) for the left-eye functions. Flags are passed as their low byte.
 * No function calls back; caller memory is only used during the call. */
#ifndef QXLVEMULATION_H
#define QXLVEMULATION_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Number of doubles of the left-eye calibration data and of each matrix between left-eye and stereo
 * coordinates (4 x 4, row by row). */
#define QXLV_LEFT_EYE_CALIB_DOUBLES 14
#define QXLV_LEFT_EYE_MATRIX_DOUBLES 16

/* Returns 1 when the sensor supports emulation mode, else 0 (also on every guard failure). */
QXLV_API int QxLv_IsSupportEmulationMode(QxLvDeviceHandle handle);
/* Switches emulation mode on (1) or off (0). On, the sensor's trigger mode is kept and trigger mode 6 set;
 * off, the kept trigger mode is set again. Returns the sensor's code. */
QXLV_API int QxLv_EnableEmulationMode(QxLvDeviceHandle handle, int enable);
/* Returns 1 when emulation mode is on, else 0; writes the sensor's code into *code when code is not null
 * (keErrorCode_NotSupported for a handle that is not a built-in sensor). Before QxLv_Init and for a null
 * or closed handle it returns 0 and leaves *code as it was. */
QXLV_API int QxLv_IsEnableEmulationMode(QxLvDeviceHandle handle, int* code);
/* Sets the emulated sensor resolution: resolution[0] width, resolution[1] height (pixels); takes effect after
 * the sensor restarts. Codes: keErrorCode_NullParam (-79993) for a null resolution. */
QXLV_API int QxLv_ConfigEmulationResolution(QxLvDeviceHandle handle, unsigned* resolution);
/* Writes the emulated sensor resolution into resolution[0] (width) and resolution[1] (height), pixels.
 * Codes: keErrorCode_NullParam for a null resolution. */
QXLV_API int QxLv_GetEmulationResolution(QxLvDeviceHandle handle, unsigned* resolution);
/* Loads the emulation parameters into the sensor: dataDir must exist; from the directory paramDir the files
 * "Other.txt" (Key=Value lines: Width, Height, RunDirection, PointCloudProcMode, RunSpeed, FixedStep,
 * EncodeParamType, RollerRadius, EncoderResolution, EncoderDistancePerPulse), "AlgoParamFile.txt",
 * "ForeQMatrix.xml" (16 numbers between <data> and </data>), "ForwardMapDataLeft.txt",
 * "ForwardMapDataRight.txt" (lines "x, y"), "fittingMapL.txt", "fittingMapR.txt" (lines of 16 numbers),
 * "AlgoSwingPlaneTable.txt" (a line of one number, then lines of five: angle and plane a, b, c, d),
 * "RGBCalibParam.txt" (16 numbers) and "RGBASyncParam.txt" (6 numbers), each skipped when absent (one that
 * does not hold its numbers gives keErrorCode_BadRecord); and the acquisition parameters
 * "prefix_para_verilog.txt". When "Other.txt" names a resolution other than the emulated one, that one is
 * written and keErrorCode_RestartRequired (-79914) returned: call again after the sensor restarted. When
 * the file sets a point-cloud processing mode other than 0 and a laser tool is bound (QxLv_BeginDetectLaser),
 * the tool takes the run direction, processing mode, run speed, fixed step, encoder parameter type, roller
 * radius, encoder resolution and distance per pulse of the file. Codes: -1 when emulation mode is off;
 * keErrorCode_NameNotFound for a directory that does not exist; keErrorCode_BadRecord without the parameter
 * file; keErrorCode_InvalidParam for a path that would be longer than 255 bytes; the sensor's code of the
 * first step that failed (steps before it stay done). */
QXLV_API int QxLv_ConfigEmulationParam(QxLvDeviceHandle handle, const char* dataDir, const char* paramDir,
                                       const char* prefix);
/* Uploads the image pair of the path text path (see above) and fires a software trigger; the line comes
 * back over a running detection. Codes: -1 when emulation mode is off or a file is missing;
 * keErrorCode_BadRecord for an image that cannot be read; keErrorCode_InvalidParam for images over 32 MiB. */
QXLV_API int QxLv_PushEmulationDetectImageData(QxLvDeviceHandle handle, const char* path);
/* Uploads the image pair of path without a trigger and runs one detection of the laser tool bound to the
 * handle (QxLv_BeginDetectLaser); read the line with the laser result getters. Returns the upload's code
 * when it fails (as QxLv_PushEmulationDetectImageData), keErrorCode_ToolNotBound without a bound laser tool,
 * else the detection's code. */
QXLV_API int QxLv_EmulationDetectLaser(QxLvDeviceHandle handle, const char* path);
/* Makes the left camera the origin of the coordinates (1) or the stereo pair (0). Returns the sensor's code. */
QXLV_API int QxLv_EnableLeftEyeOrigin(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the left camera is the origin, else 0; writes the code into *code when code is not null
 * (also the guard codes). */
QXLV_API int QxLv_IsEnableLeftEyeOrigin(QxLvDeviceHandle handle, int* code);
/* Stores the left-eye calibration data: QXLV_LEFT_EYE_CALIB_DOUBLES doubles (caller memory, read during the
 * call). Codes: keErrorCode_InvalidParam for a null data or a value that is not finite. */
QXLV_API int QxLv_SaveLeftEyeCalibData(QxLvDeviceHandle handle, double* data);
/* Reads the left-eye calibration data into QXLV_LEFT_EYE_CALIB_DOUBLES doubles of the caller. Codes:
 * keErrorCode_InvalidParam for a null data. */
QXLV_API int QxLv_QueryLeftEyeCalibData(QxLvDeviceHandle handle, double* data);
/* Stores the matrix from left-eye to stereo coordinates: QXLV_LEFT_EYE_MATRIX_DOUBLES doubles (caller memory).
 * Codes: keErrorCode_InvalidParam for a null matrix or a value that is not finite. */
QXLV_API int QxLv_SaveLeftEye2StereoMatrix(QxLvDeviceHandle handle, double* matrix);
/* Stores the matrix from stereo to left-eye coordinates: QXLV_LEFT_EYE_MATRIX_DOUBLES doubles (caller memory).
 * Codes: keErrorCode_InvalidParam for a null matrix or a value that is not finite. */
QXLV_API int QxLv_SaveStereo2LeftEyeMatrix(QxLvDeviceHandle handle, double* matrix);
/* Reads the matrix from left-eye to stereo coordinates into QXLV_LEFT_EYE_MATRIX_DOUBLES doubles of the caller.
 * Codes: keErrorCode_InvalidParam for a null matrix. */
QXLV_API int QxLv_QueryLeftEye2StereoMatrix(QxLvDeviceHandle handle, double* matrix);
/* Reads the matrix from stereo to left-eye coordinates into QXLV_LEFT_EYE_MATRIX_DOUBLES doubles of the caller.
 * Codes: keErrorCode_InvalidParam for a null matrix. */
QXLV_API int QxLv_QueryStereo2LeftEyeMatrix(QxLvDeviceHandle handle, double* matrix);

#endif

/* Options of the laser-line tool bound to a device handle (QxLv_BindLaserDetect):
 * local detection, cache size, laser threshold, capture distance, the
 * point-cloud cache, keeping front points, the laser standard, the Y range
 * filter, saving the current result and the float 2D result.
 *
 * Common codes: keErrorCode_NotInitialized before QxLv_Init,
 * keErrorCode_NullHandle for a null, closed or foreign handle,
 * keErrorCode_ToolNotBound when no laser tool is bound to the handle.
 * Setters return the tool's code unless stated. Nothing here calls back.
 * Lengths are in the unit of the sensor's calibration. */
#ifndef QXLVLASERTOOLSETTINGS_H
#define QXLVLASERTOOLSETTINGS_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvPoints.h"
#include "QxLvTypes.h"

/* Switches the tool's capture mode (EQxLaserCaptureMode value of the tool; the built-in sensor's tool accepts every
 * value and answers 0). */
QXLV_API int QxLv_SetLocalLaserMode(QxLvDeviceHandle handle, int mode);
/* Switches local detection: 1 extracts the laser lines on the host from the sensor's left and right images, 0 takes
 * the sensor's own lines (the low byte is used). Codes: keErrorCode_NotSupported while the host extraction is not
 * available for the sensor. */
QXLV_API int QxLv_EnableLocalDetect(QxLvDeviceHandle handle, int enable);
/* Sets the number of lines the tool keeps in its cache (0 to 2^31-1). */
QXLV_API int QxLv_SetCacheSize(QxLvDeviceHandle handle, int size);
/* Sets the laser threshold of the tool's line extraction (grey level of the sensor's images). */
QXLV_API int QxLv_SetLaserThres(QxLvDeviceHandle handle, int threshold);
/* Writes the tool's laser threshold to *threshold (caller memory). Codes: keErrorCode_NullParam for a null threshold
 * (after the handle check); keErrorCode_GetLaserThresFailed when the tool has none (nothing written). */
QXLV_API int QxLv_GetLaserThres(QxLvDeviceHandle handle, int* threshold);
/* Returns 1 when the tool works on a calibrated sensor, else 0; *code (optional) receives 0 or the common code (the
 * result is then 0). */
QXLV_API int QxLv_LaserIsCalibration(QxLvDeviceHandle handle, int* code);
/* Sets the distance after which a scan of the tool ends by itself (0: no end). Returns 0 once the tool was found. */
QXLV_API int QxLv_SetLaserCaptureDistance(QxLvDeviceHandle handle, double distance);
/* Writes the tool's capture distance to *distance (caller memory). Codes: keErrorCode_NullBuffer for a null
 * distance; else the tool's code. */
QXLV_API int QxLv_GetLaserCaptureDistance(QxLvDeviceHandle handle, double* distance);
/* Switches the tool's point-cloud cache on (1) or off (0; low byte used): while on, the tool keeps the lines of a
 * scan. Returns 0 once the tool was found. */
QXLV_API int QxLv_EnablePointCloudCache(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the tool's point-cloud cache is on, else 0; *code receives 0 or the common code. A null code gives
 * 0 and nothing else. */
QXLV_API int QxLv_IsEnablePointCloudCache(QxLvDeviceHandle handle, int* code);
/* Writes the cached 3D point seen at image position pos (pixels of the left image) to *point (caller memory).
 * Codes: keErrorCode_NullBuffer for a null point; else the tool's code. */
QXLV_API int QxLv_GetCached3DPointBy2DPos(QxLvDeviceHandle handle, SQxLv2DPoint pos, SQxLv3DPoint* point);
/* Switches keeping only the front point of each image row on (1) or off (0; low byte used). Returns 0 once the
 * tool was found. */
QXLV_API int QxLv_SetKeepFrontPoint(QxLvDeviceHandle handle, int keep);
/* Writes the keep-front-point switch (1 or 0) to *keep (caller memory). Codes: keErrorCode_NullBuffer for a null
 * keep (after the handle check). */
QXLV_API int QxLv_GetKeepFrontPoint(QxLvDeviceHandle handle, uint8_t* keep);
/* Sets the Y range [low, high] outside which the tool drops points (filter selector 2). */
QXLV_API int QxLv_SetLaserFilterExceptYRange(QxLvDeviceHandle handle, double low, double high);
/* Hands the tool its laser standard: countA rectangles listA and countB rectangles listB (image pixels, caller
 * memory, copied) and value truncated toward zero. On success, when the calibrated height filter is on, its range is
 * copied to the plain height filter. Codes: keErrorCode_NullParam for a null list or a count of 0 or below, or a
 * value outside the int range. */
QXLV_API int QxLv_SetLaserStandard(QxLvDeviceHandle handle, const SQxLvROIRect* listA, int countA,
                                   const SQxLvROIRect* listB, int countB, double value);
/* Clears the tool's laser standard; on success, when the plain height filter is on, its range is copied to the
 * calibrated height filter. */
QXLV_API int QxLv_ClearLaserStandard(QxLvDeviceHandle handle);
/* Saves the tool's current result to the file at path (a frame dump); does nothing without a tool, a result or a
 * path. */
QXLV_API void QxLv_SaveLaserResult(QxLvDeviceHandle handle, const char* path);
/* Copies the float image positions of the tool's current result: *count holds the capacity of points (caller
 * memory) on entry and the number available on return; at most the capacity is copied. Codes: keErrorCode_NoResult
 * without a current result (also before QxLv_Init and for a null handle). */
QXLV_API int QxLv_GetLaser2DFResult(QxLvDeviceHandle handle, SQxLv2DPositionF* points, int* count);

/* logistics tool */
/* The inverse of the calibration transform of the handle's logistics tool (tool slot 22): its first three rows
 * (rotation and translation, row by row; the fourth row of the 4 x 4 inverse is 0 0 0 1) into matrix (caller's
 * 12 doubles). Codes: keErrorCode_ToolNotBound (no logistics tool bound). */
QXLV_API int QxLv_QueryLogisticsInverseRT(QxLvDeviceHandle handle, double matrix[3][4]);
/* Sets the maximum deviation of the handle's circle tool (QxLvCircle.h) and gives every deviation of its parameter
 * list that value (sent with the next update or detection); the board's units. Codes:
 * keErrorCode_InvalidMulDevHandle when no circle tool is bound to the handle. */
QXLV_API int QxLv_SetCircleMaxRDeviation(QxLvDeviceHandle handle, int deviation);

#endif

/* Laser line detection: the laser tool bound to a device handle.
 *
 * QxLv_BeginDetectLaser binds a tool; it lives until QxLv_EndDetectLaser, a
 * later Begin or QxLv_CloseDevice (each stops a running detection first).
 * One line: QxLv_DetectLaser, then the result getters. Continuous lines:
 * QxLv_StartAutoDetectEx (line callback) or QxLv_StartAutoDetect (point
 * callback) until QxLv_StopAutoDetect. Callbacks run on a library thread;
 * what they receive is valid only until they return.
 *
 * Array getters: *count holds the capacity on entry and the number available
 * on return; at most the capacity is copied. Value getters return
 * keErrorCode_NullBuffer for a null out pointer, keErrorCode_ToolNotBound
 * without a bound tool. */
#ifndef QXLVDETECTLASER_H
#define QXLVDETECTLASER_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvTypes.h"

/* Filter selectors: bit groups 0x00F, 0x0F0 and 0xF00 choose a stored range
 * {low, high}; 16 is the height filter (32 for a calibrated tool). */
#define QXLV_LASER_FILTER_HEIGHT 16u

/* Positioning of lines along X (QxLv_SetPointCloudProcMode). */
#define QXLV_POSITION_BY_SPEED 1
#define QXLV_POSITION_BY_ENCODER 2
#define QXLV_POSITION_BY_FIXED_STEP 3

/* Binds a laser line tool to the device (a bound tool is ended first). */
QXLV_API int QxLv_BeginDetectLaser(QxLvDeviceHandle handle);
/* Stops a running detection and releases the bound laser line tool. No result. */
QXLV_API void QxLv_EndDetectLaser(QxLvDeviceHandle handle);
/* Takes one line: hands interval to the device (unit not stated by the sensor), then detects; read the line
 * with the result getters. */
QXLV_API int QxLv_DetectLaser(QxLvDeviceHandle handle, int interval);
/* Returns the points of the current line (layout 0); 0 without a line or tool. */
QXLV_API int QxLv_GetLaserResultPointCount(QxLvDeviceHandle handle);
/* Copies the image positions of the current line. points: caller's array; *count: capacity on entry, points
 * available on return. Codes: keErrorCode_NoResult. */
QXLV_API int QxLv_GetLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count);
/* Copies the 3D points of the current line (SQxLv3DPosition, sensor frame plus the line's X offset). points:
 * caller's array; *count: capacity on entry, points available on return. Codes: keErrorCode_NoResult. */
QXLV_API int QxLv_GetLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count);
/* Hands out the two images of the current line. left, right: each non-null one receives a new record that the
 * caller frees with QxLv_ReleaseImage. Codes: keErrorCode_NoResult. */
QXLV_API int QxLv_GetLaserImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right);
/* Sets the smallest slot depth the peak and valley search reports; unit of the point coordinates (not stated
 * by the sensor). */
QXLV_API int QxLv_SetLaserMinSlotDeep(QxLvDeviceHandle handle, double depth);
/* Returns the number of 3D peaks of the current peak and valley result; 0 on every failure. */
QXLV_API int QxLv_GetLaserSlotResultPeakPonitCount(QxLvDeviceHandle handle);
/* Returns the number of 3D valleys of the current peak and valley result; 0 on every failure. */
QXLV_API int QxLv_GetLaserSlotResultValleyPonitCount(QxLvDeviceHandle handle);
/* Copies the image positions of the peaks and valleys. Each array with its int* count: capacity on entry,
 * number available on return. -1 when the tool has no current result. Codes: keErrorCode_NoResult. */
QXLV_API int QxLv_GetLaserSlot2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* peaks, int* peakCount,
                                       SQxLv2DPosition* valleys, int* valleyCount);
/* Copies the 3D peaks and valleys. Each array with its int* count: capacity on entry, number available on
 * return. -1 when the tool has no current result. Codes: keErrorCode_NoResult. */
QXLV_API int QxLv_GetLaserSlot3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* peaks, int* peakCount,
                                       SQxLv3DPosition* valleys, int* valleyCount);
/* Starts continuous detection with the point callback: every line's points in layout 0 with their image
 * positions. The second argument is not used. Codes: keErrorCode_NullCallback. */
QXLV_API int QxLv_StartAutoDetect(QxLvDeviceHandle handle, int unused, QxLv_LaserPointCB callback, void* user);
/* Starts continuous detection with the line callback: every line (or every group of
 * QxLv_SetOutputLaserLinesEachTime lines) in layout type (0 to 7; EQxResultDataType). flip: 1 mirrors y (y =
 * -y), 0 keeps it. Codes: keErrorCode_InvalidParam for an unknown layout, keErrorCode_NullCallback,
 * keErrorCode_Busy while a detection runs. */
QXLV_API int QxLv_StartAutoDetectEx(QxLvDeviceHandle handle, EQxResultDataType type, uint32_t flip,
                                    QxLv_LaserLineCB callback, void* user);
/* Stops continuous detection and waits until the device has finished; on a sensor with an enabled swing
 * motor the wait for the end of the scan lasts at most 50 s. Codes: keErrorCode_InvalidDeviceHandle
 * without a bound tool; keErrorCode_Busy during a swing scan; keErrorCode_SwingWaitTimeout when the swing
 * scan did not report its end within the wait (detection is stopped all the same). */
QXLV_API int QxLv_StopAutoDetect(QxLvDeviceHandle handle);
/* Returns 1 while the device detects continuously (not capturing images), else 0. error: optional; receives
 * the result code. Codes: keErrorCode_InvalidDeviceHandle. */
QXLV_API uint8_t QxLv_IsAutoDetecting(QxLvDeviceHandle handle, int* error);
/* Hands out the device's last laser result image in *image; the caller frees it with QxLv_ReleaseImage. Codes:
 * keErrorCode_NullBuffer. */
QXLV_API int QxLv_GetAutoDetectResultSurface(QxLvDeviceHandle handle, SQxLvImageData** image);
/* Switches the sensor to the tracking scan, then starts as QxLv_StartAutoDetectEx (same arguments); on failure
 * the tracking scan is switched off again. Codes: keErrorCode_NullCallback. */
QXLV_API int QxLv_StartAutoDetectForTracking(QxLvDeviceHandle handle, EQxResultDataType type, uint32_t flip,
                                             QxLv_LaserLineCB callback, void* user);
/* Stops as QxLv_StopAutoDetect, then leaves the tracking scan; returns the stop's result. */
QXLV_API int QxLv_StopAutoDetectForTracking(QxLvDeviceHandle handle);
/* Sets and enables the height filter: points keep z in {no lower bound, height}; height in the unit of the
 * point coordinates (not stated by the sensor). */
QXLV_API int QxLv_ConfigLaserLineFilterHeight(QxLvDeviceHandle handle, double height);
/* Writes the height filter's upper bound (unit of the point coordinates (not stated by the sensor)) to
 * *height. Codes: keErrorCode_NullData for a null height; keErrorCode_FilterNotEnabled when it is off. */
QXLV_API int QxLv_GetLaserLineFilterHeight(QxLvDeviceHandle handle, double* height);
/* Sets the stored range {low, high} of a filter selector (see QXLV_LASER_FILTER_HEIGHT); range: two doubles in
 * the unit of the point coordinates (not stated by the sensor). For selector 16 a range outside the sensor's
 * work range gives keErrorCode_NullParam. Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_SetLaserLineFilterRange(QxLvDeviceHandle handle, uint32_t selector, double* range);
/* Copies the stored range {low, high} of a filter selector into range (two doubles, required). */
QXLV_API int QxLv_GetLaserLineFilterRange(QxLvDeviceHandle handle, uint32_t selector, double* range);
/* Switches the filter of a selector on (1) or off (0). */
QXLV_API int QxLv_EnableLaserLineFilter(QxLvDeviceHandle handle, uint32_t selector, uint8_t enable);
/* Returns 1 when the filter of a selector is on, else 0. error: optional; receives the result code. */
QXLV_API uint8_t QxLv_IsEnableLaserLineFilter(QxLvDeviceHandle handle, uint32_t selector, int* error);
/* Switches the height filter (selector 16) on (1) or off (0). */
QXLV_API int QxLv_EnableLaserLineFilterHeight(QxLvDeviceHandle handle, uint8_t enable);
/* Returns 1 when the height filter is on, else 0. error: optional; receives the result code. */
QXLV_API uint8_t QxLv_IsEnableLaserLineFilterHeight(QxLvDeviceHandle handle, int* error);
/* Sets the tool's largest allowed deviation of a point from its line; unit of the point coordinates (not
 * stated by the sensor). */
QXLV_API int QxLv_ConfigLaserLineMaxDeviation(QxLvDeviceHandle handle, double deviation);
/* Sets the X of the first line of a scan; unit of the point coordinates (not stated by the sensor). */
QXLV_API int QxLv_ConfigLaserBeginOffsetValue(QxLvDeviceHandle handle, double offset);
/* Sets the object speed used when lines are positioned by time (QXLV_POSITION_BY_SPEED): coordinate units per
 * second (the unit is not stated by the sensor). */
QXLV_API int QxLv_ConfigLaserObjRunSpeedValue(QxLvDeviceHandle handle, double speed);
/* Writes the object speed (coordinate units per second) to *speed. */
QXLV_API int QxLv_GetLaserObjRunSpeedValue(QxLvDeviceHandle handle, double* speed);
/* Sets the roller radius used by the tool; unit of the point coordinates (not stated by the sensor). */
QXLV_API int QxLv_ConfigLaserRollerRadius(QxLvDeviceHandle handle, double radius);
/* Writes the roller radius (unit of the point coordinates (not stated by the sensor)) to *radius. */
QXLV_API int QxLv_GetLaserRollerRadius(QxLvDeviceHandle handle, double* radius);
/* Sets how lines are placed along X: QXLV_POSITION_BY_SPEED, _BY_ENCODER or _BY_FIXED_STEP. */
QXLV_API int QxLv_SetPointCloudProcMode(QxLvDeviceHandle handle, int mode);
/* Writes the positioning mode (QXLV_POSITION_*) to *mode. */
QXLV_API int QxLv_GetPointCloudProcMode(QxLvDeviceHandle handle, int* mode);
/* Sets the direction the object runs in (the values are not stated by the sensor). */
QXLV_API int QxLv_SetLaserObjRunDirection(QxLvDeviceHandle handle, int direction);
/* Writes the object's run direction to *direction. */
QXLV_API int QxLv_GetLaserObjRunDirection(QxLvDeviceHandle handle, int* direction);
/* Sets the X step between lines for QXLV_POSITION_BY_FIXED_STEP; unit of the point coordinates (not stated by
 * the sensor). Codes: keErrorCode_InvalidParam for a value that is not finite. */
QXLV_API int QxLv_SetLaserLineFixedStep(QxLvDeviceHandle handle, double step);
/* Writes the fixed X step (unit of the point coordinates (not stated by the sensor)) to *step. */
QXLV_API int QxLv_GetLaserLineFixedStep(QxLvDeviceHandle handle, double* step);
/* Sets how encoder parameters are given (resolution or distance per pulse; values not stated by the sensor). */
QXLV_API int QxLv_SetLaserEncoderParamType(QxLvDeviceHandle handle, int type);
/* Writes the encoder parameter type to *type. */
QXLV_API int QxLv_GetLaserEncoderParamType(QxLvDeviceHandle handle, int* type);
/* Sets the encoder resolution (pulses; the unit is not stated by the sensor). */
QXLV_API int QxLv_SetLaserEncoderResolution(QxLvDeviceHandle handle, int resolution);
/* Writes the encoder resolution to *resolution. */
QXLV_API int QxLv_GetLaserEncoderResolution(QxLvDeviceHandle handle, int* resolution);
/* Sets the distance the object moves per encoder pulse; unit of the point coordinates (not stated by the
 * sensor). */
QXLV_API int QxLv_SetLaserEncoderDistancePerPulse(QxLvDeviceHandle handle, double distance);
/* Writes the distance per encoder pulse (unit of the point coordinates (not stated by the sensor)) to
 * *distance. */
QXLV_API int QxLv_GetLaserEncoderDistancePerPulse(QxLvDeviceHandle handle, double* distance);
/* Sets the tool's capture interval (unit not stated by the sensor). */
QXLV_API int QxLv_SetLaserCaptureInterval(QxLvDeviceHandle handle, int interval);
/* Writes the tool's capture interval to *interval. */
QXLV_API int QxLv_GetLaserCaptureInterval(QxLvDeviceHandle handle, int* interval);
/* Switches point filling on (1: one slot per image row, empty rows zero-filled) or off (0). */
QXLV_API int QxLv_EnableFillLaserPoint(QxLvDeviceHandle handle, uint8_t enable);
/* Writes 1 to *enable when point filling is on, else 0. */
QXLV_API int QxLv_IsEnableFillLaserPoint(QxLvDeviceHandle handle, uint8_t* enable);
/* Sets how many lines one line callback gathers (below 2: one line per call). */
QXLV_API int QxLv_SetOutputLaserLinesEachTime(QxLvDeviceHandle handle, int lines);
/* Writes the number of lines per line callback to *lines. */
QXLV_API int QxLv_GetOutputLaserLinesEachTime(QxLvDeviceHandle handle, int* lines);
/* Writes the mean, smallest and largest z of count points to each non-null output. Needs no QxLv_Init and no
 * handle; nothing happens when all three outputs are null. No result. */
QXLV_API void QxLv_CalcLaserZHeight(const SQxLv3DPosition* points, int count, double* mean, double* minimum,
                                    double* maximum);

/* Callback integer widths and the records they carry are frozen. */
QXLV_STATIC_ASSERT(sizeof(EQxResultDataType) == 4, "EQxResultDataType is 32 bits");
QXLV_STATIC_ASSERT(sizeof(SQxLaserLineData) == 72, "SQxLaserLineData is 72 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineData, nPointCount) == 16, "nPointCount at 16");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineData, nFrameIndex) == 40, "nFrameIndex at 40");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineData, nTimeStamp) == 48, "nTimeStamp at 48");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineData, fSwingAngle) == 60, "fSwingAngle at 60");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineImageData, pLeft) == 72, "pLeft at 72");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineImageData, pResult) == 96, "pResult at 96");
QXLV_STATIC_ASSERT(offsetof(SQxLaserLineTearData, pLeftTearPoints) == 80, "pLeftTearPoints at 80");
QXLV_STATIC_ASSERT(offsetof(SQxLv2DPosition, left) == 4, "image x at 4");
QXLV_STATIC_ASSERT(offsetof(SQxLv3DPosition, x) == 8, "x at 8");
#undef QXLV_LASER_ASSERT

#endif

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

QXLV_API int QxLv_BeginDetectLaser(QxLvDeviceHandle handle);
QXLV_API void QxLv_EndDetectLaser(QxLvDeviceHandle handle);
/* One line; interval is handed to the device first. */
QXLV_API int QxLv_DetectLaser(QxLvDeviceHandle handle, int interval);
/* Points of the current line; 0 without one. */
QXLV_API int QxLv_GetLaserResultPointCount(QxLvDeviceHandle handle);
QXLV_API int QxLv_GetLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count);
QXLV_API int QxLv_GetLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count);
/* Each non-null output receives a record that QxLv_ReleaseImage frees. */
QXLV_API int QxLv_GetLaserImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right);
QXLV_API int QxLv_SetLaserMinSlotDeep(QxLvDeviceHandle handle, double depth);
QXLV_API int QxLv_GetLaserSlotResultPeakPonitCount(QxLvDeviceHandle handle);
QXLV_API int QxLv_GetLaserSlotResultValleyPonitCount(QxLvDeviceHandle handle);
QXLV_API int QxLv_GetLaserSlot2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* peaks, int* peakCount,
                                       SQxLv2DPosition* valleys, int* valleyCount);
QXLV_API int QxLv_GetLaserSlot3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* peaks, int* peakCount,
                                       SQxLv3DPosition* valleys, int* valleyCount);
/* Points of every line (layout 0) to callback; the second argument is not used. */
QXLV_API int QxLv_StartAutoDetect(QxLvDeviceHandle handle, int unused, QxLv_LaserPointCB callback, void* user);
/* Every line (or every group of QxLv_SetOutputLaserLinesEachTime lines) in
 * layout type to callback. */
QXLV_API int QxLv_StartAutoDetectEx(QxLvDeviceHandle handle, EQxResultDataType type, uint32_t flip,
                                    QxLv_LaserLineCB callback, void* user);
QXLV_API int QxLv_StopAutoDetect(QxLvDeviceHandle handle);
QXLV_API uint8_t QxLv_IsAutoDetecting(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_GetAutoDetectResultSurface(QxLvDeviceHandle handle, SQxLvImageData** image);
QXLV_API int QxLv_StartAutoDetectForTracking(QxLvDeviceHandle handle, EQxResultDataType type, uint32_t flip,
                                             QxLv_LaserLineCB callback, void* user);
QXLV_API int QxLv_StopAutoDetectForTracking(QxLvDeviceHandle handle);
/* The height filter: range {no lower bound, height}. */
QXLV_API int QxLv_ConfigLaserLineFilterHeight(QxLvDeviceHandle handle, double height);
QXLV_API int QxLv_GetLaserLineFilterHeight(QxLvDeviceHandle handle, double* height);
/* range: two doubles {low, high}. */
QXLV_API int QxLv_SetLaserLineFilterRange(QxLvDeviceHandle handle, uint32_t selector, double* range);
QXLV_API int QxLv_GetLaserLineFilterRange(QxLvDeviceHandle handle, uint32_t selector, double* range);
QXLV_API int QxLv_EnableLaserLineFilter(QxLvDeviceHandle handle, uint32_t selector, uint8_t enable);
QXLV_API uint8_t QxLv_IsEnableLaserLineFilter(QxLvDeviceHandle handle, uint32_t selector, int* error);
QXLV_API int QxLv_EnableLaserLineFilterHeight(QxLvDeviceHandle handle, uint8_t enable);
QXLV_API uint8_t QxLv_IsEnableLaserLineFilterHeight(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_ConfigLaserLineMaxDeviation(QxLvDeviceHandle handle, double deviation);
/* X of the first line of a scan. */
QXLV_API int QxLv_ConfigLaserBeginOffsetValue(QxLvDeviceHandle handle, double offset);
/* Object speed for positioning by time (distance per second). */
QXLV_API int QxLv_ConfigLaserObjRunSpeedValue(QxLvDeviceHandle handle, double speed);
QXLV_API int QxLv_GetLaserObjRunSpeedValue(QxLvDeviceHandle handle, double* speed);
QXLV_API int QxLv_ConfigLaserRollerRadius(QxLvDeviceHandle handle, double radius);
QXLV_API int QxLv_GetLaserRollerRadius(QxLvDeviceHandle handle, double* radius);
QXLV_API int QxLv_SetPointCloudProcMode(QxLvDeviceHandle handle, int mode);
QXLV_API int QxLv_GetPointCloudProcMode(QxLvDeviceHandle handle, int* mode);
QXLV_API int QxLv_SetLaserObjRunDirection(QxLvDeviceHandle handle, int direction);
QXLV_API int QxLv_GetLaserObjRunDirection(QxLvDeviceHandle handle, int* direction);
QXLV_API int QxLv_SetLaserLineFixedStep(QxLvDeviceHandle handle, double step);
QXLV_API int QxLv_GetLaserLineFixedStep(QxLvDeviceHandle handle, double* step);
QXLV_API int QxLv_SetLaserEncoderParamType(QxLvDeviceHandle handle, int type);
QXLV_API int QxLv_GetLaserEncoderParamType(QxLvDeviceHandle handle, int* type);
QXLV_API int QxLv_SetLaserEncoderResolution(QxLvDeviceHandle handle, int resolution);
QXLV_API int QxLv_GetLaserEncoderResolution(QxLvDeviceHandle handle, int* resolution);
QXLV_API int QxLv_SetLaserEncoderDistancePerPulse(QxLvDeviceHandle handle, double distance);
QXLV_API int QxLv_GetLaserEncoderDistancePerPulse(QxLvDeviceHandle handle, double* distance);
QXLV_API int QxLv_SetLaserCaptureInterval(QxLvDeviceHandle handle, int interval);
QXLV_API int QxLv_GetLaserCaptureInterval(QxLvDeviceHandle handle, int* interval);
QXLV_API int QxLv_EnableFillLaserPoint(QxLvDeviceHandle handle, uint8_t enable);
QXLV_API int QxLv_IsEnableFillLaserPoint(QxLvDeviceHandle handle, uint8_t* enable);
QXLV_API int QxLv_SetOutputLaserLinesEachTime(QxLvDeviceHandle handle, int lines);
QXLV_API int QxLv_GetOutputLaserLinesEachTime(QxLvDeviceHandle handle, int* lines);
/* z statistics of count points; needs no QxLv_Init. Nothing happens when all
 * three outputs are null. */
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

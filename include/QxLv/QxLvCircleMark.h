/* Circle-mark detection: the infrared-mark tool bound to a device handle (detection types 18 and 19), its
 * settings, single detections and continuous detection with a callback. */
#ifndef QXLV_CIRCLEMARK_H
#define QXLV_CIRCLEMARK_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"

/* One mark (176 bytes, little-endian). x, y, z in millimetres in the sensor's frame. Records from the sensor
 * leave the reserved bytes 0; records from a control board pass them on as the board sent them. */
struct SQxCircleMarkPosInfo {
    int32_t nSeqId;         /* sequence id of a traced mark; -1 for a mark of an ordinary frame */
    uint8_t reserved0[12];
    double x;
    double y;
    double z;
    uint32_t nTag;          /* the tag word as the sensor sends it (0 for traced marks) */
    uint8_t reserved1[124];
    uint32_t nTagLow;       /* the low byte of the tag word; the sequence id for traced marks */
    uint8_t padding[4];
};

/* ---- The infrared-mark tool ----
 * Mark arrays come in mark order: ascending y, equal y by ascending x, equal x by ascending z (traced marks:
 * in the order the sensor sent them). Every member but QxLv_BeginDetectCircleMark addresses the tool bound
 * under type 18. Common codes: keErrorCode_NotInitialized (before QxLv_Init), keErrorCode_NullHandle (null or
 * closed handle). */

/* Binds a new infrared-mark tool to the handle: flag non-zero under type 18 (board algorithm variant 1),
 * zero under type 19 (variant 2; no other member reaches that tool). A tool bound before under the same type
 * is stopped and replaced. The device must be a control board or a built-in sensor with the infrared-mark
 * capability. Codes: keErrorCode_CreateToolFailed. */
QXLV_API int QxLv_BeginDetectCircleMark(QxLvDeviceHandle handle, uint8_t flag);
/* Sets the diameter of the marks to find (the sensor's unit, pixels). Returns the tool's code; -1 without a
 * tool. */
QXLV_API int QxLv_SetCircleMarkDiameter(QxLvDeviceHandle handle, int diameter);
/* Sets the saturation value of the mark program (sensor register 0x610000; the sensor's range). Returns the
 * tool's code; -1 without a tool; keErrorCode_NotSupported on a control board. */
QXLV_API int QxLv_SetCircleMarkSatureate(QxLvDeviceHandle handle, int value);
/* Returns the saturation value (-1 when it cannot be read) and writes the tool's code to *status when status
 * is not null; without a tool (or a failing guard) -1 and *status untouched. */
QXLV_API int QxLv_GetCircleMarkSatureate(QxLvDeviceHandle handle, int* status);
/* Takes one mark frame as the tool's current result (replacing the one before). Returns the capture's code;
 * keErrorCode_Busy while the sensor streams; -1 without a tool. */
QXLV_API int QxLv_DetectCircleMark(QxLvDeviceHandle handle);
/* The number of marks of the current result; 0 without library, handle, tool or result. No guards. */
QXLV_API int QxLv_GetCircleMarkResultPointCount(QxLvDeviceHandle handle);
/* Copies the marks of the current result into marks (caller memory): *count holds its capacity in records on
 * entry and the number of marks on return; at most the capacity is copied; a null count copies nothing. No
 * guards. Returns 0 when a result exists, keErrorCode_NoResult otherwise. */
QXLV_API int QxLv_GetCircleMark3DResult(QxLvDeviceHandle handle, SQxCircleMarkPosInfo* marks, int* count);
/* Starts continuous detection: callback gets every result's marks (valid only during the call), their count
 * and user, on the sensor's receive or processing thread; it may stop or end this tool and close the handle. With
 * tracing on, the sensor must run at 120 frames per second. A failed enable keeps the callback registered
 * until the next stop. Codes: keErrorCode_NullCallback, keErrorCode_ToolNotBound (no tool),
 * keErrorCode_NotSupported (a control board), keErrorCode_FrameRateMismatch (tracing at another rate), the
 * frame rate's and the stream's codes. */
QXLV_API int QxLv_StartAutoDetectCircleMark(QxLvDeviceHandle handle, QxLv_CircleMarkResultCB callback, void* user);
/* Stops continuous detection and drops the callback; once it returns no callback runs. Returns the stop's
 * code; keErrorCode_ToolNotBound without a tool. */
QXLV_API int QxLv_StopAutoDetectCircleMark(QxLvDeviceHandle handle);
/* Stops and releases the tool bound under type 18; nothing without one or before QxLv_Init. */
QXLV_API void QxLv_EndDetectCircleMark(QxLvDeviceHandle handle);

#endif

/* Aggregate detection: the records the aggregate algorithm fills for the
 * caller at the end of a batch. The meaning of the fields is the aggregate
 * library's own; the layouts are fixed. */
#ifndef QXLV_AGGREGATE_H
#define QXLV_AGGREGATE_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvTypes.h"

/* The features of one aggregate (344 bytes). */
typedef struct SQxLaserAggregateData {
    int32_t nValue;
    char szBlock1[128];
    char szBlock2[128];
    double dValues[6];
    float fValues[3];
    uint8_t bFlag;
    int32_t nInts[4];
} SQxLaserAggregateData;

/* The two base texts and four mean values of a batch (272 bytes). */
typedef struct SQxLaserAggregateMeanInfo {
    char szBaseText1[128];
    char szBaseText2[128];
    float fMean[4];
} SQxLaserAggregateMeanInfo;

/* The values of one level (24 bytes). */
typedef struct SQxLaserAggregateLevelData {
    int32_t nValue1;
    int32_t nValue2;
    uint8_t reserved[4];
    float fValue1;
    float fValue2;
    float fValue3;
} SQxLaserAggregateLevelData;

/* ---- The aggregate detector (detection type 16) on a sensor of device type 2 or 4 ----
 * Lines whose points lie mostly nearer than the filter height (z below it, mm) show material; eleven such
 * lines in a row begin a batch, eleven lines without material end it, and at the end of a batch the
 * aggregate library counts and measures the pieces. Codes beyond the common ones: keErrorCode_ToolNotBound
 * (no detector bound to the handle). */

/* Binds a new aggregate detector to the handle (a detector bound before is stopped and replaced).
 * Codes: keErrorCode_CreateToolFailed (another device type, or the aggregate library cannot be loaded). */
QXLV_API int QxLv_BeginDetectAggregate(QxLvDeviceHandle handle);
/* Stops and releases the handle's aggregate detector; nothing without one or before QxLv_Init. */
QXLV_API void QxLv_EndDetectAggregates(QxLvDeviceHandle handle);
/* Takes one laser line of the sensor as the detector's current line (not filtered, not framed). Returns the
 * capture's code. */
QXLV_API int QxLv_DetectAggregateLaser(QxLvDeviceHandle handle);
/* The point count of the current line (0 without one). */
QXLV_API int QxLv_GetAggregateLaserResultPointCount(QxLvDeviceHandle handle);
/* Copies the image positions of the current line: *count in: capacity of points, out: the number available;
 * a null count copies nothing and returns 0. Codes: keErrorCode_NoResult (no current line). */
QXLV_API int QxLv_GetAggregateLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count);
/* Copies the points (mm) of the current line, as the 2D form. Codes: keErrorCode_NullParam (null count),
 * keErrorCode_NoResult. */
QXLV_API int QxLv_GetAggregateLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count);
/* Hands out the left and right images of the current line as new records in the global output image type
 * (either pointer may be null); the caller gives each back with QxLv_ReleaseImage. No guards: -89995 without
 * the library, handle or detector. Codes: keErrorCode_NoResult (no line or no images). */
QXLV_API int QxLv_GetAggregateImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right);
/* Sets the filter height (z in mm; points with z below it are kept). Codes: keErrorCode_Busy while detecting. */
QXLV_API int QxLv_ConfigAggregatesFilterHeight(QxLvDeviceHandle handle, double height);
/* Sets the belt speed (mm/s, magnitude of speed) and direction (0 forward, 1 reverse; other directions change
 * nothing): each line moves by its time since the previous line times the speed. Codes: keErrorCode_Busy. */
QXLV_API int QxLv_ConfigAggregateRunSpeed(QxLvDeviceHandle handle, int direction, double speed);
/* Hands the valid count (>= 0) to the aggregate algorithm (kept for the library; the count does not use it). */
QXLV_API int QxLv_ConfigAggregateValidCount(QxLvDeviceHandle handle, int count);
/* Lines (>= 0) left out at each end of a batch before the library counts it. */
QXLV_API int QxLv_ConfigExcludeLineCount(QxLvDeviceHandle handle, int count);
/* Batch mode when the low byte of flag is 1 (a batch runs from start to stop of continuous detection),
 * else framing by the lines. */
QXLV_API int QxLv_SwitchAggragateDetect(QxLvDeviceHandle handle, int flag);
/* Starts continuous detection: every line with material (in batch mode every line; and a Begin Work record
 * at the start and an End Work record at the stop, without points) reaches callback on the detector's own
 * thread with its batch status, its kept points (valid during the call) and user. flip 1 negates y of later
 * lines. The callback may stop or end the detector. A failed start keeps no callback.
 * Codes: keErrorCode_NullCallback. */
QXLV_API int QxLv_StartAutoDetectAggregates(QxLvDeviceHandle handle, int flip, QxLv_AggregateResultCB callback,
                                            void* user);
/* Stops continuous detection and drops the callback; lines still queued are dropped. */
QXLV_API int QxLv_StopAutoDetectAggregates(QxLvDeviceHandle handle);
/* 1 when the last batch has been counted, else 0 (also without library, handle or detector). */
QXLV_API uint8_t QxLv_IsRedayAggregateDetect(QxLvDeviceHandle handle);
/* Hands out the library's result image of the last batch as a new record (QxLv_ReleaseImage gives it back).
 * Codes: keErrorCode_AlgoNotReady (not counted yet, or busy), keErrorCode_TooFewLines (no aggregate), -1. */
QXLV_API int QxLv_GetAggregateResultImage(QxLvDeviceHandle handle, SQxLvImageData** image);
/* The features of the aggregate at point (x, y) of the result image into *out (caller's record). No guards.
 * Codes: as QxLv_GetAggregateResultImage, keErrorCode_NullParam, the library's own. */
QXLV_API int QxLv_GetAggregateInfoFromPosition(QxLvDeviceHandle handle, int x, int y, SQxLaserAggregateData* out);
/* The features of aggregate index (0 .. count - 1) into *out. No guards. Codes: as above. */
QXLV_API int QxLv_GetAggregateInfoFromIndex(QxLvDeviceHandle handle, int index, SQxLaserAggregateData* out);
/* The number of aggregates of the last batch (0 before it was counted or while it is counted). No guards. */
QXLV_API int QxLv_GetAggregateResultCount(QxLvDeviceHandle handle);
/* Has the library save aggregate index to the file path. No guards. Codes: as above, the library's own. */
QXLV_API int QxLv_SaveAggregateImage(QxLvDeviceHandle handle, int index, const char* path);
/* The two base texts and four mean values of the last batch into *out. No guards. Codes: as above. */
QXLV_API int QxLv_GetAggregateMeanInfo(QxLvDeviceHandle handle, SQxLaserAggregateMeanInfo* out);
/* The library's values of one level into *out. No guards. Codes: as above. */
QXLV_API int QxLv_GetAggregateLevelInfo(QxLvDeviceHandle handle, int level, SQxLaserAggregateLevelData* out);
/* Hands two base texts (null gives an empty text) to the library. Codes: keErrorCode_AlgoNotReady while a
 * batch is counted. */
QXLV_API int QxLv_SetAggregateBaseInfo(QxLvDeviceHandle handle, const char* first, const char* second);
/* The aggregate library's own object (not reference counted; valid while the detector is bound), or null.
 * No guards. */
QXLV_API void* QxLv_QueryAggregateInterface(QxLvDeviceHandle handle);

#endif

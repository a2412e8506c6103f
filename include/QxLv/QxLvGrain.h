/* Grain detection: the record the grain algorithm fills for each grain at the
 * end of a batch, and the exports of the grain detector. The meaning of the
 * summary values and of the eight points is the grain library's own; the
 * layout is fixed. */
#ifndef QXLV_GRAIN_H
#define QXLV_GRAIN_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvPoints.h"
#include "QxLvTypes.h"

/* One grain of a batch (240 bytes). */
struct SQxLaserGrainsData {
    int32_t nIndex;          /* index of the grain in the batch's answer, from 0 */
    float fValues[4];        /* the library's summary values 3, 1, 2 and 4, in this order */
    uint8_t reserved[28];    /* always zero */
    SQxLv3DPoint sPoints[8]; /* the library's eight grain points, in its order */
};
QXLV_STATIC_ASSERT(sizeof(struct SQxLaserGrainsData) == 240, "SQxLaserGrainsData is 240 bytes");

/* ---- The grain detector (detection type 14) on a sensor of device type 2 or 4 ----
 * Every line becomes a grain result: the points nearer than the filter height (z below it, mm) are kept, and
 * the line shows material when the mean z of all its points lies below the filter height. Eleven lines with
 * material in a row begin a batch (status Begin Work), the lines after it are Work, eleven lines without
 * material in a row end it (End Work, which carries the grain records), and the next line is Unknown again.
 * Codes beyond the common ones: keErrorCode_ToolNotBound (no detector bound to the handle, or for the
 * members without guards also no library or a null handle). */

/* Binds a new grain detector to the handle (a detector bound before is stopped and replaced).
 * Codes: keErrorCode_CreateToolFailed (another device type, or the grain library cannot be loaded). */
QXLV_API int QxLv_BeginDetectGrains(QxLvDeviceHandle handle);
/* Stops and releases the handle's grain detector; nothing without one or before QxLv_Init. */
QXLV_API void QxLv_EndDetectGrains(QxLvDeviceHandle handle);
/* Takes one laser line of the sensor as the detector's current line (not filtered, not framed, not passed to
 * the callback). Returns the capture's code. */
QXLV_API int QxLv_DetectGrainLaser(QxLvDeviceHandle handle);
/* The number of points of the grain detector's current line (0 without one). */
QXLV_API int QxLv_GetGrainLaserResultPointCount(QxLvDeviceHandle handle);
/* Copies the image positions of the current line into points (caller's array): *count in: its capacity,
 * out: the number available; a null count copies nothing and returns 0. Codes: keErrorCode_NoResult (no
 * current line). */
QXLV_API int QxLv_GetGrainLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count);
/* Copies the points (mm) of the current line, as the 2D form. Codes: keErrorCode_NullParam (null count, before
 * the detector is looked up), keErrorCode_NoResult. */
QXLV_API int QxLv_GetGrainLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count);
/* Hands out the left and right images of the current line as new records in the global output image type
 * (either pointer may be null); the caller gives each back with QxLv_ReleaseImage. No guards. Codes:
 * keErrorCode_NoResult (no library, handle, detector, line or images). */
QXLV_API int QxLv_GetGrainImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right);
/* Sets the filter height (z in mm, any value; points with z below it are kept); accepted also while detecting,
 * used from the next line on. */
QXLV_API int QxLv_ConfigGrainsFilterHeight(QxLvDeviceHandle handle, double height);
/* Sets the belt speed (mm/s, its magnitude is used) and direction (0 forward; any other value reverse): each
 * line moves in x by its time since the previous line times the speed. No guards. Codes: keErrorCode_Busy
 * while detecting. */
QXLV_API int QxLv_ConfigGrainRunSpeed(QxLvDeviceHandle handle, int direction, double speed);
/* The expected grain count of a batch (>= 0; a negative value is taken as 0): a batch with another count is
 * saved as an "Incorrect" dump when the profile "GrainProfile.ini" asks for it (DebugInfo:2). No guards. */
QXLV_API int QxLv_ConfigGrainValidCount(QxLvDeviceHandle handle, int count);
/* Lines (>= 0; a negative value is taken as 0) left out at each end of a batch before the library counts it.
 * No guards. */
QXLV_API int QxLv_ConfigGrainExcludeLineCount(QxLvDeviceHandle handle, int count);
/* Starts continuous detection: every line reaches callback on the detector's own thread with all its points
 * (laser, x offset taken out), its kept points (processed, numbered from 0, x offset included), its batch
 * status and the grain records (empty except on End Work), and user. The records and arrays are valid only
 * during the call; the return value is ignored. flip 1 negates y of later lines. The callback may stop or
 * end the detector. On a running detector nothing new starts, but the callback and flip are replaced. A
 * failed start keeps no callback. Codes: keErrorCode_NullCallback. */
QXLV_API int QxLv_StartAutoDetectGrains(QxLvDeviceHandle handle, int flip, QxLv_GrainResultCB callback, void* user);
/* Stops continuous detection and drops the callback; lines still queued are dropped. After it returns the
 * callback is not called again (unless it is called from the callback itself). */
QXLV_API int QxLv_StopAutoDetectGrains(QxLvDeviceHandle handle);

#endif

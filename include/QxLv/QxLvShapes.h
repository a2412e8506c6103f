/* Lines, rectangles and triangles found by a control board (device type 1),
 * and the object-centre handle.
 *
 * The library binds no tool of these three detection types (4, 5, 6): every
 * Begin function answers keErrorCode_CreateToolFailed and leaves the handle
 * without such a tool, so the setters and Detect answer -1, the counts 0 and
 * the result copies keErrorCode_NoResult. The records are the layouts the
 * board's results would have.
 *
 * Image points are pixels of the left and the right image (truncated toward
 * zero); 3D points and distances are in the board's calibrated unit (not
 * stated by the board). The extra values of each record are the board's own
 * (their meaning is not stated by the board). */
#ifndef QXLV_SHAPES_H
#define QXLV_SHAPES_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvPoints.h"
#include "QxLvTypes.h"

/* A rectangle size to look for (width, height; 16 bytes). */
typedef struct SQxLvSizeD {
    double dWidth;
    double dHeight;
} SQxLvSizeD;

/* A triangle to look for by its three sides (24 bytes). */
typedef struct SQxLvTriangleInfo {
    double dSide[3];
} SQxLvTriangleInfo;

/* A line: both ends in the left, then in the right image, and the board's
 * value (40 bytes). */
typedef struct SQxLv2DLineResult {
    SQxLv2DPoint sLeft[2];
    SQxLv2DPoint sRight[2];
    double dValue;
} SQxLv2DLineResult;

/* A line: both ends in 3D and the board's value (56 bytes). */
typedef struct SQxLv3DLineResult {
    SQxLv3DPoint sPoint[2];
    double dValue;
} SQxLv3DLineResult;

/* A rectangle: its four corners in the left, then the right image, and four
 * values of the board (96 bytes). */
typedef struct SQxLv2DRectResult {
    SQxLv2DPoint sLeft[4];
    SQxLv2DPoint sRight[4];
    double dValues[4];
} SQxLv2DRectResult;

/* A rectangle: four corners in 3D and four values of the board (128 bytes). */
typedef struct SQxLv3DRectResult {
    SQxLv3DPoint sPoint[4];
    double dValues[4];
} SQxLv3DRectResult;

/* A triangle: three corners in the left, then the right image, and three
 * values of the board (72 bytes). */
typedef struct SQxLv2DTriangleResult {
    SQxLv2DPoint sLeft[3];
    SQxLv2DPoint sRight[3];
    double dValues[3];
} SQxLv2DTriangleResult;

/* A triangle: three corners in 3D and three values of the board (96 bytes). */
typedef struct SQxLv3DTriangleResult {
    SQxLv3DPoint sPoint[3];
    double dValues[3];
} SQxLv3DTriangleResult;

QXLV_STATIC_ASSERT(sizeof(SQxLvSizeD) == 16, "SQxLvSizeD is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvTriangleInfo) == 24, "SQxLvTriangleInfo is 24 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DLineResult) == 40, "SQxLv2DLineResult is 40 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DLineResult) == 56, "SQxLv3DLineResult is 56 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DRectResult) == 96, "SQxLv2DRectResult is 96 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DRectResult) == 128, "SQxLv3DRectResult is 128 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DTriangleResult) == 72, "SQxLv2DTriangleResult is 72 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DTriangleResult) == 96, "SQxLv3DTriangleResult is 96 bytes");

/* ---- Lines (detection type 4). Each function except End answers the common codes first. ---- */

/* Binds a line tool to the handle. Codes: keErrorCode_CreateToolFailed (always: no such tool is made). */
QXLV_API int QxLv_BeginDetectLine(QxLvDeviceHandle handle);
/* Sets the distance window of the line search (min below max; board unit). -1 without a bound line tool; else the
 * tool's code. */
QXLV_API int QxLv_ConfigDetectLineDistance(QxLvDeviceHandle handle, int minDistance, int maxDistance);
/* Asks the board to find lines. -1 without a bound line tool; else the board's code. */
QXLV_API int QxLv_DetectLine(QxLvDeviceHandle handle);
/* The number of lines of the current result (0 without one). */
QXLV_API int QxLv_GetLineResultCount(QxLvDeviceHandle handle);
/* Copies the lines' image points: *count in: capacity of lines, out: the number available. -1 for a null
 * count. Codes: keErrorCode_NoResult (no current result; *count untouched). */
QXLV_API int QxLv_GetLine2DResult(QxLvDeviceHandle handle, SQxLv2DLineResult* lines, int* count);
/* Copies the lines in 3D, as QxLv_GetLine2DResult. */
QXLV_API int QxLv_GetLine3DResult(QxLvDeviceHandle handle, SQxLv3DLineResult* lines, int* count);
/* Releases the handle's line tool; nothing without one, for a null handle or before QxLv_Init. */
QXLV_API void QxLv_EndDetectLine(QxLvDeviceHandle handle);

/* ---- Rectangles (detection type 5), as the lines. ---- */

/* Binds a rectangle tool to the handle. Codes: keErrorCode_CreateToolFailed (always: no such tool is made). */
QXLV_API int QxLv_BeginDetectRect(QxLvDeviceHandle handle);
/* Sets the distance window of the rectangle search (min below max; board unit). -1 without a bound rectangle
 * tool; else the tool's code. */
QXLV_API int QxLv_ConfigDetectRectDistance(QxLvDeviceHandle handle, int minDistance, int maxDistance);
/* Hands the sizes to look for (count entries, copied) to the tool and asks the board to find rectangles.
 * -1 without a bound rectangle tool, for a negative count or null sizes with a count; else the board's code. */
QXLV_API int QxLv_DetectRect(QxLvDeviceHandle handle, const SQxLvSizeD* sizes, int count);
/* The number of rectangles of the current result (0 without one). */
QXLV_API int QxLv_GetRectResultCount(QxLvDeviceHandle handle);
/* Copies the rectangles' image points: *count in: capacity, out: the number available. -1 for a null count.
 * Codes: keErrorCode_NoResult (no current result; *count untouched). */
QXLV_API int QxLv_GetRect2DResult(QxLvDeviceHandle handle, SQxLv2DRectResult* rects, int* count);
/* Copies the rectangles in 3D, as QxLv_GetRect2DResult. */
QXLV_API int QxLv_GetRect3DResult(QxLvDeviceHandle handle, SQxLv3DRectResult* rects, int* count);
/* Releases the handle's rectangle tool; nothing without one, for a null handle or before QxLv_Init. */
QXLV_API void QxLv_EndDetectRect(QxLvDeviceHandle handle);

/* ---- Triangles (detection type 6), as the lines. ---- */

/* Binds a triangle tool to the handle. Codes: keErrorCode_CreateToolFailed (always: no such tool is made). */
QXLV_API int QxLv_BeginDetectTriangle(QxLvDeviceHandle handle);
/* Sets the distance window of the triangle search (min below max; board unit). -1 without a bound triangle
 * tool; else the tool's code. */
QXLV_API int QxLv_ConfigDetectTriangleDistance(QxLvDeviceHandle handle, int minDistance, int maxDistance);
/* Hands the triangles to look for (count entries, copied) to the tool and asks the board to find them. -1
 * without a bound triangle tool, for a negative count or null triangles with a count; else the board's code. */
QXLV_API int QxLv_DetectTriangle(QxLvDeviceHandle handle, const SQxLvTriangleInfo* triangles, int count);
/* The number of triangles of the current result (0 without one). */
QXLV_API int QxLv_GetTriangleResultCount(QxLvDeviceHandle handle);
/* Copies the triangles' image points: *count in: capacity, out: the number available. -1 for a null count.
 * Codes: keErrorCode_NoResult (no current result; *count untouched). */
QXLV_API int QxLv_GetTriangle2DResult(QxLvDeviceHandle handle, SQxLv2DTriangleResult* triangles, int* count);
/* Copies the triangles in 3D, as QxLv_GetTriangle2DResult. */
QXLV_API int QxLv_GetTriangle3DResult(QxLvDeviceHandle handle, SQxLv3DTriangleResult* triangles, int* count);
/* Releases the handle's triangle tool; nothing without one, for a null handle or before QxLv_Init. */
QXLV_API void QxLv_EndDetectTriangle(QxLvDeviceHandle handle);

/* ---- The object-centre handle: reserved, does nothing. ---- */

/* Answers a null handle whatever the argument (not read); needs no QxLv_Init. */
QXLV_API void* QxLv_CreateObjCenterHandle(const void* param);
/* Does nothing (the handle is not read). */
QXLV_API void QxLv_DestroyObjectCenterHandle(void* handle);

#endif

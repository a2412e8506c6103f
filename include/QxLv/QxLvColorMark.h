/* Colour-mark detection: coloured marks found in the stereo image pairs of a sensor, each with a tracking
 * identity, its 3D position, its image positions and its boxes in both images; and the conversion of points
 * between 3D and the two images with the device's Q matrix. */
#ifndef QXLV_COLORMARK_H
#define QXLV_COLORMARK_H
#include "QxLvPlatform.h"
#include <stddef.h>
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvPoints.h"
#include "QxLvTypes.h"

/* One mark (80 bytes). */
struct SQxLvColorMarkResult {
    int32_t nID;          /* tracking identity: kept by the mark nearest to its last 3D position */
    uint8_t pad[4];
    SQxLv3DPoint sPoint;  /* 3D position, mm */
    int32_t nLeftX;       /* centre in the left image, pixels (truncated towards zero) */
    int32_t nLeftY;
    int32_t nRightX;      /* centre in the right image, pixels (truncated towards zero) */
    int32_t nRightY;
    SQxLvROIRect sLeftRect;  /* box in the left image, pixels, inclusive */
    SQxLvROIRect sRightRect; /* box in the right image */
};
QXLV_STATIC_ASSERT(sizeof(SQxLvColorMarkResult) == 80, "SQxLvColorMarkResult is 80 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLvColorMarkResult, sPoint) == 8, "SQxLvColorMarkResult layout");
QXLV_STATIC_ASSERT(offsetof(SQxLvColorMarkResult, nLeftX) == 32, "SQxLvColorMarkResult layout");
QXLV_STATIC_ASSERT(offsetof(SQxLvColorMarkResult, sLeftRect) == 48, "SQxLvColorMarkResult layout");
QXLV_STATIC_ASSERT(offsetof(SQxLvColorMarkResult, sRightRect) == 64, "SQxLvColorMarkResult layout");

/* ---- The colour-mark detector (detection type 13) ----
 * It runs on a sensor that sends image pairs: a smart camera (device type 3) or a built-in sensor (device
 * types 2 and 4) whose left and right images are colour (Bayer mosaics, taken 2 x 2 pixels at a time) or
 * 24-bit colour. The colour-mark library marks pixels of the hue window of the detection colour, pairs the
 * marks of the two images and places them in 3D; the detector then follows the marks from pair to pair: the
 * hue window moves to the hue found, the search regions shrink to the marks' boxes widened by the extension
 * length, and the identities follow the nearest 3D positions once a pair shows the expected mark count. */

/* Binds a new colour-mark detector to the handle (a detector bound before is stopped and replaced).
 * Codes: keErrorCode_CreateToolFailed (another device kind, the colour-mark library cannot be loaded, or the
 * algorithm object cannot be made). */
QXLV_API int QxLv_BeginDetectColorMark(QxLvDeviceHandle handle);
/* Stops and releases the handle's colour-mark detector; nothing without one or before QxLv_Init. */
QXLV_API void QxLv_EndDetectColorMark(QxLvDeviceHandle handle);
/* Pixels (>= 0; 50 at first) by which a mark's box is widened into its search region for the next pair.
 * Returns 0; -1 without a detector. */
QXLV_API int QxLv_ConfigColorMarkAutoROIExternLength(QxLvDeviceHandle handle, int length);
/* The number of marks expected per pair (>= 0, at most 64 are tracked; 0 at first: nothing is tracked).
 * Returns 0; -1 without a detector. */
QXLV_API int QxLv_SetColorMarkTrackPointCount(QxLvDeviceHandle handle, int count);
/* The detection colour: 1 red, 2 green, 3 blue (hue windows 330..30, 70..130, 200..240 degrees, or those of
 * "ColorMarkProfile.ini"); other values change nothing. Returns 0; -1 without a detector. */
QXLV_API int QxLv_ConfigColorMarkDetectColor(QxLvDeviceHandle handle, int colour);
/* The detection regions of the left and the right image (pixels; right and bottom exclusive), used from the
 * next start of continuous detection or the next QxLv_DetectColorMark. Both pointers must be valid; a null
 * one gives keErrorCode_NullParam. Returns 0; -1 without a detector. */
QXLV_API int QxLv_ConfigColorMarkROI(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right);
/* Takes one image pair from the sensor on the calling thread and finds its marks (no tracking); the result
 * becomes the current result. Not while continuous detection runs on a built-in sensor (keErrorCode_Busy).
 * Returns the capture's or the algorithm's code; -1 without a detector. */
QXLV_API int QxLv_DetectColorMark(QxLvDeviceHandle handle);
/* The number of marks of the current result (0 without one). No guards. */
QXLV_API int QxLv_GetResultColorMarkCount(QxLvDeviceHandle handle);
/* Copies the marks of the current result: *count in: capacity of out (records), out: the number of marks;
 * at most the capacity is copied. No guards. Codes: keErrorCode_NoResult (no current result, or no library,
 * handle or detector), -1 for a null count. */
QXLV_API int QxLv_GetColorMarkResult(QxLvDeviceHandle handle, SQxLvColorMarkResult* out, int* count);
/* Hands out the image pair of the current result as new records in the global output image type at the
 * device's output resolution (either pointer may be null; a side without an image stays untouched); the
 * caller gives each record back with QxLv_ReleaseImage. No guards. Codes: keErrorCode_NoResult (no current
 * result or no left image). */
QXLV_API int QxLv_GetColorMarkImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right);
/* Starts continuous detection: the sensor's image stream runs and every pair, the newest first (pairs that
 * wait while one is processed replace each other), gives one call of callback on the detector's own thread
 * with the marks, their count, the left and the right image (in the global output image type at the
 * device's output resolution; null when missing) and user; all valid only during the call, the return value
 * is not used. The callback may stop or end the detector. A second start restarts the stream. A failed start
 * keeps no callback. Codes: keErrorCode_NullCallback, keErrorCode_ToolNotBound, the stream's own. */
QXLV_API int QxLv_StartColorMarkAutoDetect(QxLvDeviceHandle handle, QxLv_ColorMarkResultCB callback, void* user);
/* Stops continuous detection and drops the callback; a pair still waiting is dropped.
 * Codes: keErrorCode_ToolNotBound, the stream's own. */
QXLV_API int QxLv_StopColorMarkAutoDetect(QxLvDeviceHandle handle);
/* Projects count 3D points (mm) into the left and right image with the device's Q matrix (pixels, rounded):
 * disparity d = (q11 - q15 z) / (q14 z), w = q14 d + q15, left = (x w - q3, y w - q7), right = left - (d, 0).
 * A point whose projection is not finite or does not fit 32 bits leaves its image points untouched. The
 * arrays hold count entries each (caller's). Codes: keErrorCode_NullHandle (no device), keErrorCode_NullParam
 * (a null array with count > 0), keErrorCode_NotSupported (another device kind), the Q-matrix read's own. */
QXLV_API int QxLv_Calc2DPointFrom3DPoint(QxLvDeviceHandle handle, const SQxLv3DPoint* points, SQxLv2DPoint* left,
                                         SQxLv2DPoint* right, int count);
/* The 3D points (mm) of count image point pairs: disparity = fixed disparity of the device + left x - right x,
 * taken as an unsigned 32-bit number (a right point to the right of the left one gives a huge disparity and a
 * z close to 0), w = q14 d + q15, x = (left x + q3) / w, y = (left y + q7) / w, z = q11 / w.
 * Codes: keErrorCode_NullHandle (no device, or a null array), keErrorCode_NotSupported, the Q-matrix read's
 * own. */
QXLV_API int QxLv_Calc3DPointFrom2DPoint(QxLvDeviceHandle handle, const SQxLv2DPoint* left, const SQxLv2DPoint* right,
                                         SQxLv3DPoint* points, int count);

#endif

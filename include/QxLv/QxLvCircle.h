/* Circle detection on a control board (device type 1): bind the circle tool
 * to a handle, edit the list of circle parameters that tell the board what to
 * look for (single circles, concentric circles, steel tubes), set its output
 * and third parameters, take single detections with deep copies of the found
 * objects in 3D and in the left and right images, and run continuous
 * detection with a QxLv_CircleResultCB.
 *
 * Unless a function says otherwise: before QxLv_Init keErrorCode_NotInitialized,
 * a null or closed handle keErrorCode_NullHandle, no circle tool bound to the
 * handle keErrorCode_InvalidMulDevHandle; the board's codes are passed on
 * unchanged. Without the control-board plug-in no handle holds a board and
 * QxLv_BeginDetectCircle answers keErrorCode_CreateToolFailed. The meaning of
 * the parameter values, of a circle's value and of its second and third
 * points is the board's; the library passes them through. */
#ifndef QXLVCIRCLE_H
#define QXLVCIRCLE_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvPoints.h"

/* Kinds of circle parameter (and of found object). */
typedef enum EQxLv3DCircleType {
    keLv3DCircleType_Circle = 3,           /* a single circle */
    keLv3DCircleType_ConcentricCircle = 4, /* concentric circles */
    keLv3DCircleType_SteelTube = 5         /* a steel tube */
} EQxLv3DCircleType;

/* One found circle in 3D (mm): the board's value, its centre, two further
 * points, and two lists of nPointCount points each. */
typedef struct SQxLv3DCircleResult {
    float fValue;
    SQxLv3DPointF sCenter;
    SQxLv3DPointF sPoint2;
    SQxLv3DPointF sPoint3;
    SQxLv3DPointF* pPoints1;
    SQxLv3DPointF* pPoints2;
    int32_t nPointCount;
} SQxLv3DCircleResult;

/* One found object in 3D: its kind (EQxLv3DCircleType, kept as an int),
 * two image rectangles and nCircleCount circles. */
struct SQxLv3DCircleObjectResult { /* named in QxLvDetection.h */
    int32_t eType;
    SQxLvROIRect sRect1;
    SQxLvROIRect sRect2;
    SQxLv3DCircleResult* pCircles;
    int32_t nCircleCount;
};

/* One found circle in the images (pixels): the value, the left and right
 * image points of the centre, and the left and right image points of the
 * circle's first point list (nPointCount each). */
typedef struct SQxLv2DCircleResult {
    double dValue;
    SQxLv2DPoint sLeftCenter;
    SQxLv2DPoint sRightCenter;
    SQxLv2DPoint* pLeftPoints;
    SQxLv2DPoint* pRightPoints;
    int32_t nPointCount;
} SQxLv2DCircleResult;

/* One found object in the images, laid out as SQxLv3DCircleObjectResult. */
struct SQxLv2DCircleObjectResult { /* named in QxLvDetection.h */
    int32_t eType;
    SQxLvROIRect sRect1;
    SQxLvROIRect sRect2;
    SQxLv2DCircleResult* pCircles;
    int32_t nCircleCount;
};

QXLV_STATIC_ASSERT(sizeof(SQxLv3DCircleResult) == 64, "SQxLv3DCircleResult is 64 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLv3DCircleResult, pPoints1) == 40, "pPoints1 at 40");
QXLV_STATIC_ASSERT(offsetof(SQxLv3DCircleResult, nPointCount) == 56, "nPointCount at 56");
QXLV_STATIC_ASSERT(sizeof(SQxLv3DCircleObjectResult) == 56, "SQxLv3DCircleObjectResult is 56 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLv3DCircleObjectResult, pCircles) == 40, "pCircles at 40");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DCircleResult) == 48, "SQxLv2DCircleResult is 48 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLv2DCircleResult, pLeftPoints) == 24, "pLeftPoints at 24");
QXLV_STATIC_ASSERT(sizeof(SQxLv2DCircleObjectResult) == 56, "SQxLv2DCircleObjectResult is 56 bytes");

/* Binds a circle tool to the handle's control board: the board is switched to circle detection and its
 * parameter list is read into the tool. Codes: keErrorCode_CreateToolFailed when the device is no control board
 * or refuses the detection. */
QXLV_API int QxLv_BeginDetectCircle(QxLvDeviceHandle handle);
/* Empties the tool's parameter list (sent with the next update or detection). */
QXLV_API int QxLv_ClearCircleDetectParam(QxLvDeviceHandle handle);
/* Appends a single circle {type 3, one value} to the list; its deviation becomes the tool's maximum deviation
 * (5 until QxLv_SetCircleMaxRDeviation). value is passed to the board as it is. */
QXLV_API int QxLv_AddCircleDetectParam(QxLvDeviceHandle handle, int value);
/* Appends concentric circles {type 4, count values} to the list; the deviations become the tool's maximum
 * deviation. values holds count entries (count 0 or more; a negative count or a null array with a count is
 * refused with keErrorCode_InvalidParam). */
QXLV_API int QxLv_AddConcentricCircleDetectParam(QxLvDeviceHandle handle, int* values, int count);
/* Replaces the list by one steel tube {type 5, values [value, value], deviations [5, 5]} and sends it to the
 * board; returns the update's code. */
QXLV_API int QxLv_SetSteelTubeDetectParam(QxLvDeviceHandle handle, int value);
/* Removes entry index (from 0) of the list. Codes: keErrorCode_OutOfRange for an index outside the list. */
QXLV_API int QxLv_RemoveCircleDetectParam(QxLvDeviceHandle handle, int index);
/* Sends the list to the board when it changed since it was last sent or read; 0 without a command otherwise. */
QXLV_API int QxLv_UpdateCircleDetectParam(QxLvDeviceHandle handle);
/* Returns the number of entries of the list (0 on failure); the code goes to the optional status. */
QXLV_API int QxLv_GetCircleDetectParamCount(QxLvDeviceHandle handle, int* status);
/* Returns the number of values of entry index (0 on failure); the code goes to the optional status
 * (keErrorCode_OutOfRange for an index outside the list). */
QXLV_API int QxLv_GetCircleDetectParamCircleCount(QxLvDeviceHandle handle, int index, int* status);
/* Reads entry index: its type into *type (required, keErrorCode_NullParam when null), its first
 * min(capacity, n) values and deviations into the arrays that are not null. Codes: keErrorCode_OutOfRange for an
 * index outside the list; keErrorCode_BufferTooSmall when capacity is below the entry's count (the first capacity
 * entries are still copied). */
QXLV_API int QxLv_GetCircleDetectParam(QxLvDeviceHandle handle, int index, int* type, int* values, int* deviations,
                                       int capacity);
/* Sends the output parameter to the board: value, and flag (on when its low byte is 1). */
QXLV_API int QxLv_SetCircleDetectOutputParam(QxLvDeviceHandle handle, int flag, double value);
/* Reads the board's output parameter into *value and *flag (1 or 0); both pointers required
 * (keErrorCode_NullParam). */
QXLV_API int QxLv_GetCircleDetectOutputParam(QxLvDeviceHandle handle, double* value, uint8_t* flag);
/* Sends the three floats of the third parameter to the board (required, keErrorCode_NullParam). */
QXLV_API int QxLv_SetCircleThirdDetectParam(QxLvDeviceHandle handle, float* values3);
/* Reads the board's third parameter into the three floats (required, keErrorCode_NullParam). */
QXLV_API int QxLv_GetCircleThirdDetectParam(QxLvDeviceHandle handle, float* values3);
/* Takes a single detection from the board (a changed list is sent first) and keeps it as the current result. */
QXLV_API int QxLv_DetectCircle(QxLvDeviceHandle handle);
/* Returns the number of objects of the current result; 0 without library, handle, tool or result. */
QXLV_API int QxLv_GetCircleResultCount(QxLvDeviceHandle handle);
/* Hands out a deep copy of the current result's objects in the images: *out receives a new array (null when there
 * are none, nothing allocated when out is null), *count (when not null) their number. Free it with
 * QxLv_ReleaseCircle2DResult and the same count. Codes: keErrorCode_NoResult without a current result. */
QXLV_API int QxLv_GetCircle2DResult(QxLvDeviceHandle handle, SQxLv2DCircleObjectResult** out, int* count);
/* Frees a copy made by QxLv_GetCircle2DResult: every circle's point lists, every object's circles and the array
 * (count objects, each with its own circle count); a null array does nothing. */
QXLV_API void QxLv_ReleaseCircle2DResult(SQxLv2DCircleObjectResult* objects, int count);
/* Hands out a deep copy of the current result's objects in 3D, by the rules of QxLv_GetCircle2DResult; free it
 * with QxLv_ReleaseCircle3DResult. */
QXLV_API int QxLv_GetCircle3DResult(QxLvDeviceHandle handle, SQxLv3DCircleObjectResult** out, int* count);
/* Frees a copy made by QxLv_GetCircle3DResult, as QxLv_ReleaseCircle2DResult. */
QXLV_API void QxLv_ReleaseCircle3DResult(SQxLv3DCircleObjectResult* objects, int count);
/* Hands out copies of the current result's images (converted to the library's output image type and size); each
 * non-null out pointer with an image receives a new record, freed with QxLv_ReleaseImage. Codes:
 * keErrorCode_NoResult without library, handle, tool, result or left image (no frame guards). */
QXLV_API int QxLv_GetCircleImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right);
/* Starts continuous detection with the list the board has: every result goes to callback with user, on the
 * library's capture thread, with the result's arrays and images (valid during the call only); the callback may
 * stop the detection or end the tool. Codes: keErrorCode_ToolNotBound without a tool, keErrorCode_NullCallback
 * for a null callback, keErrorCode_Busy while one runs; a start that fails keeps no callback. */
QXLV_API int QxLv_StartAutoDetectCircle(QxLvDeviceHandle handle, QxLv_CircleResultCB callback, void* user);
/* Stops continuous detection and drops the callback; once it returns the callback is not called again (from
 * inside the callback: after that call). Codes: keErrorCode_ToolNotBound without a tool. */
QXLV_API int QxLv_StopAutoDetectCircle(QxLvDeviceHandle handle);
/* Stops continuous detection and releases the handle's circle tool; returns 0 (keErrorCode_NotInitialized before
 * QxLv_Init). May be called from inside the callback. */
QXLV_API int QxLv_EndDetectCircle(QxLvDeviceHandle handle);

#endif

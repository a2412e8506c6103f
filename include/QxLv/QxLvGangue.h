/* Gangue sorting on a control board (device type 1): bind the gangue tool
 * to a handle, pass its settings to the board, take single detections with
 * their laser points and images, fetch the board's object list, and run
 * continuous detection that streams laser points to a QxLv_LaserPointCB
 * while the board's output stream is on.
 *
 * Unless a function says otherwise: before QxLv_Init keErrorCode_NotInitialized,
 * a null or closed handle keErrorCode_NullHandle, no gangue tool bound to the
 * handle keErrorCode_ToolNotBound; the board's codes are passed on unchanged.
 * Without the control-board plug-in no handle holds a board and
 * QxLv_BeginDetectGangue answers keErrorCode_CreateToolFailed. */
#ifndef QXLVGANGUE_H
#define QXLVGANGUE_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"

/* The detection parameters (24 bytes) and one detected object (200 bytes) in
 * the board's own layouts; the library passes them through unchanged. */
typedef struct SQxDetectGangueParam {
    uint8_t nData[24];
} SQxDetectGangueParam;
typedef struct SQxGangueObjectResult {
    uint8_t nData[200];
} SQxGangueObjectResult;
QXLV_STATIC_ASSERT(sizeof(SQxDetectGangueParam) == 24, "SQxDetectGangueParam is 24 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxGangueObjectResult) == 200, "SQxGangueObjectResult is 200 bytes");

/* Binds a gangue tool to the handle's control board (the board is switched to gangue detection). Codes:
 * keErrorCode_CreateToolFailed when the device is no control board or refuses the detection. */
QXLV_API int QxLv_BeginDetectGangue(QxLvDeviceHandle handle);
/* Sets the board's laser threshold (the board's units) without a tool. Codes: keErrorCode_NotSupported when the
 * device is no control board. */
QXLV_API int QxLv_SetGangueThres(QxLvDeviceHandle handle, int threshold);
/* Reads the board's laser threshold into *threshold without a tool (untouched on failure). Codes:
 * keErrorCode_NotSupported when the device is no control board. */
QXLV_API int QxLv_GetGangueThres(QxLvDeviceHandle handle, int* threshold);
/* Takes a single detection from the board (twice; the second is kept as the current result). */
QXLV_API int QxLv_DetectGangue(QxLvDeviceHandle handle, int unused);
/* Returns the number of points of the current result; 0 without library, handle, tool or result. */
QXLV_API int QxLv_GetGangueResultPointCount(QxLvDeviceHandle handle);
/* Copies the image positions of the current result's points: *count holds the capacity on entry and the number
 * available on return. Codes: keErrorCode_NoResult without library, handle, tool or result (no frame guards). */
QXLV_API int QxLv_GetGangue2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count);
/* Copies the 3D points (mm) of the current result, by the same rule and codes as QxLv_GetGangue2DResult. */
QXLV_API int QxLv_GetGangue3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count);
/* Hands out copies of the current result's images (converted to the library's output image type and size);
 * each non-null out pointer with an image receives a new record, freed with QxLv_ReleaseImage. Codes:
 * keErrorCode_NoResult without library, handle, tool, result or images (no frame guards). */
QXLV_API int QxLv_GetGangueImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right);
/* Sends the detection parameters to the board. */
QXLV_API int QxLv_SetGangueDetectParam(QxLvDeviceHandle handle, SQxDetectGangueParam* param);
/* Reads the board's detection parameters into *param. */
QXLV_API int QxLv_GetGangueDetectParam(QxLvDeviceHandle handle, SQxDetectGangueParam* param);
/* Starts the board's calibration of its gangue detection and returns the board's code. */
QXLV_API int QxLv_CalibrationGangue(QxLvDeviceHandle handle);
/* Sets the address of the sorting PLC: a 16-byte text buffer with a dotted address. */
QXLV_API int QxLv_SetGanguePLCNetwork(QxLvDeviceHandle handle, char* address);
/* Writes the PLC's address as dotted text into the 16-byte buffer (untouched on failure). */
QXLV_API int QxLv_GetGanguePLCNetwork(QxLvDeviceHandle handle, char* address);
/* Sets the board's point interval (points). */
QXLV_API int QxLv_SetGanguePointInterval(QxLvDeviceHandle handle, int interval);
/* Reads the board's point interval into *interval. */
QXLV_API int QxLv_GetGanguePointInterval(QxLvDeviceHandle handle, int* interval);
/* Sets the belt speed the board works with (mm per second). */
QXLV_API int QxLv_SetGangueConveyorBeltSpeed(QxLvDeviceHandle handle, double speed);
/* Reads the belt speed into *speed (mm per second). */
QXLV_API int QxLv_GetGangueConveyorBeltSpeed(QxLvDeviceHandle handle, double* speed);
/* Switches the board's base-height filter on (low byte 1) or off. */
QXLV_API int QxLv_EnableGangueFilterBaseHeight(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the base-height filter is on (the board's byte), else 0; the code goes to the optional status. */
QXLV_API int QxLv_IsEnableGangueFilterBaseHeight(QxLvDeviceHandle handle, int* status);
/* Copies the board's latest object list: *count holds the capacity on entry (at most that many records are
 * copied when objects is not null) and the list's size on return; a null count copies and writes nothing.
 * Returns 0. */
QXLV_API int QxLv_GetGangueObjResult(QxLvDeviceHandle handle, SQxGangueObjectResult* objects, int* count);
/* Starts continuous detection: the laser lines the board streams while its output is on go to callback with
 * user, on the library's capture thread; the callback may stop the detection or end the tool. Codes:
 * keErrorCode_NullCallback, keErrorCode_Busy when the detection runs already; a failed start keeps no callback. */
QXLV_API int QxLv_StartAutoDetectGangue(QxLvDeviceHandle handle, int unused, QxLv_LaserPointCB callback,
                                        void* user);
/* Stops continuous detection and drops the callback. */
QXLV_API int QxLv_StopAutoDetectGangue(QxLvDeviceHandle handle);
/* Unbinds the gangue tool from the handle (a detection still running is stopped first). */
QXLV_API void QxLv_EndDetectGangue(QxLvDeviceHandle handle);

#endif

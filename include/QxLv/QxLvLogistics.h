/* Logistics detection: parcels that a conveyor carries through the laser plane of a built-in sensor running
 * the logistics program. The logistics tool (detection type 22) is bound to a device handle; the sensor cuts
 * the stream of lines into objects and measures them, the tool gives every line its X offset along the belt
 * (mm), and every line reaches the caller's callback with its work status (1 an object begins, 3 an object is
 * complete and carries the measured objects, other values lines in between). On a sensor with a colour camera
 * each complete object can carry a clip of the colour image and the codes the code-reading package reads in
 * it. Most settings are settings of the sensor's program: a setter sends the value and keeps a copy when the
 * sensor took it; a getter of a kept value answers the copy and 0.
 *
 * Common codes of the members with a handle: keErrorCode_NotInitialized (before QxLv_Init), keErrorCode_NullHandle
 * (null or closed handle), keErrorCode_ToolNotBound (no logistics tool bound); every getter answers a null out
 * pointer with keErrorCode_NullParam before it looks for the tool. A setter returns the sensor's status of its
 * command (0 when taken) or the channel's code (keErrorCode_CommandTimeout, keErrorCode_DeviceOffline, ...). */
#ifndef QXLV_LOGISTICS_H
#define QXLV_LOGISTICS_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvPoints.h"
#include "QxLvTypes.h"

/* Binds a new logistics tool to the handle (a tool bound before is stopped and replaced). It reads the sensor's
 * settings, the calibration result and, with a colour camera, the colour data and the code reader. A sensor that
 * leaves cutting the stream into parcels to the host (capability 0x20) also gets the segmentation package
 * "parcelcutlinux" (looked up as every algorithm package is), which gets the belt height of the
 * calibration held when the tool is bound and the scan maximum lines of that moment; its lines and objects
 * reach the callback like those of a sensor that cuts on its own.
 * Codes: keErrorCode_CreateToolFailed (not a built-in sensor, no logistics program, or a sensor that wants the
 * stream cut on the host when the package cannot be loaded). */
QXLV_API int QxLv_BeginDetectLogistics(QxLvDeviceHandle handle);
/* Stops and releases the handle's logistics tool; nothing without one or before QxLv_Init. */
QXLV_API void QxLv_EndDetectLogistics(QxLvDeviceHandle handle);
/* The range of belt angles (degrees, any values; default -20 to 20) the extended calibration searches; a
 * minimum not below the maximum searches nothing (the angle found is 0). Returns 0. */
QXLV_API int QxLv_SetLogisticsCalibAngleRange(QxLvDeviceHandle handle, double minimum, double maximum);
/* The step of the angle search (degrees, > 0; default 0.2). Codes: keErrorCode_InvalidParam for a step <= 0 or
 * not a number (the step stays). */
QXLV_API int QxLv_SetLogisticsCalibAngleStep(QxLvDeviceHandle handle, double step);
/* Plain calibration: the sensor clears its calibration and calibrates the belt plane, and the tool reads the
 * result (base plane height, calibration matrix). Blocks for the three commands. Returns the first non-zero
 * status of the sensor's commands, else 0. */
QXLV_API int QxLv_LogisticsCalibration(QxLvDeviceHandle handle);
/* Extended calibration: the plain calibration, then detection runs until one complete object has passed; the
 * angle between the belt's run and the sensor's axes is found from the object's footprint, the calibration
 * matrix is turned by it and written back to the sensor. Blocks the caller until then or until
 * QxLv_LogisticsAbortCalibrationEx is called from another thread; callback receives the lines meanwhile (on
 * the tool's result thread, as with QxLv_StartLogisticsAutoDetect) and stays registered afterwards.
 * Codes: keErrorCode_NullParam for a null callback (tested before the handle); keErrorCode_Busy (detection runs);
 * keErrorCode_CalibrationAborted (aborted; the sensor's calibration is cleared); the sensor's status of a refused
 * command; -1 when no angle was found. */
QXLV_API int QxLv_LogisticsCalibrationEx(QxLvDeviceHandle handle, QxLv_LogisticsResultCB callback, void* user);
/* Ends a waiting QxLv_LogisticsCalibrationEx within about 1 ms. Returns 0. */
QXLV_API int QxLv_LogisticsAbortCalibrationEx(QxLvDeviceHandle handle);
/* Clears the sensor's belt calibration. Returns the sensor's status. */
QXLV_API int QxLv_ClearLogisticsCalibration(QxLvDeviceHandle handle);
/* *calibrated := 1 when the sensor holds a belt calibration, 0 otherwise (written only on success). Returns the
 * sensor's status. */
QXLV_API int QxLv_LogisticsIsCalibration(QxLvDeviceHandle handle, uint8_t* calibrated);
/* The height of the belt plane (mm) of the tool's calibration result. Returns 0. */
QXLV_API int QxLv_GetLogisticsBasePlaneHeight(QxLvDeviceHandle handle, double* height);
/* The filter height of the sensor's program (mm): points lower above the belt are not part of an object. */
QXLV_API int QxLv_SetLogisticsFilterHeight(QxLvDeviceHandle handle, double height);
/* The filter height (mm) the tool keeps: the sensor's at binding, then the last one the sensor took. Returns 0. */
QXLV_API int QxLv_GetLogisticsFilterHeight(QxLvDeviceHandle handle, double* height);
/* Restarts the X offset at x (mm): the next line on which an object begins starts at x with step 0 (lines
 * before it keep counting); the sensor is told too. Returns the sensor's status. */
QXLV_API int QxLv_ResetLogisticsBeginOffsetValue(QxLvDeviceHandle handle, double x);
/* The longest scan block (mm) after which the sensor ends an object on its own (default 99999999999, no limit). */
QXLV_API int QxLv_AutoStopForMaxScanBlockLen(QxLvDeviceHandle handle, double length);
/* The longest scan block (mm) the tool keeps. Returns 0. */
QXLV_API int QxLv_GetAutoStopForMaxScanBlockLen(QxLvDeviceHandle handle, double* length);
/* X total length (mm, default 99999999999): a line on which an object begins restarts the X offset at the begin
 * offset when its step plus the X offset would exceed it. */
QXLV_API int QxLv_AutoResetForXTotleLength(QxLvDeviceHandle handle, double length);
/* The X total length (mm) the tool keeps. Returns 0. */
QXLV_API int QxLv_GetAutoResetForXTotleLength(QxLvDeviceHandle handle, double* length);
/* Object interval (mm, default 99999999999): a line on which an object begins restarts the X offset when its
 * step exceeds it. */
QXLV_API int QxLv_AutoResetForObjectInterval(QxLvDeviceHandle handle, double interval);
/* The object interval (mm) the tool keeps. Returns 0. */
QXLV_API int QxLv_GetAutoResetForObjectInterval(QxLvDeviceHandle handle, double* interval);
/* Object time-out (milliseconds, default 99999999999): a line on which an object begins restarts the X offset
 * when more time has passed since the last complete object. */
QXLV_API int QxLv_AutoResetForObjectTimeOut(QxLvDeviceHandle handle, double milliseconds);
/* The object time-out (milliseconds) the tool keeps. Returns 0. */
QXLV_API int QxLv_GetAutoResetForObjectTimeOut(QxLvDeviceHandle handle, double* milliseconds);
/* The Y offset of the sensor's program (mm). */
QXLV_API int QxLv_SetLogisticsYDelta(QxLvDeviceHandle handle, double delta);
/* The Y offset (mm) the tool keeps. Returns 0. */
QXLV_API int QxLv_GetLogisticsYDelta(QxLvDeviceHandle handle, double* delta);
/* The fewest points an object must have (the value's 32 bits are sent as they are). */
QXLV_API int QxLv_SetLogisticsObjMinPoint(QxLvDeviceHandle handle, int points);
/* The fewest points of an object, as the tool keeps it. Returns 0. */
QXLV_API int QxLv_GetLogisticsObjMinPoint(QxLvDeviceHandle handle, uint32_t* points);
/* The height step (the sensor program's unit) at which touching objects are split. */
QXLV_API int QxLv_SetLogisticsSplitObjDeltaHeight(QxLvDeviceHandle handle, int delta);
/* The split height step, as the tool keeps it. Returns 0. */
QXLV_API int QxLv_GetLogisticsSplitObjDeltaHeight(QxLvDeviceHandle handle, uint32_t* delta);
/* The scan delay of the sensor's program (its unit; lines). */
QXLV_API int QxLv_SetLogisticsScanDelay(QxLvDeviceHandle handle, int delay);
/* The scan delay, as the tool keeps it. Returns 0. */
QXLV_API int QxLv_GetLogisticsScanDelay(QxLvDeviceHandle handle, uint32_t* delay);
/* The most lines of one object (lines; the value's 32 bits are sent as they are). */
QXLV_API int QxLv_SetLogisticsScanMaxLine(QxLvDeviceHandle handle, int lines);
/* The most lines of one object, as the tool keeps it. Returns 0. */
QXLV_API int QxLv_GetLogisticsScanMaxLine(QxLvDeviceHandle handle, uint32_t* lines);
/* Belt speed (mm/s): with a trigger mode other than 2 and 3 a line moves in x by its time since the previous
 * line times the speed. The setter returns 0 whatever the sensor answers (the copy changes only when the
 * sensor took it). */
QXLV_API int QxLv_SetLogisticsSpeed(QxLvDeviceHandle handle, double speed);
/* The belt speed (mm/s) the tool keeps. Returns 0. */
QXLV_API int QxLv_GetLogisticsSpeed(QxLvDeviceHandle handle, double* speed);
/* The run mode of the sensor's program (1: the caller gives the run signal; other values the program's). */
QXLV_API int QxLv_SetLogisticsRunMode(QxLvDeviceHandle handle, int mode);
/* The run mode the tool keeps (1 when the sensor never answered). Returns 0. */
QXLV_API int QxLv_GetLogisticsRunMode(QxLvDeviceHandle handle, int* mode);
/* Sends the run signal (the value's low byte) and restarts the X offset at the next object. Codes:
 * keErrorCode_NotSupported outside run mode 1 (nothing sent); otherwise the sensor's status. */
QXLV_API int QxLv_LogisticsGenRunSignal(QxLvDeviceHandle handle, int value);
/* Distance per encoder pulse (mm): with trigger mode 2 or 3 a line moves in x by its encoder distance. */
QXLV_API int QxLv_SetLogisticsEncodeDistance(QxLvDeviceHandle handle, float distance);
/* The distance per encoder pulse (mm) the tool keeps. Returns 0. */
QXLV_API int QxLv_GetLogisticsEncodeDistance(QxLvDeviceHandle handle, float* distance);
/* The package synchronisation type of the sensor's program (not kept: the getter asks the sensor and returns
 * its status). */
QXLV_API int QxLv_SetLogisticsPackageSyncType(QxLvDeviceHandle handle, int type);
/* Asks the sensor for its package synchronisation type; *type is written only on success. Returns the sensor's
 * status. */
QXLV_API int QxLv_GetLogisticsPackageSyncType(QxLvDeviceHandle handle, uint32_t* type);
/* Starts continuous detection: every line reaches callback (status, record, user) on the tool's result thread,
 * never on the caller's. The record, its points (mm, X offset included), its objects (status 3: corners and
 * points with the X offset of the line where the object began) with their codes and clips, and the colour image
 * are the library's and valid only during the call; the return value is ignored. The callback may stop or end
 * the tool or close the device. Codes: keErrorCode_NullCallback; keErrorCode_Busy when detection runs (the
 * first callback stays); keErrorCode_NullHandle (not a built-in sensor); the start's code (no callback kept). */
QXLV_API int QxLv_StartLogisticsAutoDetect(QxLvDeviceHandle handle, QxLv_LogisticsResultCB callback, void* user);
/* Stops continuous detection and drops the callback. Returns the stop's code. */
QXLV_API int QxLv_StopLogisticsAutoDetect(QxLvDeviceHandle handle);
/* Clip flags of complete objects: bit 0 attaches the object's clip of the colour image (in the global output
 * image type when that is Mono8, else in the colour image's type), bit 1 the image of each code of the first
 * list, bit 2 of the second. Codes: keErrorCode_NotSupported without a colour camera (nothing stored). */
QXLV_API int QxLv_EnableLogisticsOutputClipImageMode(QxLvDeviceHandle handle, int flags);
/* Which codes are read on complete objects: bit 0 the first list, bit 1 the second (0: none). Returns 0. */
QXLV_API int QxLv_SetLogisticsDetectDataType(QxLvDeviceHandle handle, int type);
/* The rectangle of the colour image (pixels; right and bottom exclusive) that count points (mm, as in an
 * object record before its X offset) cover once moved by offset (mm along the belt between the points and the
 * colour image). All zero on failure. *err (optional): 0; keErrorCode_NullHandle (no library, null handle or
 * not a built-in sensor); keErrorCode_InvalidMulDevHandle (no logistics tool bound). */
QXLV_API SQxLvROIRect QxLv_GetLogisticsRectFromPoints(QxLvDeviceHandle handle, SQxLv3DPoint* points, int count,
                                                      double offset, int* err);

#endif

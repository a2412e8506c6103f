/* 3D model object detection on a control board (device type 1): bind the
 * 3D-object tool to a handle, pass the distance range, thresholds, minimum
 * edge count and model entities to the board, take single detections and
 * hand out copies of one object's description and image result, its grab
 * point and the line results, and run continuous detection with a
 * QxLv_3DObjectResultCB. The records are those of QxLvDetection.h
 * (SQxLv3DObjectDesc, SQxLv3DObject2DResult) and QxLvShapes.h (line
 * results).
 *
 * Unless a function says otherwise: before QxLv_Init keErrorCode_NotInitialized,
 * a null or closed handle keErrorCode_NullHandle, no 3D-object tool bound to
 * the handle keErrorCode_InvalidMulDevHandle; the board's codes are passed on
 * unchanged. Without the control-board plug-in no handle holds a board and
 * QxLv_BeginDetect3DObject answers keErrorCode_CreateToolFailed. The units of
 * the distance range and thresholds are the board's. */
#ifndef QXLVOBJECT3D_H
#define QXLVOBJECT3D_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvShapes.h"

/* Binds a 3D-object tool to the handle's control board (the board is switched to the detection). Codes:
 * keErrorCode_CreateToolFailed when the device is no control board or refuses the detection. */
QXLV_API int QxLv_BeginDetect3DObject(QxLvDeviceHandle handle);
/* Sends the distance range (front, back) to the board; the tool keeps it once the board took it. */
QXLV_API int QxLv_ConfigDetect3DObjectDistance(QxLvDeviceHandle handle, int front, int back);
/* Sends the three thresholds (x, y, z) to the board. */
QXLV_API int QxLv_ConfigDetect3DObjectThres(QxLvDeviceHandle handle, double x, double y, double z);
/* Sends the minimum number of edges an object must show to the board. */
QXLV_API int QxLv_ConfigDetect3DObjectMinEdges(QxLvDeviceHandle handle, int edges);
/* Hands the board count model entities (caller memory, read during the call; the first 8 bytes of each entry are
 * passed as they are). Codes: keErrorCode_InvalidParam for a null description (before the tool is looked up) or a
 * negative count. */
QXLV_API int QXLV_SetDetectObject(QxLvDeviceHandle handle, SQxLv3DObjectDesc* objects, int count);
/* Takes a single detection from the board and keeps it as the current result. */
QXLV_API int QxLv_Detect3DObject(QxLvDeviceHandle handle);
/* Returns the number of objects of the current result. Codes: keErrorCode_NoResult when there is none. */
QXLV_API int QxLv_Get3DObjectResultCount(QxLvDeviceHandle handle);
/* Hands out a copy of the description of object index (from 0) of the current result: *out receives a new record
 * (grab point, points in mm, edge lines, faces; the first 8 bytes are not filled), freed with
 * QxLv_Release3DObject3DResult. Codes: keErrorCode_NullHandle for a null out pointer; keErrorCode_NoResult when
 * there is no result or no object at the index (nothing allocated). */
QXLV_API int QxLv_Get3DObject3DResult(QxLvDeviceHandle handle, int index, SQxLv3DObjectDesc** out);
/* Hands out a copy of the image result of object index (grab points and points in pixels, lines, faces), freed
 * with QxLv_Release3DObject2DResult; codes as QxLv_Get3DObject3DResult. */
QXLV_API int QxLv_Get3DObject2DResult(QxLvDeviceHandle handle, int index, SQxLv3DObject2DResult** out);
/* Frees a record of QxLv_Get3DObject3DResult and its arrays and sets *record to null; a null pointer or record
 * does nothing. Returns 0. */
QXLV_API int QxLv_Release3DObject3DResult(SQxLv3DObjectDesc** record);
/* Frees a record of QxLv_Get3DObject2DResult as QxLv_Release3DObject3DResult. Returns 0. */
QXLV_API int QxLv_Release3DObject2DResult(SQxLv3DObject2DResult** record);
/* Copies the grab point (mm) of object index of the current result into *point. Codes: keErrorCode_NullHandle for
 * a null point; keErrorCode_NoResult when there is no result or no object at the index. */
QXLV_API int QxLv_Get3DObjectResultGrabPoint(QxLvDeviceHandle handle, int index, SQxLv3DPoint* point);
/* Copies the image line results of the current result: *count holds the capacity of lines on entry and the number
 * available on return. Returns 0, -1 for a null count; keErrorCode_NoResult without a current result. */
QXLV_API int QxLv_Get3DObjectLine2DResult(QxLvDeviceHandle handle, SQxLv2DLineResult* lines, int* count);
/* Copies the 3D line results (mm) of the current result by the rule of QxLv_Get3DObjectLine2DResult. */
QXLV_API int QxLv_Get3DObjectLine3DResult(QxLvDeviceHandle handle, SQxLv3DLineResult* lines, int* count);
/* Starts continuous detection: every result goes to callback with user, on the library's capture thread, with the
 * objects' descriptions and image results (valid during the call only); the callback may stop the detection or end
 * the tool. Codes: keErrorCode_ToolNotBound without a tool, keErrorCode_NullCallback for a null callback,
 * keErrorCode_Busy while one runs; a start that fails keeps no callback. */
QXLV_API int QxLv_StartAutoDetect3DObject(QxLvDeviceHandle handle, QxLv_3DObjectResultCB callback, void* user);
/* Stops the continuous 3D-object detection and drops its callback; once it returns the callback is not called
 * again (from inside the callback: after that call). Codes: keErrorCode_ToolNotBound without a tool. */
QXLV_API int QxLv_StopAutoDetect3DObject(QxLvDeviceHandle handle);
/* Stops continuous detection and releases the handle's 3D-object tool; returns 0 (keErrorCode_NotInitialized before
 * QxLv_Init). May be called from inside the callback. */
QXLV_API int QxLv_EndDetect3DObject(QxLvDeviceHandle handle);

#endif

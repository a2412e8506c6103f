/*
 * Calibration data kept on a built-in sensor (device type 4), the inverse of
 * its calibration matrix, and the sensor's encoder, grey-value source,
 * colour-camera calibration, RGB-D post-processing and asynchronous colour
 * sampling. Included by QxLvDetect.h; see there for threads, common codes
 * and memory. Every function runs on the caller's thread and calls nothing
 * back; arrays passed in stay the caller's.
 */
#ifndef QXLV_CALIB_DATA_H
#define QXLV_CALIB_DATA_H

#include "QxLv/QxLvTypes.h"

/* ---- calibration data ---- */

/* Reads the calibration record (the colour calibration) stored on the sensor. buffer: receives length bytes
 * of the record's data; length: 0 .. the stored length (at most 1007). A record that is not framed as written,
 * or a length beyond the stored data, gives -1 and leaves buffer unchanged. Codes: keErrorCode_NotSupported for
 * a handle that is not such a sensor, keErrorCode_InvalidParam for a null buffer or a negative length. */
QXLV_API int QxLv_ReadColorCalibInfo(QxLvDeviceHandle handle, unsigned char* buffer, int length);
/* Reads the sensor's reference 3D point (three doubles, unit not stated by the sensor) into *ref, written only
 * on success. No library or handle check comes first: any failure of the handle answers
 * keErrorCode_NotSupported. Codes: keErrorCode_NullParam for a null ref. */
QXLV_API int QxLv_Read3DRef(QxLvDeviceHandle handle, SQxLv3DPoint* ref);
/* Writes the sensor's reference 3D point (three doubles, unit not stated by the sensor). Handle failures answer
 * keErrorCode_NotSupported as for QxLv_Read3DRef. Codes: keErrorCode_NullParam for a null ref. */
QXLV_API int QxLv_Write3DRef(QxLvDeviceHandle handle, const SQxLv3DPoint* ref);
/* Returns 1 when the sensor's calibration index says a stereo map was written to it, else 0. error: optional;
 * receives 0, or keErrorCode_NullHandle for a handle that is not such a sensor, keErrorCode_NotSupported when
 * it has no calibration data. */
QXLV_API int QxLv_IsDownloadMap(QxLvDeviceHandle handle, int* error);
/* Writes sparse map data to the sensor. kind: the map set, 0 or 1; part: non-zero for the first map of the
 * set, 0 for the second; data: length bytes (length >= 0). Codes: keErrorCode_ToolNotBound (-89995) for a
 * handle that is not such a sensor or a sensor without sparse maps (nothing is written),
 * keErrorCode_InvalidParam for a kind other than 0 or 1, a null data or a negative length. */
QXLV_API int QxLv_WriteSparseMapData(QxLvDeviceHandle handle, int kind, int part, const unsigned char* data,
                                     int length);
/* Reads sparse map data from the sensor into buffer (length bytes); kind and part as for
 * QxLv_WriteSparseMapData. Codes: as for QxLv_WriteSparseMapData. */
QXLV_API int QxLv_ReadSparseMapData(QxLvDeviceHandle handle, int kind, int part, unsigned char* buffer, int length);
/* Sets the laser filter range in Y: data holds two doubles (minimum, maximum; unit not stated by the sensor).
 * Codes: keErrorCode_NullHandle for a handle that is not such a sensor, keErrorCode_NullParam for null data. */
QXLV_API int QxLv_SetLaserFilterYData(QxLvDeviceHandle handle, const double* data);
/* Reads the laser filter range in Y into buffer (two doubles), written only on success. Codes: as for
 * QxLv_SetLaserFilterYData. */
QXLV_API int QxLv_GetLaserFilterYData(QxLvDeviceHandle handle, double* buffer);
/* Sets the laser filter range in Z (two doubles, as for Y). Codes: as for QxLv_SetLaserFilterYData. */
QXLV_API int QxLv_SetLaserFilterZData(QxLvDeviceHandle handle, const double* data);
/* Reads the laser filter range in Z into buffer (two doubles). Codes: as for QxLv_SetLaserFilterYData. */
QXLV_API int QxLv_GetLaserFilterZData(QxLvDeviceHandle handle, double* buffer);
/* Gives the inverse of the sensor's calibration matrix (a rigid transform, 4 x 4 doubles row by row; the
 * translation in millimetres) in matrix. When the sensor has no matrix (it cannot be read, or it is not
 * invertible), matrix becomes the identity and the result is the read's code (keErrorCode_InvalidParam for a
 * matrix that is not invertible). Codes: keErrorCode_NullHandle for a handle that is not such a sensor,
 * keErrorCode_InvalidParam for a null matrix. */
QXLV_API int QxLv_QueryInverseRT(QxLvDeviceHandle handle, double matrix[16]);

/* ---- encoder, grey-value source, colour-camera calibration ---- */

/* Returns 1 when the sensor delivers intensity data with its points, else 0. error: optional; receives 0, or
 * keErrorCode_NullHandle for a handle that is not such a sensor. */
QXLV_API int QxLv_IsSupportIntensityData(QxLvDeviceHandle handle, int* error);
/* Sets the source of the grey value attached to laser points (the sensor's source code). */
QXLV_API int QxLv_SetGraySource(QxLvDeviceHandle handle, int source);
/* Returns the grey-value source code; 0 on failure. error: optional; receives the result code. */
QXLV_API int QxLv_GetGraySource(QxLvDeviceHandle handle, int* error);
/* Reads the encoder status: status receives the sensor's three 32-bit status words, written only on success.
 * Codes: keErrorCode_NullParam for a null status. */
QXLV_API int QxLv_GetEncoderStatus(QxLvDeviceHandle handle, uint32_t status[3]);
/* Resets the sensor's encoder count. */
QXLV_API int QxLv_ResetEncoder(QxLvDeviceHandle handle);
/* Sets the colour camera's intrinsics: info holds four floats {fx, cx, fy, cy} in pixels. Codes:
 * keErrorCode_NullParam for a null info. */
QXLV_API int QxLv_SetRGBCalibCamInfo(QxLvDeviceHandle handle, const float* info);
/* Reads the colour camera's intrinsics into info (four floats, as for QxLv_SetRGBCalibCamInfo). Codes:
 * keErrorCode_NullParam for a null info. */
QXLV_API int QxLv_GetRGBCalibCamInfo(QxLvDeviceHandle handle, float* info);
/* Sets the colour camera's rotation and translation relative to the laser frame: matrix holds twelve floats, a
 * 3 x 4 matrix row by row {r00, r01, r02, t0, r10, ...}, the translation in millimetres. Codes:
 * keErrorCode_NullParam for a null matrix. */
QXLV_API int QxLv_SetRGBCalibRTMatrixData(QxLvDeviceHandle handle, const float* matrix);
/* Reads the colour camera's rotation and translation into matrix (twelve floats, as for
 * QxLv_SetRGBCalibRTMatrixData). Codes: keErrorCode_NullParam for a null matrix. */
QXLV_API int QxLv_GetRGBCalibRTMatrixData(QxLvDeviceHandle handle, float* matrix);
/* Sets the number of RGB-D post-processing frames (count >= 0). */
QXLV_API int QxLv_SetRGBDPostFrameNum(QxLvDeviceHandle handle, int count);
/* Returns the number of RGB-D post-processing frames; -1 on failure. error: optional; receives the result code
 * (keErrorCode_NullHandle for a handle that is not such a sensor). */
QXLV_API int QxLv_GetRGBDPostFrameNum(QxLvDeviceHandle handle, int* error);
/* Sets the RGB-D fine-tune value (unit not stated by the sensor). */
QXLV_API int QxLv_SetRGBDFineTune(QxLvDeviceHandle handle, float value);
/* Returns the RGB-D fine-tune value; 0.0 on failure. error: optional; receives the result code
 * (keErrorCode_NullHandle for a handle that is not such a sensor). */
QXLV_API float QxLv_GetRGBDFineTune(QxLvDeviceHandle handle, int* error);
/* Sets the asynchronous colour sampling parameters of the colour camera: a, two floats p, two floats q and a
 * count n (units not stated by the sensor). Codes: keErrorCode_NotSupported also for a sensor without a colour
 * camera. */
QXLV_API int QxLv_SetRGBASyncParamData(QxLvDeviceHandle handle, float a, const float* p, const float* q,
                                       uint32_t n);
/* Reads the asynchronous colour sampling parameters into *a, p (two floats), q (two floats) and *n. Codes:
 * keErrorCode_NotSupported also for a sensor without a colour camera, keErrorCode_NullParam for a null
 * argument. */
QXLV_API int QxLv_GetRGBASyncParamData(QxLvDeviceHandle handle, float* a, float* p, float* q, uint32_t* n);
/* Has the colour camera compute the colour-image coordinates of count points (millimetres, laser frame).
 * Returns the camera's result, which the camera owns and keeps until its next computation; null on any failure
 * (no library, a null handle, another device, no colour camera, count < 1 or null points). */
QXLV_API const void* QxLv_CalcRGBUV(QxLvDeviceHandle handle, const SQxLv3DPointF* points, int count);
/* Returns 1 when the sensor samples its colour camera asynchronously to its laser (RGB-D), else 0 (also on any
 * failure). */
QXLV_API int QxLv_IsSupportAsyncRGB(QxLvDeviceHandle handle);

#endif

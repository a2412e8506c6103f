/* Laser lines mapped onto an image of the sensor, and 3D points from stereo
 * pixel pairs.
 *
 * Mapping: every point of the lines is projected into the image at its place
 * in the sensor's frame (its x less the line's dXOffset), with the
 * calibration the sensor holds: the colour camera's intrinsics and RT (and
 * its colour map while colour 2D points are on, QxLv_EnableOutputColor2D)
 * for the colour image; the Q matrix and the fixed disparity for the left
 * and right images. A point hits the image when its pixel lies inside it.
 * The mapped points keep the lines' layout and order; a point that hits the
 * image takes the colour of its pixel: the colour word of layouts 3, 5 and 6
 * becomes red | green << 8 | blue << 16, the grey word of layout 4 the grey
 * (R x 77 + G x 150 + B x 29) >> 8; layouts 0 to 2 have no colour and are
 * copied. Points with a non-finite coordinate are left out. Image types 1
 * (R G B), 2 (B G R) and 8 (R G B A) give their colours, 9 its high byte and
 * every other type its first byte as a grey.
 *
 * These calls block the caller and call nothing back. Lengths are in the
 * unit of the sensor's calibration, pixel positions in pixels. */
#ifndef QXLVMAPPING_H
#define QXLVMAPPING_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvPoints.h"
#include "QxLvTypes.h"

/* Maps nLines lines (their 3D points in layout type, 0 to 6) onto image, an image of the sensor's colour camera
 * (width and height 1 to 16384 pixels, rows of width x bytes per pixel; nSize bytes are read from pData). clip 0:
 * *outImage gets a copy of the whole image and *outPoints every point; clip not 0: *outImage gets the rectangle of
 * the pixels the points hit (origin in nOriginX/nOriginY; null when no point hits) and *outPoints only the points
 * that hit it. *outCount gets the number of points (elements of the lines' layout: 32 bytes for 0, 5 and 6, 12 for
 * 1, 16 for 2 to 4). The three outputs are written on every path (null and 0 when nothing was made); the caller owns
 * them and frees them with QxLv_ReleaseImageAndPointCloudMappedResult. Codes: keErrorCode_NullHandle for a null
 * handle, image, lines or out pointer (before the library check); keErrorCode_DeviceNotFound for a handle without a
 * device; keErrorCode_BadDataType for a layout outside 0 to 6; keErrorCode_InvalidParam for a negative line count, a
 * width or height of 0 or above 16384, an image type without a pixel size, or a null pData with a size;
 * keErrorCode_NotSupported for a sensor without colour camera; keErrorCode_NoMemory when memory runs out;
 * keErrorCode_CreateToolFailed when the mapping tool cannot be made; else the codes of the calibration reads. */
QXLV_API int QxLv_GetMappedRGBImageAndPointCloud(QxLvDeviceHandle handle, const SQxLvImageData* image,
                                                 EQxResultDataType type, int nLines, const SQxLaserLineData* lines,
                                                 uint8_t clip, SQxLvImageData** outImage, uint32_t* outCount,
                                                 void** outPoints);
/* The same onto an image of the sensor's left (sensor 0) or right (sensor 1) image sensor, through the sensor's Q
 * matrix and fixed disparity (QxLv_GetImageCalibMatrix, QxLv_GetFixDisparity). Codes as for
 * QxLv_GetMappedRGBImageAndPointCloud, with keErrorCode_InvalidParam also for a sensor other than 0 or 1 and without
 * keErrorCode_NotSupported for a missing colour camera. */
QXLV_API int QxLv_GetMappedLRImageAndPointCloud(QxLvDeviceHandle handle, uint8_t sensor, const SQxLvImageData* image,
                                                EQxResultDataType type, int nLines, const SQxLaserLineData* lines,
                                                uint8_t clip, SQxLvImageData** outImage, uint32_t* outCount,
                                                void** outPoints);
/* Frees what the two mapping calls handed out: the image (buffer and record) when image and *image are not null,
 * then nulls *image; the point array when points is not null, then nulls *points. keErrorCode_NotInitialized before
 * QxLv_Init, else 0. */
QXLV_API int QxLv_ReleaseImageAndPointCloudMappedResult(SQxLvImageData** image, void** points);
/* The 3D points of count pixel pairs (pairs[i].left in the left image, pairs[i].right in the right image, pixels)
 * through the sensor's Q matrix and fixed disparity: disparity d = fixed disparity + left x - right x (formed in
 * unsigned 32-bit arithmetic), w = Q[14] d + Q[15], out[i] = ((left x + Q[3]) / w, (left y + Q[7]) / w, Q[11] / w).
 * out holds count points (unit of the calibration); nothing is written for count <= 0. Codes: keErrorCode_NullHandle
 * for a null or closed handle, null pairs or out, a device that is no sensor, and before QxLv_Init; else the codes of
 * the Q matrix and disparity reads. */
QXLV_API int QxLv_Cal3DPointsFromStereo2DPoints(QxLvDeviceHandle handle, int count, const SQxLv2DLRPoint* pairs,
                                                SQxLv3DPoint* out);

#endif

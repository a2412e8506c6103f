/* One complete scan of the laser tool bound to a device handle, returned at
 * once: the points of every line in one flat array and, when the sensor's
 * colour camera is on, its image clipped to the scanned area.
 *
 * The call blocks the caller for the whole scan: it starts continuous
 * detection with the tool's point-cloud cache on, polls every 100 ms until
 * the tool ends the scan by itself (its capture distance,
 * QxLv_SetLaserCaptureDistance) or detection is stopped from elsewhere, and
 * restores the cache switch. It calls nothing back to the caller. */
#ifndef QXLVPOINTCLOUDSNAPSHOT_H
#define QXLVPOINTCLOUDSNAPSHOT_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvTypes.h"

/* Scans once with the handle's laser tool (QxLv_BindLaserDetect) and hands out the result. type: output layout of the
 * points (0 to 6; element sizes 32 bytes for 0, 5 and 6, 12 for 1, 16 for 2 to 4); flip: as QxLv_StartAutoDetectEx.
 * map 1 maps the points onto an image (QxLv_GetMappedRGBImageAndPointCloud): with an enabled colour camera onto its
 * image, *image and *points then being the mapped image and points (clip not 0: only the rectangle the points hit and
 * the points inside it); without one onto the left image (QxLv_GetMappedLRImageAndPointCloud, sensor 0, an empty
 * image of the calibration resolution), *image then being null and *points the mapped points. Any other map value
 * returns the points as they are, and clip 1 clips the colour image to the rectangle of the lines' left-image
 * positions (clamped to the image, its width rounded down to a multiple of 4; origin in nOriginX/nOriginY), else the
 * whole colour image is returned. *image gets a new colour
 * image (null without an enabled colour camera), *count the number of points and *points the flat array of every
 * line's points in line order (null when there are none); all three are written on every path and are owned by the
 * caller, freed with QxLv_ReleasePointCloudSnapShortResult. Codes: keErrorCode_NullBuffer for a null out pointer;
 * keErrorCode_BadDataType for a layout outside 0 to 6; keErrorCode_ToolNotBound without a laser tool;
 * keErrorCode_Busy while continuous detection runs; keErrorCode_AllocFailed when memory runs out;
 * keErrorCode_InvalidParam for map 1 without colour camera on a sensor whose calibration resolution is 0 or above
 * 16384; else the codes of the start, the wait, the colour image and the mapping. */
QXLV_API int QxLv_PointCloudSnapShort(QxLvDeviceHandle handle, EQxResultDataType type, uint32_t flip, uint8_t map,
                                      uint8_t clip, SQxLvImageData** image, int* count, void** points);
/* Frees what QxLv_PointCloudSnapShort handed out: the image (its buffer and record) when image and *image are not
 * null, then nulls *image; the point array when points is not null, then nulls *points. Always returns 0. */
QXLV_API int QxLv_ReleasePointCloudSnapShortResult(SQxLvImageData** image, void** points);

#endif

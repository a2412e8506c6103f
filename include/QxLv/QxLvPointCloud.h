/* Point-cloud pseudo-colour images and their conversions back to points.
 *
 * A point cloud is handed over as count elements of one output layout
 * (EQxResultDataType 0 to 6; x, y and z are read from each element). The
 * pseudo-colour image is a top view: a pixel's column runs with x, its row
 * with y (not flipped), and its colour codes the height z. Rows are width x 3
 * bytes (blue, green, red), image type 1, 8 bits, 3 channels, no padding;
 * pixels no point hit are 0. Points with a non-finite coordinate are skipped.
 *
 * These functions need no device and no QxLv_Init; they keep no state, call
 * nothing back and may run on any thread. Every array they hand out is
 * allocated by the library and freed only with the matching release function.
 * Lengths are in the cloud's own unit (the unit of the sensor's calibration).
 *
 * Codes of this family: keErrorCode_PCEmptyInput (-99999) null or empty input,
 * keErrorCode_PCMarginTooLarge (-99997), keErrorCode_PCNoMemory (-99995, also
 * for an image larger than 16384 x 16384 pixels), keErrorCode_PCBadPointType
 * (-99994) a layout outside 0 to 6, keErrorCode_PCZeroResolution (-99993),
 * keErrorCode_PCRangeMismatch (-99992), keErrorCode_PCPointOutOfImage (-99991). */
#ifndef QXLVPOINTCLOUD_H
#define QXLVPOINTCLOUD_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvPoints.h"
#include "QxLvTypes.h"

/* How a pseudo-colour image was made: written by the two image functions and
 * read back by the inverse functions. Extremes over the cloud's x and y, and
 * the pixel resolution in cloud units per pixel. */
typedef struct SQxLvPointCloudImageConvertInfo {
    uint32_t nEdgeMargin; /* pixels left empty on every side */
    double dXMin;
    double dXMax;
    double dYMin;
    double dYMax;
    double dResolution;
} SQxLvPointCloudImageConvertInfo;

/* A quadrilateral in the x-y plane, corners in order (z is not used). */
typedef struct SQxLv3DRect {
    SQxLv3DPoint corner[4];
} SQxLv3DRect;

/* Paints the cloud into a pseudo-colour image of width x height pixels (each 1 to 16384) with an empty edge of margin
 * pixels (margin < width / 4 and margin <= height / 4). The resolution is chosen so that the whole cloud fits inside
 * the margins with its aspect ratio kept (1 when the cloud has no extent). The colour of a height z with gradient g
 * (any int) has the hue h = trunc(g x z) modulo 360 (signed). The library allocates image->pData; free it with
 * QxLv_PointCloudTo2DImageRelease. info (may be null) receives what the inverse functions need. Once the arguments
 * are checked, *image and *info are zeroed first, so a failure leaves them empty. Codes: family codes above. */
QXLV_API int QxLv_PointCloudTo2DFixedSizeImage(EQxResultDataType type, int count, const void* points, int width,
                                               int height, int gradient, uint32_t margin, SQxLvImageData* image,
                                               SQxLvPointCloudImageConvertInfo* info);
/* Paints the cloud into a pseudo-colour image at a fixed resolution (cloud units per pixel, above 1e-7): the width is
 * 2 x margin plus the cloud's x extent in pixels, rounded up to a multiple of 4; the height is 2 x margin plus the y
 * extent in pixels. Colours, ownership and info as QxLv_PointCloudTo2DFixedSizeImage. Codes: family codes above;
 * keErrorCode_PCZeroResolution for a resolution not above 1e-7. */
QXLV_API int QxLv_PointCloudTo2DFixedResolutionImage(EQxResultDataType type, int count, const void* points,
                                                     float resolution, int gradient, uint32_t margin,
                                                     SQxLvImageData* image, SQxLvPointCloudImageConvertInfo* info);
/* Frees the pixel buffer of a pseudo-colour image made by the two functions above and zeroes the whole record.
 * Codes: keErrorCode_PCEmptyInput for a null image. */
QXLV_API int QxLv_PointCloudTo2DImageRelease(SQxLvImageData* image);
/* Finds the 3D point of each of n2D pixels of a pseudo-colour image made from this cloud with this info. A pixel
 * (u, v) must lie within margin <= u <= width - margin and margin <= v <= height - margin; its plane position is
 * X = r (u - m) + xmin, Y = r (v - m) + ymin. method 1 with a search distance below 1 writes (X, Y, 0); otherwise
 * the nearest cloud point whose whole-unit offsets in x and in y are both at most search (cloud units) is taken:
 * method 0 writes that point, other methods write (X, Y, its z). out (caller memory of n2D points) gets one point per
 * pixel; processing stops at the first failing pixel (the earlier outputs stay written). Codes: family codes above;
 * keErrorCode_PCRangeMismatch when the cloud's extremes differ from the info's by 1 or more;
 * keErrorCode_PCPointOutOfImage for a pixel outside the area or without a point within the search distance. */
QXLV_API int QxLv_Get3DPointsFrom2DPseudoColorImagePoints(const SQxLvImageData* image, EQxResultDataType type,
                                                          int count, const void* points,
                                                          const SQxLvPointCloudImageConvertInfo* info, int method,
                                                          double search, int n2D, const SQxLv2DPoint* points2D,
                                                          SQxLv3DPoint* out);
/* Selects the cloud's points inside the quadrilateral of four pixels c0 to c3 (in corner order, either direction) of
 * a pseudo-colour image made from this cloud with this info. The selected elements keep their layout and order; the
 * library allocates *list (null when none is selected) and writes their number to *outCount; free it with
 * QxLv_2DPseudoColorImage3DPointListRelease. Codes: those of QxLv_Get3DPointsFrom2DPseudoColorImagePoints for the
 * corners; keErrorCode_PCEmptyInput for a null outCount or list. */
QXLV_API int QxLv_Get3DPointListFrom2DPseudoColorImageRect(const SQxLvImageData* image, EQxResultDataType type,
                                                           int count, const void* points,
                                                           const SQxLvPointCloudImageConvertInfo* info,
                                                           uint32_t* outCount, SQxLv2DPoint c0, SQxLv2DPoint c1,
                                                           SQxLv2DPoint c2, SQxLv2DPoint c3, void** list);
/* Frees a point list of QxLv_Get3DPointListFrom2DPseudoColorImageRect, sets *list to null and *count (count may be
 * null) to 0. Codes: keErrorCode_PCEmptyInput for a null list pointer. */
QXLV_API int QxLv_2DPseudoColorImage3DPointListRelease(uint32_t* count, void** list);

#endif

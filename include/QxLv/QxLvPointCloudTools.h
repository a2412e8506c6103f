/* Point-cloud tools behind handles, and image utilities.
 *
 * Three tools turn laser lines into images:
 *  - the depth after-process tool (QxLv_CreateCloudPointAPTool): lines pushed
 *    one by one become the rows of depth images, handed to a callback;
 *  - the image generator (QxLv_CreateImageGenerator): collects lines, renders
 *    one grey image, saves the depth map, finds the point of a pixel;
 *  - the RGB cloud-point tool (QxLv_CreateRGBCloudPointTool): pairs the
 *    points of the lines with the pixels of the sensor's colour image.
 * Lines are pushed as SQxLaserLineData records (QxLvDetection.h) whose points
 * are in the layout named at the begin call (EQxResultDataType 0 to 6), as the
 * laser family delivers them (QxLv_StartAutoDetectEx, QxLv_GetLaserResult).
 * The pushed records are read during the call only.
 *
 * Depth images and depth maps are organised grids: one row per pushed line
 * (the first line is row 0), one column per position along the laser line.
 * A point's column is the left-image row of its 2D position (the sensor's
 * image row along which the line runs), scaled to the image width when the
 * width differs from the sensor's image height; a line pushed without 2D
 * positions uses the point's index instead. Pixels without a point are 0 and
 * their map entries all-zero points.
 *
 * Tool handles are created by the library and given back with the matching
 * destroy function; a handle that was destroyed (or never created) is refused
 * like a null one. A tool is used from one thread at a time; the family takes
 * no lock of the caller's.
 *
 * Lengths are in the unit of the sensor's calibration (QxLvPoints.h). */
#ifndef QXLVPOINTCLOUDTOOLS_H
#define QXLVPOINTCLOUDTOOLS_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvMultiDevice.h"
#include "QxLvPoints.h"
#include "QxLvTypes.h"

typedef void* QxLvCloudPointAPHandle;   /* depth after-process tool */
typedef void* QxLvImageGeneratorHandle; /* image generator */
typedef void* QxLvRGBCloudPointHandle;  /* RGB cloud-point tool */

/* Parameters of the depth after-process tool, set and read whole.
 * A point at distance z becomes the grey value 1 + floor((z - fNearDistance) / fDepthScale), clamped to the
 * largest value of the image's bit depth; points nearer than fNearDistance or farther than fFarDistance are
 * left out (pixel 0). In base-line mode the value is 1 + floor((base - z) / fDepthScale) clamped to 1 and the
 * largest value, base being the base line's distance in the point's column (columns without a base point stay
 * 0). */
typedef struct SQxPointCloudDepthAPParam {
    uint32_t nMode;        /* 0 or 1: the four floats as set; 2: near, far, scale and step from the sensor */
    uint32_t nImageHeight; /* lines per depth image, 1 to 16384 (default 512) */
    uint32_t nReserved;    /* kept as set */
    float fDepthScale;     /* distance per grey level, above 0 (mode 2: (far - near) / 255) */
    float fLineStep;       /* x distance between two lines (rows); raised to 0.001 when below */
    float fNearDistance;   /* distance of grey value 1 */
    float fFarDistance;    /* farthest distance shown, above fNearDistance */
} SQxPointCloudDepthAPParam;

/* The point of every pixel of a depth image: nWidth x nHeight points row by row, all-zero where the pixel is 0. */
typedef struct SQx3DPointMapTable {
    uint32_t nWidth;
    uint32_t nHeight;
    SQxLv3DPointF* pPoints;
} SQx3DPointMapTable;

/* Control record of QxLv_CreateDepthMapImage. */
typedef struct SQxDepthMapImgCtlPara {
    float fXResolution; /* cloud units per pixel along x (columns), above 1e-7 */
    float fYResolution; /* cloud units per pixel along y (rows), above 1e-7 */
    uint32_t nBitDepth; /* 8 or 16; any other value gives an image record without pixels */
    float fZMin;        /* heights fZMin..fZMax become 1..largest value; fZMin >= fZMax: the cloud's own range */
    float fZMax;
} SQxDepthMapImgCtlPara;

/* A depth image of the depth after-process tool: image (8-bit or 16-bit grey, EQxLvImageType 7 or 9) and map
 * belong to the library and are valid during the call only. Runs on the thread that pushed the line completing the
 * image (QxLv_CloudPointAfterProc) or that ended the run (QxLv_EndCloudPointAfterProc). The callback may call the
 * tool's functions, its end and destroy included. */
typedef int (*QxLv_DepthImageCB)(SQxLvImageData* image, SQx3DPointMapTable* map, void* user);

/* ---- depth after-process tool; every member answers keErrorCode_InvalidToolHandle (-59993) for a null or
 * destroyed tool handle ---- */

/* Creates a depth after-process tool (mode 0, 512 lines per image, width from the attached sensor). Returns the
 * handle, or null before QxLv_Init or when it cannot be made. Give it back with QxLv_DestroyCloudPointAPTool. */
QXLV_API QxLvCloudPointAPHandle QxLv_CreateCloudPointAPTool(void);
/* Attaches the sensor of a device handle: its image height is the default image width, and in mode 2 its ROI, Q
 * matrix and laser tool give the range (QxLv_GetCloudPointAPParam). Replaces an earlier attachment. Codes:
 * keErrorCode_NullHandle when handle yields no device (also before QxLv_Init). */
QXLV_API int QxLv_AttachHandleForCloudPointAP(QxLvCloudPointAPHandle tool, QxLvDeviceHandle handle);
/* Attaches a multi-device laser tool (QxLv_BeginMultiDeviceDetectLaser); its master sensor serves as the attached
 * sensor. Codes: keErrorCode_InvalidMulDevHandle (-79980) for a null or ended multi-device handle. */
QXLV_API int QxLv_AttachDetectToolForCloudPointAP(QxLvCloudPointAPHandle tool, QxLvMulDevHandle multi);
/* Drops the attached sensor and multi-device tool. Returns 0. */
QXLV_API int QxLv_DetachHandleForCloudPointAP(QxLvCloudPointAPHandle tool);
/* Sets the base line: data points to one SQxLaserLineData whose points are in layout type (0 to 6); the distance of
 * each column is kept (a copy). Codes: keErrorCode_NullParam for null data, keErrorCode_BadDataType. */
QXLV_API int QxLv_SetCloudPointAPBaseLine(QxLvCloudPointAPHandle tool, const void* data, uint32_t type);
/* Sets the parameters (see SQxPointCloudDepthAPParam); when accepted, the effective parameters are written back
 * into param. Codes: keErrorCode_InvalidParam (-59998) for a null param, a mode above 2, an image height outside
 * 1 to 16384 or, outside mode 2, a scale not above 0 or a far distance not above the near one (nothing is set). */
QXLV_API int QxLv_SetCloudPointAPParam(QxLvCloudPointAPHandle tool, SQxPointCloudDepthAPParam* param);
/* Reads the parameters into param; in mode 2 the range is first taken from the attached sensor: step = its laser
 * tool's distance per frame, near and far = the distance window of its detect ROI, scale = (far - near) / 255 (and
 * set on the tool). Without an attached sensor near, far and scale stay as they were. Codes: keErrorCode_InvalidParam
 * for a null param. */
QXLV_API int QxLv_GetCloudPointAPParam(QxLvCloudPointAPHandle tool, SQxPointCloudDepthAPParam* param);
/* Lines per depth image. Codes: keErrorCode_InvalidParam for a null height. */
QXLV_API int QxLv_GetCloudPointAPImageHeight(QxLvCloudPointAPHandle tool, int* height);
/* Switches base-line mode on (1) or off (0). Returns 0. */
QXLV_API int QxLv_EnableCloudPointAPBaseLineMode(QxLvCloudPointAPHandle tool, uint8_t on);
/* 1 in base-line mode, else 0 (also for a null or destroyed handle). */
QXLV_API uint8_t QxLv_IsEnableCloudPointAPBaseLineMode(QxLvCloudPointAPHandle tool);
/* Sets the image width in pixels (1 to 16384; 0: the attached sensor's image height). Other widths are refused
 * with a log line and the width stays. Returns 0. */
QXLV_API int QxLv_SetCloudPointAPImageWidth(QxLvCloudPointAPHandle tool, uint32_t width);
/* Begins a run: updates the range (as QxLv_GetCloudPointAPParam), installs callback and user (callback may be null:
 * images are then made but not handed out) and takes the lines' layout type (0 to 6), the bit depth (8 or 16; 0
 * means 8) and flags (bit 0: the end hands out the last, partly filled image). A second begin replaces the first.
 * Codes: keErrorCode_BadDataType, keErrorCode_InvalidParam (bit depth; or width 0 without an attached sensor). */
QXLV_API int QxLv_BeginCloudPointAfterProc(QxLvCloudPointAPHandle tool, uint32_t type, uint32_t bits, uint32_t flags,
                                           QxLv_DepthImageCB callback, void* user);
/* Pushes one line (data: an SQxLaserLineData) as the next row; the row that fills the image hands it to the
 * callback on this thread. A line outside a run or with a null record is dropped with a log line. Returns 0. */
QXLV_API int QxLv_CloudPointAfterProc(QxLvCloudPointAPHandle tool, const void* data);
/* Ends the run (with flag bit 0 the partly filled image goes to the callback first) and removes the callback.
 * Returns 0, also without a run. */
QXLV_API int QxLv_EndCloudPointAfterProc(QxLvCloudPointAPHandle tool);
/* Destroys the tool (a run is ended without handing out an image); the handle is invalid afterwards. Returns 0. */
QXLV_API int QxLv_DestroyCloudPointAPTool(QxLvCloudPointAPHandle tool);

/* ---- image generator; every member answers keErrorCode_NullData (-79931) for a null or destroyed handle ---- */

/* Creates an image generator for the sensor of handle: its image width is the sensor's image height. Returns the
 * handle, or null before QxLv_Init, for a handle without a device or when it cannot be made. */
QXLV_API QxLvImageGeneratorHandle QxLv_CreateImageGenerator(QxLvDeviceHandle handle);
/* Begins collecting lines of layout type (0 to 6); lines collected before are dropped. Codes:
 * keErrorCode_BadDataType. */
QXLV_API int QxLv_BeginPushPointToImageGenerator(QxLvImageGeneratorHandle generator, uint32_t type);
/* Collects one line (data: an SQxLaserLineData) as the next row; at most 16384 rows and 2^24 pixels; a line beyond
 * them, outside a begin/end or with a null record is dropped with a log line. Returns 0. */
QXLV_API int QxLv_PushPointToImageGenerator(QxLvImageGeneratorHandle generator, const void* data);
/* Ends collecting and renders the image: 8-bit grey (EQxLvImageType 7), a pixel with a point
 * 1 + round(254 (z - zmin) / (zmax - zmin)) over the collected points' distances (255 when all are equal), 0
 * elsewhere. Returns 0. */
QXLV_API int QxLv_EndPushPointToImageGenerator(QxLvImageGeneratorHandle generator);
/* Hands out a copy of the rendered image as a new record (free it with QxLv_ReleaseImage). Codes:
 * keErrorCode_NullParam for a null image, keErrorCode_NoResult before an image was rendered. */
QXLV_API int QxLv_GetImageFromImageGenerator(QxLvImageGeneratorHandle generator, SQxLvImageData** image);
/* Saves the collected depth map as a TIFF file (the format of QxLv_SaveDepthMapTiffImage: width x lines points,
 * all-zero where a pixel has no point). Codes: keErrorCode_NullParam for a null or empty path,
 * keErrorCode_NoResult before an image was rendered, those of QxLv_SaveDepthMapTiffImage. */
QXLV_API int QxLv_SaveDepthMapImageFromImageGenerator(QxLvImageGeneratorHandle generator, const char* path);
/* The point of pixel (x = column, y = row = line) of the rendered image. Codes: keErrorCode_NullParam for a null
 * point, keErrorCode_NoResult before an image was rendered or for a pixel without a point,
 * keErrorCode_OutOfRange for a pixel outside the image. */
QXLV_API int QxLv_Find3DPointFrom2DPosForImageGenerator(QxLvImageGeneratorHandle generator, uint32_t x, uint32_t y,
                                                        SQxLv3DPoint* point);
/* Destroys the generator; the handle is invalid afterwards. Returns 0. */
QXLV_API int QxLv_DestroyImageGenerator(QxLvImageGeneratorHandle generator);

/* ---- RGB cloud-point tool; every member answers keErrorCode_NullData (-79931) for a null or destroyed handle.
 * Projections into the colour image use the sensor's colour calibration: switch colour points on first
 * (QxLv_EnableOutputColor2D), else the projecting members answer keErrorCode_NotSupported ---- */

/* Creates an RGB cloud-point tool for the sensor of handle and its colour camera (at the camera's resolution).
 * Returns the handle, or null before QxLv_Init, for a handle without a sensor or colour camera, or when it cannot be
 * made. */
QXLV_API QxLvRGBCloudPointHandle QxLv_CreateRGBCloudPointTool(QxLvDeviceHandle handle);
/* Begins collecting lines of layout type (0 to 6); points collected before are dropped. Codes:
 * keErrorCode_BadDataType. */
QXLV_API int QxLv_BeginPushPointToRGBCloudPointTool(QxLvRGBCloudPointHandle tool, uint32_t type);
/* Pairs the points of one line (data: an SQxLaserLineData) with their colour pixels (a later point on the same
 * pixel replaces an earlier one; points outside the colour image are left out); at most 2^24 points. A line outside
 * a begin/end, with a null record or without projection is dropped with a log line. Returns 0. */
QXLV_API int QxLv_PushPointToRGBCloudPointTool(QxLvRGBCloudPointHandle tool, const void* data);
/* Ends collecting; the collected points stay for the look-ups until the next begin. Returns 0. */
QXLV_API int QxLv_EndPushPointToRGBCloudPointTool(QxLvRGBCloudPointHandle tool);
/* The collected point shown at colour pixel pos, or the one nearest to it within 2 pixels in x and in y. Codes:
 * keErrorCode_NullParam for a null point, keErrorCode_OutOfRange for a pixel outside the colour image,
 * keErrorCode_NoResult when no collected point is that near. */
QXLV_API int QxLv_Find3DPointFrom2DPosForRGBCloudPointTool(QxLvRGBCloudPointHandle tool, SQxLv2DPoint pos,
                                                           SQxLv3DPoint* point);
/* The colour pixel that shows point. Codes: keErrorCode_NullParam for a null pos, keErrorCode_NotSupported
 * without colour points, keErrorCode_NoResult for a point outside the colour image. */
QXLV_API int QxLv_Find2DPosFrom3DPointForRGBCloudPointTool(QxLvRGBCloudPointHandle tool, SQxLv3DPoint point,
                                                           SQxLv2DPoint* pos);
/* Destroys the tool; the handle is invalid afterwards. Returns 0. */
QXLV_API int QxLv_DestroyRGBCloudPointTool(QxLvRGBCloudPointHandle tool);

/* ---- image utilities (no handle; any thread) ----
 * Image files read are checked before use: at most 256 MiB of file and of pixels, 16384 pixels per side. */

/* A top-view depth image of count points of layout type: column floor((x - xmin) / fXResolution), row
 * floor((y - ymin) / fYResolution), value 1 + round((z - zlo) (max - 1) / (zhi - zlo)) clamped to 1..max (max 255
 * or 65535 by the bit depth; zlo..zhi the control record's or the cloud's range; the highest z of a pixel wins),
 * 0 without a point. Points with a non-finite coordinate are left out. *image gets a new record (EQxLvImageType 7
 * or 9; free it with QxLv_ReleaseImage); with a bit depth other than 8 or 16 the record has no pixels and the
 * result is 0. On failure *image is null. Codes: keErrorCode_PCEmptyInput (null or no finite points, null para or
 * image), keErrorCode_PCBadPointType, keErrorCode_PCZeroResolution, keErrorCode_PCNoMemory (also for more than
 * 16384 pixels per side). */
QXLV_API int QxLv_CreateDepthMapImage(EQxResultDataType type, const void* points, uint32_t count,
                                      const SQxDepthMapImgCtlPara* para, SQxLvImageData** image);
/* An 8-bit grey top view of count points of layout type at value cloud units per pixel in x and y, heights over the
 * cloud's range (the rules of QxLv_CreateDepthMapImage). *image gets a new record (free it with
 * QxLv_ReleaseImage). Codes: keErrorCode_InvalidParam without a surface pool, those of QxLv_CreateDepthMapImage. */
QXLV_API int QxLv_CreateGrayImage(EQxResultDataType type, const void* points, uint32_t count, SQxLvImageData** image,
                                  float value);
/* Loads a PNG, BMP or TIFF image (told apart by their first bytes) into a new record (free it with
 * QxLv_ReleaseImage): grey images 8-bit (7) or 16-bit (9), colour images RGB24 (1) or, with alpha, RGBA32 (8). PNG:
 * every colour type and bit depth (palettes expanded, 16-bit colour cut to 8 bits, grey alpha dropped); BMP:
 * uncompressed 8-bit with palette (a grey ramp gives grey), 24-bit and 32-bit; TIFF: strips of 8-bit samples (1, 3
 * or 4 per pixel) or 16-bit grey, uncompressed or with the codecs of the system's libtiff. Codes:
 * keErrorCode_NullParam, keErrorCode_FileOpenFailed, keErrorCode_BadRecord (a malformed or cut file),
 * keErrorCode_BadDataType (another format or sample layout), keErrorCode_ImageSizeOutOfRange (too large). */
QXLV_API int QxLv_LoadImageFromFile(const char* path, SQxLvImageData** image);
/* Loads a depth map saved by QxLv_SaveDepthMapTiffImage: *width and *height get its size, *count (the capacity of
 * points on entry) gets width x height, and the points are copied when they fit. Codes: keErrorCode_NullParam,
 * keErrorCode_BufferTooSmall (points null or too small: nothing copied, the size is written), those of
 * QxLv_LoadImageFromFile; keErrorCode_BadDataType for a TIFF that is not a depth map. */
QXLV_API int QxLv_LoadDepthMapTiffImage(const char* path, uint32_t* width, uint32_t* height, SQxLv3DPointF* points,
                                        uint32_t* count);
/* Saves width x height points of layout type (row by row) as a depth map: a TIFF of 32-bit float samples x, y, z
 * per pixel (1 to 16384 pixels per side). Codes: keErrorCode_NullParam, keErrorCode_BadDataType,
 * keErrorCode_ImageSizeOutOfRange, keErrorCode_WriteFailed. */
QXLV_API int QxLv_SaveDepthMapTiffImage(const char* path, uint32_t width, uint32_t height, EQxResultDataType type,
                                        const void* points);

#endif

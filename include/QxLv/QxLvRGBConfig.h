/*
 * The colour (RGB) camera that a built-in sensor may carry beside its two
 * line-scan image sensors: enable, region, white balance, exposure, gain,
 * frame rate, trigger, colour correction, HDR and the molten-pool region;
 * single colour images and a colour-only image stream; 3D points mapped to
 * colour pixels; and the calibration of the time offset between colour
 * images and laser lines of a moving object. Included by QxLvDetect.h; see
 * there for threads, common codes and memory.
 *
 * Unless a comment says otherwise a function runs on the caller's thread,
 * calls nothing back, and answers keErrorCode_NotSupported for a device that
 * is not a sensor or a sensor without a colour camera. Getters that return a
 * value write their code into the optional trailing int*; on failure they
 * return 0 unless stated. The camera's units are the sensor's own where the
 * comment says "unit not stated by the sensor".
 */
#ifndef QXLV_RGB_CONFIG_H
#define QXLV_RGB_CONFIG_H

#include "QxLv/QxLvTypes.h"
#include "QxLv/QxLvCore.h"
#include "QxLv/QxLvPoints.h"

/* One colour image of the colour-only stream: image valid only during the call (copy what must be kept);
 * props: its frame index and time stamp; user: the pointer given to QxLv_StartRGBCapture. The return value is
 * ignored. */
typedef int (*QxLv_RGBImageCB)(SQxLvImageData* image, const SQxOutputFrameProps* props, void* user);

/* ---- camera ---- */

/* Returns 1 when the sensor carries a colour camera, else 0; a sensor that captures from the side returns 0 and
 * leaves *error untouched. error: optional; receives the code of the camera query. */
QXLV_API int QxLv_IsSupportRGBCamera(QxLvDeviceHandle handle, int* error);
/* Writes the colour camera's resolution (pixels) into *res. */
QXLV_API int QxLv_GetRGBResolution(QxLvDeviceHandle handle, SQxVideoResolution* res);
/* Switches the colour camera on (non-zero) or off (0). With colour synchronisation the detect ROI is set again;
 * a sensor without capture modes switches to capture mode 2 (camera on) or 0 (off). Codes: keErrorCode_Busy
 * while the device detects (nothing is written). */
QXLV_API int QxLv_EnableRGB(QxLvDeviceHandle handle, uint8_t enable);
/* Returns 1 while the colour camera is on, else 0. error: optional. */
QXLV_API int QxLv_IsEnableRGB(QxLvDeviceHandle handle, int* error);
/* Aligns *rect in place to the sensor's window rules (as QxLv_FormatDetectROI does for one window, in pixels of
 * the sensor's resolution). Codes: keErrorCode_InvalidParam for a null rect; keErrorCode_NullHandle for a handle
 * that is not a device. */
QXLV_API int QxLv_FormatRGBROI(QxLvDeviceHandle handle, SQxLvROIRect* rect);
/* Sets the colour camera's window (pixels of the colour image; left and top inclusive, right and bottom
 * exclusive; inside the colour resolution and at least the sensor's narrowest window wide). Codes:
 * keErrorCode_InvalidParam for a window outside those bounds, keErrorCode_Busy while the device detects. */
QXLV_API int QxLv_SetRGBROI(QxLvDeviceHandle handle, SQxLvROIRect* rect);
/* Writes the colour camera's window as last set or read at open (pixels) into *rect. */
QXLV_API int QxLv_GetRGBROI(QxLvDeviceHandle handle, SQxLvROIRect* rect);
/* Switches automatic white balance on (non-zero) or off (0). */
QXLV_API int QxLv_EnableRGBAWB(QxLvDeviceHandle handle, uint8_t enable);
/* Returns 1 while automatic white balance is on, else 0. error: optional. */
QXLV_API int QxLv_IsEnableRGBAWB(QxLvDeviceHandle handle, int* error);
/* Switches automatic exposure of the colour camera on (non-zero) or off (0). */
QXLV_API int QxLv_EnableRGBAutoExpose(QxLvDeviceHandle handle, uint8_t enable);
/* Returns 1 while automatic exposure of the colour camera is on, else 0. error: optional. */
QXLV_API int QxLv_IsEnableRGBAutoExpose(QxLvDeviceHandle handle, int* error);
/* Sets the red white-balance gain (factor, 0 .. 8388607 / 256; sent in steps of 1/256). */
QXLV_API int QxLv_SetRGBRValue(QxLvDeviceHandle handle, float value);
/* Returns the red white-balance gain (factor), 0.0 on failure. error: optional. */
QXLV_API float QxLv_GetRGBRValue(QxLvDeviceHandle handle, int* error);
/* Sets the green white-balance gain (factor, as for QxLv_SetRGBRValue). */
QXLV_API int QxLv_SetRGBGValue(QxLvDeviceHandle handle, float value);
/* Returns the green white-balance gain (factor), 0.0 on failure. error: optional. */
QXLV_API float QxLv_GetRGBGValue(QxLvDeviceHandle handle, int* error);
/* Sets the blue white-balance gain (factor, as for QxLv_SetRGBRValue). */
QXLV_API int QxLv_SetRGBBValue(QxLvDeviceHandle handle, float value);
/* Returns the blue white-balance gain (factor), 0.0 on failure. error: optional. */
QXLV_API float QxLv_GetRGBBValue(QxLvDeviceHandle handle, int* error);
/* Sets the colour camera's frame rate (frames per second, any 32-bit value; the sensor may refuse). */
QXLV_API int QxLv_SetRGBFrameRate(QxLvDeviceHandle handle, uint32_t rate);
/* Returns the colour camera's frame rate (frames per second). error: optional. */
QXLV_API uint32_t QxLv_GetRGBFrameRate(QxLvDeviceHandle handle, int* error);
/* Sets the colour camera's exposure time (microseconds, any 32-bit value; the sensor may refuse). */
QXLV_API int QxLv_SetRGBExpose(QxLvDeviceHandle handle, uint32_t expose);
/* Returns the colour camera's exposure time (microseconds). error: optional. */
QXLV_API uint32_t QxLv_GetRGBExpose(QxLvDeviceHandle handle, int* error);
/* Sets the colour camera's gain (unit not stated by the sensor). */
QXLV_API int QxLv_SetRGBGain(QxLvDeviceHandle handle, uint32_t gain);
/* Returns the colour camera's gain (unit not stated by the sensor). error: optional. */
QXLV_API uint32_t QxLv_GetRGBGain(QxLvDeviceHandle handle, int* error);
/* Sets the colour camera's trigger mode (the sensor's numbering). */
QXLV_API int QxLv_SetRGBTriggerMode(QxLvDeviceHandle handle, uint32_t mode);
/* Returns the colour camera's trigger mode; -1 when the camera cannot be reached. error: optional. */
QXLV_API int QxLv_GetRGBTriggerMode(QxLvDeviceHandle handle, int* error);
/* Triggers one colour image by software. */
QXLV_API int QxLv_GenRGBSoftSignal(QxLvDeviceHandle handle);
/* Sets the colour correction matrix, 3 x 3 doubles by rows (factors). matrix: the caller's; null gives
 * keErrorCode_NullParam. */
QXLV_API int QxLv_SetRGBColorCortectMatrix(QxLvDeviceHandle handle, double matrix[3][3]);
/* Reads the colour correction matrix, 3 x 3 doubles by rows, into the caller's matrix. Codes:
 * keErrorCode_NullParam for a null matrix. */
QXLV_API int QxLv_GetRGBColorCortectMatrix(QxLvDeviceHandle handle, double matrix[3][3]);
/* Sets the threshold of the colour camera's automatic exposure (unit not stated by the sensor). */
QXLV_API int QxLv_SetRGBAutoExposeThres(QxLvDeviceHandle handle, float threshold);
/* Returns the threshold of the automatic exposure; -1.0 when the camera cannot be reached. error: optional. */
QXLV_API float QxLv_GetRGBAutoExposeThres(QxLvDeviceHandle handle, int* error);
/* Sets how long the automatic exposure may adjust (milliseconds as the sensor counts them). */
QXLV_API int QxLv_SetRGBAutoAdjustTimeOut(QxLvDeviceHandle handle, uint32_t timeout);
/* Returns how long the automatic exposure may adjust; error receives the sensor's code. When the camera cannot
 * be reached, that code is the result and error is left untouched. */
QXLV_API uint32_t QxLv_GetRGBAutoAdjustTimeOut(QxLvDeviceHandle handle, int* error);
/* Switches the synchronisation of the colour camera to the laser sensor on (non-zero) or off (0); with the
 * camera on, the detect ROI is set again. Codes: keErrorCode_Busy while the device detects. */
QXLV_API int QxLv_EnableSyncRGBD(QxLvDeviceHandle handle, uint8_t enable);
/* Returns 1 while the colour synchronisation is on, else 0. error: optional. */
QXLV_API int QxLv_IsEnableSyncRGBD(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the colour camera is marked as able to take HDR images, else 0. error: optional. */
QXLV_API int QxLv_IsSupportRGBHDR(QxLvDeviceHandle handle, int* error);
/* Marks the colour camera as able (non-zero) or not (0) to take HDR images; kept in the sensor's parameters. */
QXLV_API int QxLv_SetIsSupportRGBHDR(QxLvDeviceHandle handle, uint8_t support);
/* Switches HDR images of the colour camera on (non-zero) or off (0). */
QXLV_API int QxLv_EnableRGBHDR(QxLvDeviceHandle handle, uint8_t enable);
/* Returns 1 while HDR images are on, else 0. error: optional. */
QXLV_API int QxLv_IsEnableRGBHDR(QxLvDeviceHandle handle, int* error);
/* Sets the long exposure of the HDR images (microseconds). */
QXLV_API int QxLv_SetRGBHDRHighExpose(QxLvDeviceHandle handle, uint32_t expose);
/* Returns the long exposure of the HDR images (microseconds). error: optional. */
QXLV_API uint32_t QxLv_GetRGBHDRHighExpose(QxLvDeviceHandle handle, int* error);
/* Sets the short exposure of the HDR images (microseconds). */
QXLV_API int QxLv_SetRGBHDRLowExpose(QxLvDeviceHandle handle, uint32_t expose);
/* Returns the short exposure of the HDR images (microseconds). error: optional. */
QXLV_API uint32_t QxLv_GetRGBHDRLowExpose(QxLvDeviceHandle handle, int* error);
/* Sets the output of the HDR images, mode 0 .. 3; kept in the sensor's parameters. Codes: keErrorCode_NullParam
 * for another mode (nothing is sent). */
QXLV_API int QxLv_SetRGBHDRImageMode(QxLvDeviceHandle handle, int mode);
/* Returns the output mode of the HDR images (0 .. 3). error: optional. */
QXLV_API int QxLv_GetRGBHDRImageMode(QxLvDeviceHandle handle, int* error);
/* Keeps the molten-pool window (pixels of the colour image) in the sensor's parameters. Codes:
 * keErrorCode_NullParam for a null rect. */
QXLV_API int QxLv_ConfigMoltenPoolROI(QxLvDeviceHandle handle, SQxLvROIRect* rect);
/* Writes the kept molten-pool window (pixels) into *rect. Codes: keErrorCode_NullParam for a null rect. */
QXLV_API int QxLv_GetConfigMoltenPoolROI(QxLvDeviceHandle handle, SQxLvROIRect* rect);

/* ---- images and colour points ---- */

/* Takes one colour image into a new record at *image (the global output image type, at the colour resolution or
 * the image's own size when the global setting asks for it); the caller frees it with QxLv_ReleaseImage. Codes:
 * keErrorCode_InvalidParam for a null image; keErrorCode_NullHandle for a device that is not a sensor. */
QXLV_API int QxLv_GetRGBImage(QxLvDeviceHandle handle, SQxLvImageData** image);
/* Switches the colouring of laser points from the colour camera on (non-zero) or off (0). */
QXLV_API int QxLv_EnableOutputColor2D(QxLvDeviceHandle handle, uint8_t enable);
/* Writes the colour-image pixel that shows the 3D point (millimetres, the sensor's frame) into *out; (-1, -1)
 * when it falls outside the colour image or behind the camera. Codes: keErrorCode_NullHandle for a null out;
 * keErrorCode_NotSupported while colour points are off (QxLv_EnableOutputColor2D) or without a colour camera. */
QXLV_API int QxLv_CalcColor2DFrom3D(QxLvDeviceHandle handle, SQxLv2DPoint* out, SQxLv3DPoint point);
/* Starts the colour-only image stream: every colour image goes to callback on the library's capture thread
 * (valid only during the call), user passed back unchanged. The colour camera is switched on and the capture
 * mode set to 1 for the stream's life; QxLv_StopRGBCapture restores both. One stream per device. Codes:
 * keErrorCode_InvalidToolHandle for a null callback, keErrorCode_Busy while the device detects,
 * keErrorCode_NoRGBCamera without a colour camera, keErrorCode_RGBNotEnabled when the camera cannot be switched
 * on or the capture mode cannot be read or set (both are then as before). */
QXLV_API int QxLv_StartRGBCapture(QxLvDeviceHandle handle, QxLv_RGBImageCB callback, void* user);
/* Ends the colour-only stream and restores the colour camera's state and the capture mode it found; 0 and no
 * change while no stream runs. May be called from the stream's callback. Codes: keErrorCode_NoRGBCamera. */
QXLV_API int QxLv_StopRGBCapture(QxLvDeviceHandle handle);

/* ---- time offset between colour images and laser lines ---- */

/* Calibrates the time offset of the colour images: takes one line with the bound laser tool (its interval is
 * left at 1), keeps the points of the smallest and the largest x in the sensor's parameters and hands the
 * offsets the colour camera computes for them to the camera. Codes: keErrorCode_ToolNotBound without a laser
 * tool or for a device that is not a sensor, -1 when the line has no points, the line's own code. */
QXLV_API int QxLv_AutoCalcRGBAsyncParam(QxLvDeviceHandle handle);
/* Writes into rects[0] and rects[1] (the caller's two windows, pixels of the colour image) the colour-image
 * columns that the calibrated offsets cover, rows of the colour window; both hold the colour window when no
 * calibration is kept. Codes: keErrorCode_ToolNotBound as for QxLv_AutoCalcRGBAsyncParam,
 * keErrorCode_InvalidParam for null rects. */
QXLV_API int QxLv_GetRGBAsyncRect(QxLvDeviceHandle handle, SQxLvROIRect* rects);
/* Writes into *size the width (millimetres along the scan, whole) that the colour image sees across a scan, from
 * a new line of the bound laser tool. Codes: as for QxLv_AutoCalcRGBAsyncParam; keErrorCode_InvalidParam for a
 * null size. */
QXLV_API int QxLv_GetRGBViewXSize(QxLvDeviceHandle handle, uint32_t* size);

/* ---- colour calibration of the point convertor ---- */

/* Writes the colour camera's intrinsics (3 x 3 floats by rows: fx 0 cx / 0 fy cy / 0 0 1, pixels) and
 * extrinsics (4 x 4 floats by rows, rotation and translation in millimetres, last row 0 0 0 1), the colour
 * map's resolution and a new colour map (one SQxLv2DPointShortU per pixel) at *map, which the caller frees with
 * QXLV_ReleaseRGBMapData. Codes: keErrorCode_NullHandle for a null handle, res or map; keErrorCode_InvalidParam
 * for a null intrinsic or extrinsic; keErrorCode_NotSupported while colour points are off
 * (QxLv_EnableOutputColor2D); keErrorCode_NoMapData (resolution 0 x 0, *map null) without a colour map. */
QXLV_API int QXLV_GetRGBCalibParam(QxLvDeviceHandle handle, float* intrinsic, float* extrinsic,
                                   SQxVideoResolution* res, SQxLv2DPointShortU** map);
/* Frees a colour map handed out by QXLV_GetRGBCalibParam and nulls *map. Codes: keErrorCode_NullHandle for a
 * null handle or map. */
QXLV_API int QXLV_ReleaseRGBMapData(QxLvDeviceHandle handle, SQxLv2DPointShortU** map);

#ifdef __cplusplus
/* Sets the colour camera's trigger count (images per trigger). C++ linkage. */
QXLV_CXX_API int QxLv_SetRGBTriggerCount(QxLvDeviceHandle handle, uint32_t count);
/* Returns the colour camera's trigger count (images per trigger). error: optional. C++ linkage. */
QXLV_CXX_API uint32_t QxLv_GetRGBTriggerCount(QxLvDeviceHandle handle, int* error);
/* Sets the two snapshot delays of the colour camera (values: two uint32, microseconds as the sensor counts
 * them). Codes: keErrorCode_NullParam for null values. C++ linkage. */
QXLV_CXX_API int QxLv_SetRGBDelaySnapShot(QxLvDeviceHandle handle, uint32_t* values);
/* Reads the two snapshot delays of the colour camera into values (two uint32), written only on success. Codes:
 * keErrorCode_NullParam for null values. C++ linkage. */
QXLV_CXX_API int QxLv_GetRGBDelaySnapShot(QxLvDeviceHandle handle, uint32_t* values);
#endif

#endif

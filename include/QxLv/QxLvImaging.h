/* Imaging settings of the built-in sensor: laser contrast, anti-reflection
 * compensation, work range, image bit depth and alignment, the left and right
 * image sensors, the sensor's colour map, the RS-485 signal, the swing
 * encoder, camera feature data, multi-rate HDR and the trigger delay.
 *
 * Every function takes a handle of an opened built-in sensor; any other
 * handle gives keErrorCode_NullHandle. Setters return the sensor's result
 * code. Getters of one value return the value and write their result code
 * into the optional trailing int* (0 on success). Three guard orders exist,
 * named at each getter:
 *   (A)  before QxLv_Init: returns the default, code keErrorCode_NotInitialized;
 *        null or foreign handle: the default, code keErrorCode_NullHandle.
 *   (A') as (A), but a null handle gives keErrorCode_NullHandle also before
 *        QxLv_Init.
 *   (B)  before QxLv_Init the function returns keErrorCode_NotInitialized as
 *        its value and a null handle keErrorCode_NullHandle, writing nothing;
 *        a foreign handle returns the default and writes keErrorCode_NullHandle.
 * No function here calls back; nothing here allocates memory for the caller.
 * Units and value meanings not stated here are the sensor's own. */
#ifndef QXLVIMAGING_H
#define QXLVIMAGING_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Camera feature data (4 bytes): feature flags (bit 2: side capture) and the
 * pupil distance of the stereo pair (millimetres). */
typedef struct SQxFeatureData {
    uint16_t nFlags;
    uint16_t nPupilDistance;
} SQxFeatureData;

/* Copies the sensor's two laser contrast ratio values into ratio[0] and ratio[1] (caller memory of two uint32;
 * the sensor's scale). Codes: keErrorCode_InvalidParam for a null ratio. */
QXLV_API int QxLv_GetLaserContrastRatio(QxLvDeviceHandle handle, uint32_t* ratio);
/* Sets the direction type of the anti-reflection compensation (sensor's values, sent as 32 bits). Codes:
 * keErrorCode_NotSupported when the sensor has neither an enabled swing motor nor strobe support. */
QXLV_API int QxLv_SetAntiReflectCmpsDirType(QxLvDeviceHandle handle, int type);
/* Returns the direction type of the anti-reflection compensation; default 0; guard order (A). Codes as the
 * setter. */
QXLV_API int QxLv_GetAntiReflectCmpsDirType(QxLvDeviceHandle handle, int* code);
/* Sets the number of compensation dots of the anti-reflection (0 to 2^32-1, sent as 32 bits). Codes as
 * QxLv_SetAntiReflectCmpsDirType. */
QXLV_API int QxLv_SetAntiReflectCmpsDot(QxLvDeviceHandle handle, int dot);
/* Returns the number of compensation dots; default 0; guard order (A). */
QXLV_API int QxLv_GetAntiReflectCmpsDot(QxLvDeviceHandle handle, int* code);
/* Switches the anti-reflection debug output on (the low byte is sent: 1 on, 0 off). Codes as
 * QxLv_SetAntiReflectCmpsDirType. */
QXLV_API int QxLv_EnableAntiReflectDebug(QxLvDeviceHandle handle, int enable);
/* Returns the anti-reflection debug switch (low byte of the register); default 0; guard order (A). */
QXLV_API int QxLv_IsEnableAntiReflectDebug(QxLvDeviceHandle handle, int* code);
/* Sets the sensor's maximum work range (minimum and maximum distance, millimetres). Returns the sensor's code. */
QXLV_API int QxLv_SetMaxWorkRange(QxLvDeviceHandle handle, double minimum, double maximum);
/* Writes the sensor's maximum work range (millimetres) to *minimum and *maximum. Returns the sensor's code.
 * Codes: keErrorCode_InvalidParam for a null pointer. */
QXLV_API int QxLv_GetMaxWorkRange(QxLvDeviceHandle handle, double* minimum, double* maximum);
/* Sets the bit depth of the left and right images in the frames (8 or 16 bits per pixel). */
QXLV_API int QxLv_SetImageBitDepth(QxLvDeviceHandle handle, int depth);
/* Returns the bit depth of the left and right images; default 8; guard order (B). */
QXLV_API int QxLv_GetImageBitDepth(QxLvDeviceHandle handle, int* code);
/* Sets the bit position from which 16-bit images are brought to 8 bits (right shift, 0 to 31). */
QXLV_API int QxLv_SetImageConvertAlignPos(QxLvDeviceHandle handle, int position);
/* Returns the align position of 16-bit images; default 0; guard order (B). */
QXLV_API int QxLv_GetImageConvertAlignPos(QxLvDeviceHandle handle, int* code);
/* Writes value to the sensor's debug register address (both 32 bits, the sensor's meaning). */
QXLV_API int QxLv_WriteDebugRegister(QxLvDeviceHandle handle, int address, int value);
/* Writes the sensor's colour map (4096 bytes of caller memory, read only). Codes: keErrorCode_InvalidParam for
 * a null data. */
QXLV_API int QxLv_SetSensorColorMapData(QxLvDeviceHandle handle, unsigned char* data);
/* Copies the sensor's colour map into data (4096 bytes of caller memory). Codes: keErrorCode_InvalidParam for a
 * null data. */
QXLV_API int QxLv_GetSensorColorMapData(QxLvDeviceHandle handle, unsigned char* data);
/* Switches the RS-485 signal output on (low byte 1) or off (0). */
QXLV_API int QxLv_Enable485Signal(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the RS-485 signal is on, else 0; guard order (A'). */
QXLV_API int QxLv_IsEnable485Signal(QxLvDeviceHandle handle, int* code);
/* Sets the output channel of the colour image (sensor's channel numbers). */
QXLV_API int QxLv_SetRGBOutputChannel(QxLvDeviceHandle handle, int channel);
/* Returns the output channel of the colour image; default 0; guard order (A'). */
QXLV_API int QxLv_GetRGBOutputChannel(QxLvDeviceHandle handle, int* code);
/* Sets the type of the left and right image sensors (sensor's type numbers). */
QXLV_API int QxLv_SetLRSensorType(QxLvDeviceHandle handle, int type);
/* Returns the type of the left and right image sensors; default 0; guard order (A'). */
QXLV_API int QxLv_GetLRSensorType(QxLvDeviceHandle handle, int* code);
/* Sets the exposure of the colour left and right image sensors (microseconds), kept in the sensor's store. */
QXLV_API int QxLv_SetLRRGBExpose(QxLvDeviceHandle handle, int exposure);
/* Returns the exposure of the colour left and right image sensors (microseconds); default 0; guard order (A'). */
QXLV_API int QxLv_GetLRRGBExpose(QxLvDeviceHandle handle, int* code);
/* Saves the last left and right Bayer images of the frames to the files leftPath and rightPath (texts of the
 * caller; a null path skips that image). */
QXLV_API int QxLv_SaveLRBayerImage(QxLvDeviceHandle handle, const char* leftPath, const char* rightPath);
/* Returns the swing encoder value of the sensor (encoder counts); default 0; guard order (A'). */
QXLV_API int QxLv_GetSwingEncode(QxLvDeviceHandle handle, int* code);
/* Returns 1 when the sensor has camera feature data, else 0; guard order (A). */
QXLV_API int QxLv_IsSupportCamFeatureData(QxLvDeviceHandle handle, int* code);
/* Writes the camera feature data to the sensor. */
QXLV_API int QxLv_SetCamFeatureData(QxLvDeviceHandle handle, SQxFeatureData data);
/* Copies the camera feature data into *data. Codes: keErrorCode_InvalidParam for a null data. */
QXLV_API int QxLv_GetCamFeatureData(QxLvDeviceHandle handle, SQxFeatureData* data);
/* Returns 1 when the sensor offers multi-rate HDR, else 0; guard order (A). */
QXLV_API int QxLv_IsSupportMulRate(QxLvDeviceHandle handle, int* code);
/* Sets the multi-rate inter rate (frames between low exposures, 0 to 2^32-1). */
QXLV_API int QxLv_SetMulInterRate(QxLvDeviceHandle handle, int rate);
/* Returns the multi-rate inter rate; default 0; guard order (B). */
QXLV_API int QxLv_GetMulInterRate(QxLvDeviceHandle handle, int* code);
/* Sets the multi-rate cycle (frames per cycle, 0 to 2^32-1). */
QXLV_API int QxLv_SetMulRateCycle(QxLvDeviceHandle handle, int cycle);
/* Returns the multi-rate cycle; default 0; guard order (B). */
QXLV_API int QxLv_GetMulRateCycle(QxLvDeviceHandle handle, int* code);
/* Sets the number of low-exposure frames per cycle (0 to 2^32-1). */
QXLV_API int QxLv_SetLowExpNum(QxLvDeviceHandle handle, int count);
/* Returns the number of low-exposure frames per cycle; default 0; guard order (B). */
QXLV_API int QxLv_GetLowExpNum(QxLvDeviceHandle handle, int* code);
/* Sets the HDR cycle: cycle (frames), interRate and lowExpCount, all taken as unsigned 32 bits; written cycle
 * first, stopping at the first failure. Codes: keErrorCode_InvalidParam, with nothing sent, when cycle is
 * shorter than lowExpCount + 2 x interRate. */
QXLV_API int QxLv_SetHDRConfig(QxLvDeviceHandle handle, int cycle, int interRate, int lowExpCount);
/* Reads the HDR cycle, inter rate and low-exposure count into the optional pointers (each null one is skipped;
 * each given one receives 0 when the handle is no sensor). Returns the sensor's code. */
QXLV_API int QxLv_GetHDRConfig(QxLvDeviceHandle handle, int* cycle, int* interRate, int* lowExpCount);
/* Returns 1 when the sensor offers a trigger delay of the capture, else 0; guard order (A). */
QXLV_API int QxLv_IsSupportTrigDelay(QxLvDeviceHandle handle, int* code);
/* Sets the trigger delay of the capture (sensor ticks, 0 to 2^32-1). */
QXLV_API int QxLv_SetTrigDelay(QxLvDeviceHandle handle, int delay);
/* Returns the trigger delay of the capture (sensor ticks); default 0; guard order (B). */
QXLV_API int QxLv_GetTrigDelay(QxLvDeviceHandle handle, int* code);

#endif /* QXLVIMAGING_H */

/* Divided-rebar detection: a built-in sensor (device type 4) whose
 * divided-rebar program (capability bit 0x80) measures bars on a line sends
 * the laser lines of each bar as one block; the detector gives every line its
 * X offset along the run and hands the whole block to the caller's callback
 * at the bar's last line. Its settings are settings of the sensor's program.
 *
 * Codes beyond the common ones (keErrorCode_NotInitialized before QxLv_Init,
 * keErrorCode_NullHandle for a null or closed handle): keErrorCode_ToolNotBound
 * when no divided-rebar detector is bound to the handle; the sensor's codes of
 * its special commands pass through. The sensor does not state the units of
 * the filter ranges, the speed or the encoder distance; the library uses them
 * as the points' unit (mm) and mm per second. */
#ifndef QXLV_DIVIDED_REBAR_H
#define QXLV_DIVIDED_REBAR_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"

/* Binds a new divided-rebar detector to the handle (a detector bound before is
 * stopped and replaced); it reads the program's settings from the sensor.
 * Codes: keErrorCode_CreateToolFailed (another device type, or a sensor
 * without the divided-rebar program). */
QXLV_API int QxLv_BeginDetectDivRebar(QxLvDeviceHandle handle);
/* Stops and releases the handle's divided-rebar detector; nothing without one
 * or before QxLv_Init. */
QXLV_API void QxLv_EndDetectDivRebar(QxLvDeviceHandle handle);
/* Sets the sensor's Z filter range, min and max (mm, any float); the detector
 * keeps both whatever the sensor answers. Returns 0 once a detector is bound. */
QXLV_API int QxLv_SetDivRebarFilterZRange(QxLvDeviceHandle handle, float min, float max);
/* Writes the Z filter range last set (or read from the sensor at Begin).
 * Codes: keErrorCode_NullParam (either pointer null, checked first). */
QXLV_API int QxLv_GetDivRebarFilterZRange(QxLvDeviceHandle handle, float* min, float* max);
/* Sets the sensor's Y filter range, as the Z range. */
QXLV_API int QxLv_SetDivRebarFilterYRange(QxLvDeviceHandle handle, float min, float max);
/* Writes the Y filter range, as the Z range. */
QXLV_API int QxLv_GetDivRebarFilterYRange(QxLvDeviceHandle handle, float* min, float* max);
/* Sets the program's scan delay (the sensor's unit, not stated; the value is
 * passed as an unsigned 32-bit number). Kept when the sensor accepts it;
 * returns the sensor's status. */
QXLV_API int QxLv_SetDivRebarScanDelay(QxLvDeviceHandle handle, int delay);
/* Writes the scan delay. Codes: keErrorCode_NullParam (null out, checked first). */
QXLV_API int QxLv_GetDivRebarScanDelay(QxLvDeviceHandle handle, uint32_t* delay);
/* Sets the most lines of one bar (passed as unsigned 32 bits); with the
 * detect ROI's height it sizes the block at the next start (lines x height x
 * 1.5 points). Kept when the sensor accepts it; returns its status. */
QXLV_API int QxLv_SetDivRebarScanMaxLine(QxLvDeviceHandle handle, int lines);
/* Writes the most lines of one bar. Codes: keErrorCode_NullParam (null out,
 * checked first). */
QXLV_API int QxLv_GetDivRebarScanMaxLine(QxLvDeviceHandle handle, uint32_t* lines);
/* Sets the bar speed (mm/s) used by run mode 1 (X step = time step in us x
 * speed x 1e-6); kept only when the sensor accepts it. Returns 0 once a
 * detector is bound. */
QXLV_API int QxLv_SetDivRebarSpeed(QxLvDeviceHandle handle, double speed);
/* Writes the speed. Codes: keErrorCode_NullParam (null out, checked first). */
QXLV_API int QxLv_GetDivRebarSpeed(QxLvDeviceHandle handle, double* speed);
/* Sets the source of the X step per line: 1 time x speed, 2 encoder distance,
 * 3 the distance per encoder pulse once per line; any other value gives step
 * 0. Kept at once; returns the sensor's status. */
QXLV_API int QxLv_SetDivRebarRunMode(QxLvDeviceHandle handle, int mode);
/* Writes the run mode (read from the sensor at Begin, 1 when that failed).
 * Codes: keErrorCode_NullData (null out). */
QXLV_API int QxLv_GetDivRebarRunMode(QxLvDeviceHandle handle, int* mode);
/* Sets the distance per encoder pulse (mm); kept, and given to the encoder
 * conversion, when the sensor accepts it. Returns the sensor's status. */
QXLV_API int QxLv_SetDivRebarEncodeDistance(QxLvDeviceHandle handle, float distance);
/* Writes the distance per encoder pulse. Codes: keErrorCode_NullParam (null
 * out, checked first). */
QXLV_API int QxLv_GetDivRebarEncodeDistance(QxLvDeviceHandle handle, float* distance);
/* Sets the program's valid lines (passed as unsigned 32 bits); kept when the
 * sensor accepts it; returns its status. */
QXLV_API int QxLv_SetDivRebarValidLines(QxLvDeviceHandle handle, int lines);
/* Writes the valid lines. Codes: keErrorCode_NullData (null out). */
QXLV_API int QxLv_GetDivRebarValidLines(QxLvDeviceHandle handle, uint32_t* lines);
/* Sets the fewest lines of a block (passed as unsigned 32 bits); kept when
 * the sensor accepts it; returns its status. */
QXLV_API int QxLv_SetDivRebarBlockMinLines(QxLvDeviceHandle handle, int lines);
/* Writes the fewest lines of a block. Codes: keErrorCode_NullData (null out). */
QXLV_API int QxLv_GetDivRebarBlockMinLines(QxLvDeviceHandle handle, uint32_t* lines);
/* Starts continuous detection: callback receives one SQxLvDivRebarBlockData
 * per bar (its line records, each pointing to the line's SQxLv3DPosition and
 * SQxLv2DPosition arrays, with X offset, X distance since the previous stored
 * line, frame index, time stamp and encoder number; swing angle and end flag
 * 0), with user, on the sensor's delivery thread. The records and arrays
 * belong to the library and are valid only during the call; the callback may
 * stop or end the detector. Every start begins at X offset 0. A block holds at
 * most 5000 lines and its capacity of points; lines beyond are dropped.
 * Codes: keErrorCode_NullCallback, keErrorCode_Busy (already detecting),
 * keErrorCode_AllocFailed (the block's points cannot be had), the ROI read's
 * and the capture's codes (the callback is then dropped). */
QXLV_API int QxLv_StartDivRebarAutoDetect(QxLvDeviceHandle handle, QxLv_DivRebarResultCB callback, void* user);
/* Stops continuous detection and drops the callback (no call follows the
 * return, unless called from inside the callback itself, whose call is the
 * last). Returns the stop's code (0 when not detecting). */
QXLV_API int QxLv_StopDivRebarAutoDetect(QxLvDeviceHandle handle);

#endif

/* The registers of a sensor's on-board laser-line algorithm ("automatic registers"): a numbered list of named
 * 4-byte registers, each an integer (type 1) or a float (type 2). The first 38 are the same on every sensor
 * ("SupportSS" .. "PlaneFlag", integers); the sensor lists any further ones itself. They are reached by index,
 * by name for four often used ones, and all at once as a JSON object text keyed by register name.
 *
 * Common codes of every function: keErrorCode_NotInitialized before QxLv_Init, keErrorCode_NullHandle for a
 * null or closed handle, keErrorCode_NotSupported for a device that is not a laser-eye device or hands out no
 * register interface; otherwise the sensor's result. Register values are little-endian. Every function runs on
 * the caller's thread and calls nothing back; caller memory is only used during the call. */
#ifndef QXLVALGOREGS_H
#define QXLVALGOREGS_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Bytes of a register name buffer (text with its terminator). */
#define QXLV_AUTO_REG_NAME_SIZE 64

/* ---- four registers by name ----
 * A name is looked up in the sensor's list: a register of exactly that name wins; when there is none, the
 * first (lowest index) whose name begins with it. A list without the name gives keErrorCode_NotSupported, and
 * so does a list whose names cannot be read. */

/* Switches global denoising (register "PickRgnEna") on (the low byte of flag is not 0: writes 1) or off
 * (writes 0). */
QXLV_API int QxLv_EnableGlobalDenoise(QxLvDeviceHandle handle, int flag);
/* Reads "PickRgnEna". flag: optional; receives 1 when the register is not 0, else 0, and 0 on every failure. */
QXLV_API int QxLv_IsEnableGlobalDenoise(QxLvDeviceHandle handle, unsigned char* flag);
/* Sets the scan denoise threshold (register "FltrRgnTh"), 0 to 255. keErrorCode_InvalidParam for a threshold
 * outside 0 to 255, checked first (also before QxLv_Init). */
QXLV_API int QxLv_SetScanDenoiseTh(QxLvDeviceHandle handle, int threshold);
/* Reads "FltrRgnTh" into threshold (optional; written only on success). */
QXLV_API int QxLv_GetScanDenoiseTh(QxLvDeviceHandle handle, int* threshold);
/* Sets the smoothing threshold in the Y direction (register "YDirSmoothingTh"; the sensor's unit, not stated
 * further). */
QXLV_API int QxLv_SetSmoothingTh(QxLvDeviceHandle handle, int threshold);
/* Reads "YDirSmoothingTh" into threshold (optional; written only on success). */
QXLV_API int QxLv_GetSmoothingTh(QxLvDeviceHandle handle, int* threshold);
/* Sets the multi-line mode (register "MLineMode"; the values are the sensor's). */
QXLV_API int QxLv_SetMLineMode(QxLvDeviceHandle handle, int mode);
/* Reads "MLineMode" into mode (optional; written only on success). */
QXLV_API int QxLv_GetMLineMode(QxLvDeviceHandle handle, int* mode);

/* ---- by index ---- */
/* Returns the number of registers (38 plus the ones the sensor lists), or the failure code (negative) when the
 * register interface cannot be reached. code: optional; receives 0 or the failure code. */
QXLV_API int QxLv_GetAutoRegCount(QxLvDeviceHandle handle, int* code);
/* Writes the name of register index (0 .. count - 1) into name: caller memory of QXLV_AUTO_REG_NAME_SIZE (64)
 * bytes, cleared first, always terminated. keErrorCode_NullParam for a null name; keErrorCode_InvalidParam for a
 * negative index. */
QXLV_API int QxLv_GetAutoRegName(QxLvDeviceHandle handle, int index, char* name);
/* Returns the type of register index: 1 integer, 2 float (the first 38 are 1), 0 when unknown; or the failure
 * code (negative) when the register interface cannot be reached. code: optional; receives 0 or the code. */
QXLV_API int QxLv_GetAutoRegType(QxLvDeviceHandle handle, int index, int* code);
/* Reads the 4 bytes of register index into value (caller memory of 4 bytes). keErrorCode_NullParam for a null
 * value; keErrorCode_InvalidParam for an index outside the list. */
QXLV_API int QxLv_GetAutoRegVal(QxLvDeviceHandle handle, int index, unsigned char* value);
/* Writes register index from value; length must be 4 (the register's width), else keErrorCode_InvalidParam.
 * keErrorCode_NullParam for a null value. */
QXLV_API int QxLv_SetAutoRegVal(QxLvDeviceHandle handle, int index, const unsigned char* value, unsigned length);

/* ---- as JSON text ----
 * The text is a JSON object whose members are register names, or one of three keys of dedicated settings:
 * "SupportSSPT" (saturation support, 0 or 1), "DistVarTh" (distance variance threshold), "MultiMatch"
 * (multi-match); their values are numbers. */

/* Writes the members of the JSON object text to the registers, in ascending byte order of the names. An
 * integer register receives the value truncated toward zero, a float register the value rounded to float; a
 * name that is no register is skipped. The whole text is checked before anything is written: text that is not
 * a JSON object, or a member whose value is not a number or does not fit the register it names (outside the
 * 32-bit integer range for integer registers and the three keys, outside the float range for float
 * registers), gives keErrorCode_InvalidParam and writes nothing. A write the sensor refuses stops the walk with
 * its code; the members before it keep their new values. */
QXLV_API int QxLv_SetAlgoParam(QxLvDeviceHandle handle, const char* json);
/* Reads the registers named by the members of the JSON object text request (their values are ignored) and
 * writes a JSON object of the same names with the current values into output (an integer, or for float
 * registers a number that converts back to the same float); names that are no register are left out. length:
 * in, the capacity of output in bytes; out, the text length without its terminator. When the text and its
 * terminator do not fit, nothing is copied, *length receives the bytes needed (with the terminator) and the
 * result is keErrorCode_BufferTooSmall; output may be null when the capacity is 0. keErrorCode_NullParam for a
 * null length (or a null output with a capacity), keErrorCode_InvalidParam for a request that is not a JSON
 * object. A register whose value the sensor does not answer is reported as 0; one whose type it does not answer is left
 * out. */
QXLV_API int QxLv_GetAlgoParam(QxLvDeviceHandle handle, const char* request, char* output, unsigned* length);

#endif

/* Device data channels and identity: opaque data moved between the caller
 * and a sensor (custom messages, the processing-system channel and its
 * chunked transfer, custom data and commands, the coal special command), the
 * device id and name, and the multi-device data kept on the sensor. The
 * library frames and forwards the payloads; their meaning is the sensor's.
 * Lengths are in bytes, 0 .. 2^31 - 5; a negative length is refused with
 * keErrorCode_InvalidParam and a log line, a null buffer with a length with
 * keErrorCode_NullParam. Data passed in stays the caller's. */
#ifndef QXLV_DATACHANNELS_H
#define QXLV_DATACHANNELS_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvTypes.h"

/* Sends length bytes of data unchanged to the sensor's embedded Linux side (message 20). */
QXLV_API int QxLv_SendDataToPeta(QxLvDeviceHandle handle, const unsigned char* data, int length);
/* Switches the sensor's embedded Linux side on or off; enable: its low byte is sent (0 or 1). */
QXLV_API int QxLv_ActivePetaLinux(QxLvDeviceHandle handle, int enable);
/* The same as QxLv_ActivePetaLinux. */
QXLV_API int QxLv_EnablePetaLinux(QxLvDeviceHandle handle, int enable);
/* Switches the processing-system channel on or off; enable: its low byte (0 or 1). */
QXLV_API int QxLv_ActivePSChannel(QxLvDeviceHandle handle, int enable);
/* Sends length bytes over the processing-system channel in chunks of at most 2 MiB (start, chunks, end);
 * returns the first non-zero code of the steps, else 0. */
QXLV_API int QxLv_SendCustomDataToPS(QxLvDeviceHandle handle, const unsigned char* data, int length);
/* Sends the coal special command code with length bytes of data (message 100); no reply data. */
QXLV_API int QxLv_SendCoalSpecialCommand(QxLvDeviceHandle handle, int code, const unsigned char* data, int length);
/* Sends the coal special command code and copies the sensor's reply into reply (capacity bytes, caller's) when
 * it fits; a longer reply leaves reply untouched. */
QXLV_API int QxLv_GetCoalSpecialCommand(QxLvDeviceHandle handle, int code, unsigned char* reply, int capacity);
/* Writes length bytes to the device's custom data area; the built-in sensor family has none and answers
 * keErrorCode_NotSupported. */
QXLV_API int QxLv_WriteCustomData(QxLvDeviceHandle handle, const unsigned char* data, int length);
/* Reads the custom data area into buffer; length: in the capacity in bytes, out the bytes read (required).
 * The built-in sensor family answers keErrorCode_NotSupported. Codes: keErrorCode_NullParam (null length). */
QXLV_API int QxLv_ReadCustomData(QxLvDeviceHandle handle, unsigned char* buffer, unsigned int* length);
/* Sets a custom command: a and b are sent as 16-bit values, value as 32 bits (plug-in devices; the built-in
 * sensor answers keErrorCode_NotSupported). */
QXLV_API int QxLv_SetCustomCommand(QxLvDeviceHandle handle, int a, int b, int value);
/* Reads a custom command into *value (required). Codes: keErrorCode_NullParam. */
QXLV_API int QxLv_GetCustomCommand(QxLvDeviceHandle handle, int a, int b, unsigned int* value);
/* Writes SPI custom data (plug-in devices; the built-in sensor answers keErrorCode_NotSupported). */
QXLV_API int QxLv_SetSPICustomData(QxLvDeviceHandle handle, const unsigned char* data, int length);
/* Stores the device id text (the sensor keeps 16 bytes) on a sensor of device type 4 or a control board
 * (type 1, the board's own code); other types answer keErrorCode_NotSupported. Codes: keErrorCode_NullParam. */
QXLV_API int QxLv_SetDeviceID(QxLvDeviceHandle handle, const char* id);
/* Renames a sensor of device type 4 (the text with its terminator is stored) or a control board (type 1: the
 * first 32 bytes of the name, zero-padded); other types answer keErrorCode_NotSupported.
 * Codes: keErrorCode_NullParam. */
QXLV_API int QxLv_RenameDeviceName(QxLvDeviceHandle handle, const char* name);
/* Stores the multi-device record of the sensor: its index in the group, its 3 x 4 transform into the master's
 * frame (row-major, mm) and its Y range (minimum, maximum in mm); null transform or range keeps the stored
 * one. A control board keeps the record through its own data interface and always keeps its stored Y range. */
QXLV_API int QxLv_WriteMultiDevData(QxLvDeviceHandle handle, unsigned int index, double transform[3][4],
                                    double range[2]);
/* Stores the sensor's order in its multi-device group (label 1; other labels are dropped). */
QXLV_API int QxLv_WriteMultiDevOrder(QxLvDeviceHandle handle, int order);
/* Reads the multi-device record: *index (required) the stored index or -1, transform (may be null) and range
 * (may be null; the open range +-999999999999 when nothing is stored). Returns 0 once the record was read
 * (read failures give index -1). Codes: keErrorCode_NullParam. */
QXLV_API int QxLv_ReadMultiDevData(QxLvDeviceHandle handle, int* index, double transform[3][4], double range[2]);
/* Reads the stored order into *order (may be null; left unchanged when none is stored); returns 0 once read. */
QXLV_API int QxLv_ReadMultiDevOrder(QxLvDeviceHandle handle, int* order);

#endif

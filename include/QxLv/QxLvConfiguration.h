/* Named parameter configurations kept on a built-in sensor: up to 200 snapshots of the sensor's settings (exposure,
 * gains, regions of interest, trigger, swing motor, colour camera, lights, algorithm registers, switches) and of the
 * laser tool bound to the handle (motion and filter settings; skipped when none is bound), each with the caller's own
 * bytes, stored under a name; one default configuration; and configuration files on the computer.
 *
 * Before QxLv_Init every function gives keErrorCode_NotInitialized (-60000), a null or closed handle
 * keErrorCode_NullHandle (-79995), a handle of another device kind keErrorCode_NotSupported (-80000). Further codes:
 * keErrorCode_NoFreeConfigSlot (-79897) when 200 names are stored, keErrorCode_NameNotFound (-89981) for an unknown
 * name, keErrorCode_NullData (-79931) for an empty file path, keErrorCode_BadRecord (-89997) for a stored record or
 * file that fails its check (nothing of it is applied), keErrorCode_InvalidParam (-59998) for caller data that do not
 * fit into the space the settings leave free in a record (about 128 KiB in all), and the sensor's storage codes.
 * Restoring applies every setting the sensor (and the bound tool) takes; settings the sensor refuses are passed over
 * without changing the result. A save cut short leaves the stored configuration old or new, never a mix: a record
 * that was cut reads as keErrorCode_BadRecord. No function calls back. */
#ifndef QXLVCONFIGURATION_H
#define QXLVCONFIGURATION_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Name (NUL-terminated, at most 63 characters) and description (at most 255 characters) of one configuration. */
typedef struct SQxUserConfigInfo {
    char szName[64];
    char szDescription[256];
} SQxUserConfigInfo;

/* Fills infos (caller memory of 200 records, cleared first) with the stored configurations in the order they were
 * first saved and writes their number to the optional count. Codes: keErrorCode_InvalidParam for a null infos. */
QXLV_API int QxLv_ReadConfigNameList(QxLvDeviceHandle handle, SQxUserConfigInfo* infos, int* count);
/* Saves the sensor's settings under info's name (a stored name keeps its place and takes the new description), with
 * extraLength bytes of extra (caller memory, read during the call; null when extraLength is 0). Codes:
 * keErrorCode_InvalidParam for an empty name or caller data that do not fit. */
QXLV_API int QxLv_SaveUserConfig(QxLvDeviceHandle handle, SQxUserConfigInfo info, const void* extra,
                                 unsigned extraLength);
/* Writes the sensor's settings with the extra bytes as a configuration file at path (its directory must exist; the
 * file is replaced). Codes: keErrorCode_InvalidParam for a null path, keErrorCode_NullData for an empty one, the
 * directory check's or the file write's code. */
QXLV_API int QxLv_SaveUserConfigToFile(QxLvDeviceHandle handle, const char* path, const void* extra,
                                       unsigned extraLength);
/* Restores the configuration stored under name. When extra and extraLength are both given and the configuration
 * holds caller data, *extra receives a new block of *extraLength bytes that the caller owns and gives back with
 * QxLv_ReleaseUserConfigExtData; otherwise *extra is null. Codes: keErrorCode_InvalidParam for a null or empty name. */
QXLV_API int QxLv_RestoreUserConfigFromName(QxLvDeviceHandle handle, const char* name, void** extra,
                                            unsigned* extraLength);
/* Removes name from the list (its record stays until another save takes the slot). Codes: keErrorCode_InvalidParam
 * for a null or empty name. */
QXLV_API int QxLv_RemoveUserConfigFromName(QxLvDeviceHandle handle, const char* name);
/* Empties the list of names; the records stay until later saves take their slots. */
QXLV_API int QxLv_RemoveAllUserConfig(QxLvDeviceHandle handle);
/* Restores a configuration file written by QxLv_SaveUserConfigToFile (at most 128 KiB); extra and extraLength as
 * for QxLv_RestoreUserConfigFromName. Codes: keErrorCode_InvalidParam for a null path, keErrorCode_NullData for an
 * empty one, keErrorCode_NameNotFound for a missing file. */
QXLV_API int QxLv_RestoreUserConfigFromFile(QxLvDeviceHandle handle, const char* path, void** extra,
                                            unsigned* extraLength);
/* Restores the default configuration; extra and extraLength as for QxLv_RestoreUserConfigFromName. */
QXLV_API int QxLv_RestoreDefaultConfig(QxLvDeviceHandle handle, void** extra, unsigned* extraLength);
/* Saves the sensor's settings with the extra bytes (caller memory, read during the call) as the default
 * configuration; the list of names is not touched. */
QXLV_API int QxLv_SaveDefaultConfig(QxLvDeviceHandle handle, const void* extra, unsigned extraLength);
/* Frees a block handed out by a configuration restore and sets *extra to null; a null extra or *extra does nothing.
 * Returns 0 (keErrorCode_NotInitialized before QxLv_Init). */
QXLV_API int QxLv_ReleaseUserConfigExtData(void** extra);

#endif

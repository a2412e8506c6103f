/* User profiles kept on a built-in sensor: ten profile slots, each with a raw block the caller owns and a
 * snapshot of the sensor's settings (exposure, gains, frame rate, regions of interest, trigger, swing motor,
 * colour camera, laser-algorithm registers, strobe outputs and, when a laser tool is bound to the handle, the
 * tool's motion, encoder and filter settings) named through a name list; a default snapshot; a head block, a
 * default-data block and a runtime-data block, all opaque to the library; snapshots saved to and restored from
 * files on the computer.
 *
 * Before QxLv_Init every function gives keErrorCode_NotInitialized, a null or closed handle
 * keErrorCode_NullHandle, a handle that is not a built-in sensor keErrorCode_NotSupported. Every call reads the
 * sensor's stored data anew; nothing is kept between calls. A stored snapshot or file is checked whole before
 * anything of it is applied: a damaged one (erased storage, cut write, other record) gives keErrorCode_BadRecord
 * and changes nothing. Settings the sensor refuses while a snapshot is applied are skipped. Slot numbers run
 * 0 to 9; block lengths are in bytes, at most 524288 (0x80000). No function calls back; caller memory is only
 * used during the call. */
#ifndef QXLVPROFILE_H
#define QXLVPROFILE_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Writes the names of the named profile slots: names[slot] receives the slot's name (at most 63 characters,
 * NUL-terminated); the 640 bytes are cleared first, so slots without a name read as empty texts. A name list the
 * sensor never stored, or a damaged one, reads as empty. Codes: keErrorCode_InvalidParam for a null names. */
QXLV_API int QxLv_ReadProfileNameList(QxLvDeviceHandle handle, char names[10][64]);
/* Takes a snapshot of the sensor's settings into profile slot `slot` (0..9) and names the slot `name` (at most
 * 63 characters are kept; a name that already names another slot keeps naming that one). The slot's previous
 * name is dropped. Returns the result of storing the name list once the snapshot is stored. Codes:
 * keErrorCode_InvalidParam for a null name; keErrorCode_OutOfRange for a slot outside 0..9. */
QXLV_API int QxLv_SaveUserSetting(QxLvDeviceHandle handle, int slot, const char* name);
/* Writes a snapshot of the sensor's settings to the file `path` (created or replaced). Codes:
 * keErrorCode_InvalidParam for a null path, keErrorCode_NullData for an empty one, keErrorCode_NameNotFound when
 * the file's directory does not exist; a file system failure gives its code. */
QXLV_API int QxLv_SaveUserSettingToFile(QxLvDeviceHandle handle, const char* path);
/* Applies the snapshot of profile slot `slot` (0..9) to the sensor. Codes: keErrorCode_OutOfRange for a slot
 * outside 0..9; keErrorCode_BadRecord when the slot holds no whole snapshot. */
QXLV_API int QxLv_RestoreUserSettingFromIndex(QxLvDeviceHandle handle, int slot);
/* Applies the snapshot of the slot named `name`. Codes: keErrorCode_InvalidParam for a null name;
 * keErrorCode_NameNotFound for a name the list does not hold; keErrorCode_BadRecord as
 * QxLv_RestoreUserSettingFromIndex. */
QXLV_API int QxLv_RestoreUserSettingFromName(QxLvDeviceHandle handle, const char* name);
/* Applies the snapshot in the file `path` (written by QxLv_SaveUserSettingToFile). Codes: keErrorCode_NullData
 * for a null or empty path; keErrorCode_NameNotFound when the file does not exist; keErrorCode_BadRecord for a
 * file that is no whole snapshot or is larger than 524288 bytes. */
QXLV_API int QxLv_RestoreUserSettingFromFile(QxLvDeviceHandle handle, const char* path);
/* Applies the default snapshot (stored by QxLv_SaveDefaultSetting). Codes: keErrorCode_BadRecord as
 * QxLv_RestoreUserSettingFromIndex. */
QXLV_API int QxLv_RestoreDefaultSetting(QxLvDeviceHandle handle);
/* Stores a snapshot of the sensor's settings as the default snapshot. */
QXLV_API int QxLv_SaveDefaultSetting(QxLvDeviceHandle handle);
/* Writes `length` bytes (0..524288) of `data` to the sensor's default-data block. Codes: keErrorCode_NullBuffer
 * for a null data; keErrorCode_OutOfRange for a length outside 0..524288. */
QXLV_API int QxLv_WriteDefaultData(QxLvDeviceHandle handle, const char* data, int length);
/* Reads `length` bytes (0..524288) of the default-data block into `data` (caller memory of that size). Codes as
 * QxLv_WriteDefaultData. */
QXLV_API int QxLv_ReadDefaultData(QxLvDeviceHandle handle, char* data, int length);
/* Writes `length` bytes (0..524288) of `data` to the sensor's runtime-data block. Codes as QxLv_WriteDefaultData. */
QXLV_API int QxLv_WriteRuntimeData(QxLvDeviceHandle handle, const char* data, int length);
/* Reads `length` bytes (0..524288) of the runtime-data block into `data`. Codes as QxLv_WriteDefaultData. */
QXLV_API int QxLv_ReadRuntimeData(QxLvDeviceHandle handle, char* data, int length);
/* Writes the number of profile slots (10) to *count. Codes: keErrorCode_InvalidParam for a null count. */
QXLV_API int QxLv_QueryUserProfileCount(QxLvDeviceHandle handle, int* count);
/* Writes the largest block length in bytes (524288) to *length. Codes: keErrorCode_InvalidParam for a null
 * length. */
QXLV_API int QxLv_QueryUserProfileMaxLength(QxLvDeviceHandle handle, int* length);
/* Reads `length` bytes (0..524288) of the raw block of profile slot `slot` (0..9) into `data`. Codes:
 * keErrorCode_OutOfRange for a slot outside 0..9 or a length outside 0..524288; keErrorCode_NullData for a null
 * data. */
QXLV_API int QxLv_ReadUserProfile(QxLvDeviceHandle handle, int slot, char* data, int length);
/* Writes `length` bytes (0..524288) of `data` as the raw block of profile slot `slot` (0..9). Codes as
 * QxLv_ReadUserProfile. */
QXLV_API int QxLv_WriteUserProfile(QxLvDeviceHandle handle, int slot, const char* data, int length);
/* Writes `length` bytes (0..524288) of `data` to the profile head block. Codes: keErrorCode_OutOfRange for a
 * length outside 0..524288; keErrorCode_NullData for a null data with a non-zero length. */
QXLV_API int QxLv_WriteUseProfileHeadBlock(QxLvDeviceHandle handle, const char* data, int length);
/* Reads `length` bytes (0..524288) of the profile head block into `data`. Codes as
 * QxLv_WriteUseProfileHeadBlock. */
QXLV_API int QxLv_ReadUseProfileHeadBlock(QxLvDeviceHandle handle, char* data, int length);

#endif /* QXLVPROFILE_H */

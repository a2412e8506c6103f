/* Library services: library objects by numeric id, the log level, the
 * objects behind a device handle, algorithm packages, the idle hook and
 * switches of the library's global setting.
 *
 * The objects these functions hand out are C++ objects of the library; a C
 * caller only passes them on. Calls on them run on the caller's thread. */
#ifndef QXLV_SERVICES_H
#define QXLV_SERVICES_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvTypes.h"

/* Hands out a library object by id into *out: 50000 the debug switches (owned by the library, valid until
 * QxLv_Destroy; not released), 50001 a new laser-line integral meter (one reference, the caller releases it),
 * 50002 a new algorithm factory (one reference), 50003 a new information interface (no reference count; the
 * caller deletes it), 50004 a new sensor enumerator, 50005 the memory-block pool, 50006 a new TCP server,
 * 50007 a new TCP client, 50008 the surface pool, 50009 the Ethernet configuration object (each one
 * reference; 50004 to 50009 need QxLv_Init). id: 50000..50009; another id leaves *out untouched. Needs no
 * QxLv_Init for 50000 to 50003. Returns 0 when an object was handed out, else keErrorCode_NotSupported.
 * Codes: keErrorCode_InvalidParam (null out). */
QXLV_API int QxLv_QueryInterface(int id, void** out);
/* Sets the highest log level written (1 error, 2 warning, 3 information, 4 details); flags: output flags of
 * the log, accepted and not used by this library. Does nothing before QxLv_Init. */
QXLV_API void QxLv_SetLogLevel(int level, int flags);
/* The device object behind a handle, with one reference the caller releases; null without QxLv_Init, for a
 * null or stale handle or a handle without a device. */
QXLV_API void* QxLv_QueryHandle(QxLvDeviceHandle handle);
/* The core-eye object of the handle's device (owned by the device, no reference); null for the built-in
 * sensor family and on every failure. */
QXLV_API void* QxLv_QueryEyeHandle(QxLvDeviceHandle handle);
/* Hands out into *out a new core-data reader over the handle's device (its Q matrix and kernel data); one
 * reference, the caller releases it. Codes: keErrorCode_InvalidParam (null out). */
QXLV_API int QxLv_QueryDeviceData(QxLvDeviceHandle handle, void** out);
/* Loads the algorithm package name (a plain file name in the algorithm directory, else the image stored on
 * the sensor under that name; null or "" for the default library) and stores the object its creation entry
 * made in *out (owned as the package says). Code stored on a sensor is loaded only when the environment
 * variable QXLV_LOAD_SENSOR_CODE is "1". Codes: keErrorCode_AlgoLoadFailed (no library, no entry, a name that
 * is not a plain name, or sensor code switched off), keErrorCode_ZeroDataLength (no such image),
 * keErrorCode_MD5Mismatch (the stored image does not match its digest). */
QXLV_API int QxLv_QueryAIObject(QxLvDeviceHandle handle, const char* name, void** out);
/* As QxLv_QueryAIObject; block (64 bytes, caller's, may be null): receives the package's eight 8-byte values
 * from its creation. */
QXLV_API int QxLv_QueryAIObjectEx(QxLvDeviceHandle handle, const char* name, void** out, char* block);
/* The core API pointer of the algorithm object of the tool bound to the handle for detection type type
 * (0..23); owned by that object; null when there is none. */
QXLV_API void* QxLv_QueryAlgoCore(QxLvDeviceHandle handle, int type);
/* Hands the unused memory of the library's memory-block pool back to the system. */
QXLV_API int QxLv_SysIdleProc(void);
/* Resets a control board through its plug-in. info: the board's record, required by the plug-in. Codes:
 * keErrorCode_NotSupported without the control-board plug-in. */
QXLV_API int QxLv_ResetNubraDevice(SQxLvNubraDeviceInfoEx* info);
/* enable (0 or 1): search sensors on every network card. */
QXLV_API int QxLv_EnableSDKEveryNetSearch(uint8_t enable);
/* enable (0 or 1): images handed out are cut to the ROI. Needs no QxLv_Init. */
QXLV_API void QxLv_SetOutputROIImage(uint8_t enable);
/* enable (0 or 1): automatic change of the swing ROI (a global switch; handle is not read). Needs no
 * QxLv_Init. */
QXLV_API void QxLv_EnableAutoChangeSwingROI(QxLvDeviceHandle handle, uint8_t enable);
/* Stores a dump callback pointer (replacing the previous one); the library never calls it. Needs no
 * QxLv_Init. */
QXLV_API void QxLv_RegisterDumpCB(void* callback);
/* No operation behind it: keErrorCode_NotSupported for every live handle. */
QXLV_API int QxLv_ResetDevice(QxLvDeviceHandle handle);

#endif

/* Settings of a control board (device type 1, made by the control-board
 * plug-in): detection and exposure thresholds, its network, third network
 * and Wi-Fi settings, network-adapter addresses, debug code and log type,
 * counting mode, image switches, enhanced and low-level-laser detection, the
 * robot calibration matrix and the gangue target count.
 *
 * Every function hands its arguments to the board unchanged and returns the
 * board's code. The records behind the pointer arguments (thresholds,
 * addresses, Wi-Fi texts) are the board's own layouts; caller memory is only
 * read or written during the call, and nothing calls back. Unless a function
 * says otherwise: before QxLv_Init keErrorCode_NotInitialized, a null or
 * closed handle keErrorCode_NullHandle, a handle that holds no control board
 * keErrorCode_NotSupported. Functions marked "bare" skip the library and
 * handle checks and answer keErrorCode_NullHandle for any handle that holds
 * no control board (also a null handle and before QxLv_Init). Without the
 * control-board plug-in no handle holds a board. */
#ifndef QXLVBOARDSETTINGS_H
#define QXLVBOARDSETTINGS_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"

/* Sets the board's two detection thresholds, thresholds[0] and thresholds[1] (the board's units). Codes:
 * keErrorCode_InvalidParam for a null array. */
QXLV_API int QxLv_ConfigThres(QxLvDeviceHandle handle, const uint32_t* thresholds);
/* Reads the board's two detection thresholds into *first and *second (board layout). */
QXLV_API int QxLv_GetDetectThres(QxLvDeviceHandle handle, void* first, void* second);
/* Switches the board's eye ROI on (enable != 0) or off. */
QXLV_API int QxLv_EnableEyeROI(QxLvDeviceHandle handle, int enable);
/* Writes 1 to *flag when the board's eye ROI is on, else 0. Codes: keErrorCode_InvalidParam for a null flag. */
QXLV_API int QxLv_IsEnableEyeROI(QxLvDeviceHandle handle, int* flag);
/* Switches the board's edge image on (enable != 0) or off. */
QXLV_API int QxLv_EnableEdgeImage(QxLvDeviceHandle handle, int enable);
/* Writes 1 to *flag when the board's edge image is on, else 0. Codes: keErrorCode_InvalidParam for a null flag. */
QXLV_API int QxLv_IsEnableEdgeImage(QxLvDeviceHandle handle, int* flag);
/* Sets the board's two exposure thresholds (the board's units; passed as unsigned 32-bit values). */
QXLV_API int QxLv_SetExposeThres(QxLvDeviceHandle handle, int first, int second);
/* Reads the board's two exposure thresholds into *first and *second (board layout). */
QXLV_API int QxLv_GetExposeThres(QxLvDeviceHandle handle, void* first, void* second);
/* Sets the board's own network: address, mask and gateway (board layout). */
QXLV_API int QxLv_ConfigEyeNetWork(QxLvDeviceHandle handle, const void* ip, const void* mask, const void* gateway);
/* Reads the board's own network into the three buffers (board layout). */
QXLV_API int QxLv_GetConfigEyeNetWork(QxLvDeviceHandle handle, void* ip, void* mask, void* gateway);
/* Sets the board's third network: address (board layout), a value (e.g. a port) and a switch (flag != 0). */
QXLV_API int QxLv_ConfigThridNetWorkInfo(QxLvDeviceHandle handle, const void* address, int value, int flag);
/* Reads the board's third network: address and value (board layout); *flag 1 when it is on, else 0. Codes:
 * keErrorCode_InvalidParam for a null flag. */
QXLV_API int QxLv_GetConfigThridNetWorkInfo(QxLvDeviceHandle handle, void* address, void* value, int* flag);
/* Sets the board's Wi-Fi settings: four records in the board's layout. */
QXLV_API int QxLv_ConfigWifiInfo(QxLvDeviceHandle handle, const void* a, const void* b, const void* c,
                                 const void* d);
/* Reads the board's Wi-Fi settings into four buffers (board layout). */
QXLV_API int QxLv_GetConfigWifiInfo(QxLvDeviceHandle handle, void* a, void* b, void* c, void* d);
/* Sets the address of network adapter `adapter` of the board (adapter numbers and address layout are the
 * board's). */
QXLV_API int QxLv_ConfigNubraNetWorkAdapterIP(QxLvDeviceHandle handle, int adapter, const void* address);
/* Reads the address of network adapter `adapter` of the board into `address`. */
QXLV_API int QxLv_GetNubraNetWorkAdapterIP(QxLvDeviceHandle handle, int adapter, void* address);
/* Sets the board's debug code (the board's meaning). */
QXLV_API int QxLv_SetNubraDebugCode(QxLvDeviceHandle handle, double code);
/* Sets the board's log type (the board's meaning; passed as an unsigned 32-bit value). */
QXLV_API int QxLv_SetNubraLogType(QxLvDeviceHandle handle, int type);
/* Sets the board's counting mode (the board's meaning; passed as an unsigned 32-bit value). */
QXLV_API int QxLv_SetCounterDetectMode(QxLvDeviceHandle handle, int mode);
/* Switches the board's enhanced detection (low byte of enable: 1 on, 0 off). */
QXLV_API int QxLv_EnableEnhancedDetection(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the board's enhanced detection is on, else 0; the board's code goes to the optional *code.
 * Without library, handle or board: 0, with the frame's code in *code. */
QXLV_API int QxLv_IsEnableEnhancedDetection(QxLvDeviceHandle handle, int* code);
/* Switches the board's detection of low-level laser lines (low byte of enable: 1 on, 0 off). */
QXLV_API int QxLv_EnableDetectLowLevelLaser(QxLvDeviceHandle handle, int enable);
/* Returns 1 when the board detects low-level laser lines, else 0; as QxLv_IsEnableEnhancedDetection. */
QXLV_API int QxLv_IsEnableDetectLowLevelLaser(QxLvDeviceHandle handle, int* code);
/* Bare. Sets the board's robot calibration: 16 doubles, a 4 x 4 matrix, row by row. */
QXLV_API int QxLv_SetRobotCalibParam(QxLvDeviceHandle handle, const double* matrix16);
/* Bare. Reads the board's robot calibration (16 doubles) into matrix16. */
QXLV_API int QxLv_GetRobotCalibParam(QxLvDeviceHandle handle, double* matrix16);
/* Bare. Writes the 4 x 4 identity as the board's robot calibration and returns the board's code. */
QXLV_API int QxLv_ResetRobotCalibParam(QxLvDeviceHandle handle);
/* Bare. Writes the board's frame rate (frames per second, 16-bit) to *rate. Codes: keErrorCode_InvalidParam
 * for a null rate. */
QXLV_API int QxLv_Get3399FrameRate(QxLvDeviceHandle handle, int* rate);
/* Bare. Sets the number of targets the board's gangue detection looks for (passed as unsigned 32-bit). */
QXLV_API int QxLv_SetGangueTargetCount(QxLvDeviceHandle handle, int count);
/* Sets the gap of a device: a laser-eye device or built-in sensor (types 2 and 4) through its own gap, else a
 * control board; the low 16 bits of gap are passed (70000 gives 4464). Other devices keErrorCode_NotSupported. */
QXLV_API int QxLv_SetDeviceGap(QxLvDeviceHandle handle, int gap);
/* Switches the picture-transfer mode (low byte of enable): control boards, laser-eye devices and built-in
 * sensors (types 1, 2 and 4); other types keErrorCode_NotSupported. */
QXLV_API int QxLv_EnableTransPicMode(QxLvDeviceHandle handle, int enable);

#endif

/* Core of the C interface: start-up and tear-down, search, open and close,
 * device information, error texts, status notification and image capture. */
#ifndef QXLVCORE_H
#define QXLVCORE_H
#include "QxLvPlatform.h"
#include <stddef.h>
#include <stdint.h>

#include "QxLvTypes.h"

#ifndef QXLV_API
#ifdef __cplusplus
#define QXLV_API extern "C" __attribute__((visibility("default")))
#else
#define QXLV_API extern __attribute__((visibility("default")))
#endif
#endif

/* Width and height of an image or a sensor. */
#define QXLV_HAS_SQXVIDEORESOLUTION 1
typedef struct SQxVideoResolution {
    uint32_t nWidth;
    uint32_t nHeight;
} SQxVideoResolution;

#define QXLV_HAS_SQXOUTPUTFRAMEPROPS 1
/* Frame properties that travel with captured images; 0 where unknown. */
typedef struct SQxOutputFrameProps {
    uint64_t nFrameIndex;
    uint64_t nTimeStamp;
} SQxOutputFrameProps;

/* One image handed to the caller. Records returned by QxLv_GetEyeImage own
 * their pixels and are freed with QxLv_ReleaseImage; records passed to a
 * callback point into library memory and are valid only during the call. */
typedef struct SQxLvImageData {
    uint8_t* pData;           /* pixel buffer */
    uint32_t nSize;           /* bytes in pData */
    uint32_t nOriginX;        /* position inside a source image (0: whole) */
    uint32_t nOriginY;
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t eImageType;      /* EQxLvImageType */
    uint8_t nBitsPerChannel;
    uint8_t nChannels;
} SQxLvImageData;

/* Open options of QxLv_OpenDevice. nResolutionIndex: 0 native, 1 1280x960,
 * 2 960x1280, 3 2048x1520, 4 1536x2048, 5 4096x3040. */
typedef struct _tagSQxLvOpenDeviceParam {
    int32_t nResolutionIndex;
    int32_t nOpenValue;
    uint8_t bOpenFlag;
#ifdef __cplusplus
    _tagSQxLvOpenDeviceParam() : nResolutionIndex(0), nOpenValue(0), bOpenFlag(1) {}
#endif
} SQxLvOpenDeviceParam;

/* Version record: bit i of nValidMask marks szText[i] valid; szText[0] is
 * the library's own version. */
#define QXLV_HAS_SQXLVVERSIONINFO 1
typedef struct SQxLvVersionInfo {
    uint32_t nValidMask;
    uint32_t nReserved;
    char szText[10][64];
} SQxLvVersionInfo;

/* One address of the global address list (dotted IPv4 text). */
typedef struct SQxLvDeviceIp {
    char szIP[16];
} SQxLvDeviceIp;

#ifndef QXLV_HAS_SQXLVNUBRADEVICEINFOEX
#define QXLV_HAS_SQXLVNUBRADEVICEINFOEX 1
/* The information record of a control board (736 bytes): the common head,
 * then the board's own fields. */
typedef struct SQxLvNubraDeviceInfoEx {
    QXLV_DEVICE_INFO_HEAD_FIELDS
    uint8_t byBoardData[244];
} SQxLvNubraDeviceInfoEx;
#endif

/* Search flags of QxLv_ResearchDevice. */
#define QXLV_SEARCH_NUBRA 0x01u    /* control boards */
#define QXLV_SEARCH_LUMO 0x0Eu     /* laser-eye and smart-camera plug-ins */
#define QXLV_SEARCH_LUMOTRIX 0x10u /* built-in sensors */
#define QXLV_SEARCH_ALL 0x1Fu

/* Status of a multi-device scan: 1 the one-by-one scan has ended. */
typedef enum EQxMulDevWorkStatus {
    keMulDevWorkStatus_ScanEnded = 1
} EQxMulDevWorkStatus;

/* Callbacks run on library threads; see QxLvDetect.h, also for what each may
 * call back (stop, close, end-detect, destroy) and what that returns. The
 * status callbacks run on the thread that reads the sensor's replies. */
typedef int (*QxLv_DeviceStatusCB)(EQxDeviceWorkStatus status, void* user);
/* data/length carry pushed data for statuses 19 and 20, else null/0. */
typedef int (*QxLv_DeviceStatusExCB)(EQxDeviceWorkStatus status, unsigned char* data, uint32_t length,
                                     void* user);
typedef int (*QxLv_MulDevStatusCB)(EQxMulDevWorkStatus status, void* user);
/* left/right/color may be null; the records are valid during the call only. */
typedef int (*QxLv_CaptureFrameCB)(SQxLvImageData* left, SQxLvImageData* right, SQxLvImageData* color,
                                   const SQxOutputFrameProps* props, void* user);

/* Starts the library (application object, frame memory pool, device managers) and reads QXLV_LOG_LEVEL.
 * Open sensors are then watched by a heartbeat every 3 s: a sensor that misses three in a row, or whose
 * connection breaks, is reported offline (status 4) and reconnected every 3 s until it answers (status 2); a
 * detection the sensor ended meanwhile is reported ended (statuses 9, 10). Setting the environment variable
 * QXLV_ONLINE_CHECK=0 before this call switches the watch and the reconnect off. Call once before the other
 * functions. param: required; points to one int handed to the application (its meaning is not stated by the
 * sensor; pass 0). Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_Init(const int* param);
/* Stops the library: ends every detection and capture, closes every open device and releases the application
 * object; every handle is stale afterwards. Call it from the caller's thread, not from inside a callback. */
QXLV_API void QxLv_Destroy(void);
/* Sets the global address list: QxLv_ResearchDevice queries these addresses one by one instead of broadcasting
 * (the README tells which source wins when a device list file exists too). list: count records of dotted IPv4
 * text, copied (the caller keeps its array); a null list or count 0 empties the list. */
QXLV_API int QxLv_SetDeviceIpList(SQxLvDeviceIp* list, uint32_t count);
/* Searches devices and replaces the list of found ones (read it with QxLv_GetNubraDeviceInfo). flags:
 * QXLV_SEARCH_* bits; built-in sensors answer to QXLV_SEARCH_LUMOTRIX. Blocks during the search: UDP broadcast
 * on every network card, or the addresses of DeviceList.ini in the working directory, or those of
 * QxLv_SetDeviceIpList. */
QXLV_API int QxLv_ResearchDevice(uint32_t flags);
/* Sets the pixel format (EQxLvImageType) of every image the library hands out from now on. Needs no QxLv_Init;
 * has no result. */
QXLV_API void QxLv_SetOutputImageFormat(uint32_t imageType);
/* Copies the information heads of the devices found by the last search. array: caller's array of *count
 * records (may be null to ask for the number); *count: capacity on entry, number found on return; at most the
 * capacity is copied. A null count returns 0 and does nothing. */
QXLV_API int QxLv_GetNubraDeviceInfo(SQxLvNubraInfo* array, int* count);
/* Copies the information heads of the devices open now. array: caller's array, may be null to ask for the
 * number; *count: capacity of a non-null array on entry, open devices on return. Codes:
 * keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetAllOpenDevice(SQxLvNubraInfo* array, int* count);
/* Returns 1 when the found device of info is in use (opened by this process or, as the sensor
 * reports, by another client), else 0. info: a record from QxLv_GetNubraDeviceInfo. error: optional; receives the result
 * code. Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_IsDeviceInUse(const SQxLvNubraInfo* info, int* error);
/* Opens the found device of info: connects its command channel (TCP port 6679), reads its information,
 * calibration and settings and starts its receive and processing threads. info: a record from
 * QxLv_GetNubraDeviceInfo (its key selects the device); param: may be null for the defaults (see
 * SQxLvOpenDeviceParam). Returns the handle, valid until QxLv_CloseDevice or QxLv_Destroy; null on failure
 * with the code in *error (optional), for example keErrorCode_ConnectFailed for an unreachable sensor. Codes:
 * keErrorCode_InvalidParam. */
QXLV_API QxLvDeviceHandle QxLv_OpenDevice(const SQxLvNubraInfo* info, const SQxLvOpenDeviceParam* param,
                                          int* error);
/* Closes a device: ends its tools, detections and captures, closes the channel and makes the handle stale
 * (later calls with it behave as with a null handle). */
QXLV_API int QxLv_CloseDevice(QxLvDeviceHandle handle);
/* Writes the text of a result code into text (caller's buffer of at least 256 bytes, always terminated). code:
 * any value. Needs no QxLv_Init. Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetErrorInfo(int code, char* text);
/* Registers the status callback of a device (online, offline, detection stopped or finished, pushed events;
 * EQxDeviceWorkStatus); a null callback removes it. It runs on a library thread of the device (online check,
 * reconnect, receive); user is passed back unchanged. */
QXLV_API int QxLv_SetDeviceStatusNotify(QxLvDeviceHandle handle, QxLv_DeviceStatusCB callback, void* user);
/* As QxLv_SetDeviceStatusNotify, with the pushed bytes of statuses 19 and 20 (data, length in bytes, valid
 * only during the call; null and 0 for other statuses). Replaces the device's status callback. */
QXLV_API int QxLv_SetDeviceStatusNotifyEx(QxLvDeviceHandle handle, QxLv_DeviceStatusExCB callback, void* user);
/* Reconnects the command channel of a control board (device type 1). A sensor reconnects by itself (see
 * QxLv_Init) and answers keErrorCode_NotSupported. */
QXLV_API int QxLv_ReConnectDevice(QxLvDeviceHandle handle);
/* Asks the sensor to restart. Its channel drops; with the online check on, the status callback reports offline
 * and the library reconnects when the sensor is back. */
QXLV_API int QxLv_RebootDevice(QxLvDeviceHandle handle);
/* Copies the sensor's Q matrix (image position and disparity to 3D), 4 x 4 doubles by rows. matrix: caller's
 * array of 16 doubles. Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetImageCalibMatrix(QxLvDeviceHandle handle, double* matrix);
/* Writes the sensor's fixed disparity (pixels added to the right image column) to *value. Answers -1 for
 * devices other than types 2 and 4. */
QXLV_API int QxLv_GetFixDisparity(QxLvDeviceHandle handle, int* value);
/* Switches the calibration ROI of the sensor on (1) or off (0). On, the sensor's stereo calibration map is loaded
 * (from the local map cache when that is switched on) and detect ROIs are given in calibration coordinates,
 * which the map converts into sensor windows; without a map the windows stay sensor windows. Returns the
 * sensor's code (keErrorCode_NotSupported for a sensor without a calibration ROI). */
QXLV_API int QxLv_EnableCalibROI(QxLvDeviceHandle handle, uint8_t enable);
/* Returns 1 when the calibration ROI is on, else 0. error: optional; receives the result code. */
QXLV_API uint8_t QxLv_IsEnableCalibROI(QxLvDeviceHandle handle, int* error);
/* Takes one image pair. left, right: at least one non-null; each non-null one receives a new record that the
 * caller frees with QxLv_ReleaseImage. waitMs: time-out in milliseconds. Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetEyeImage(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right,
                              uint32_t waitMs);
/* Frees a record the library handed out (QxLv_GetEyeImage, QxLv_GetLaserImageResult,
 * QxLv_GetAutoDetectResultSurface) and nulls *image. Records passed to callbacks are not freed this way. A
 * null image returns -1. */
QXLV_API int QxLv_ReleaseImage(SQxLvImageData** image);
/* Starts continuous image capture: every image set goes to callback (left, right, colour; each may be null) on
 * the device's receive or processing thread, valid only during the call. */
QXLV_API int QxLv_StartCapture(QxLvDeviceHandle handle, QxLv_CaptureFrameCB callback, void* user);
/* Returns 1 while an image capture runs on the device, else 0. error: optional; receives the result code.
 * Codes: keErrorCode_InvalidDeviceHandle. */
QXLV_API uint8_t QxLv_IsCapturing(QxLvDeviceHandle handle, int* error);
/* Stops the image capture started by QxLv_StartCapture. */
QXLV_API int QxLv_StopCapture(QxLvDeviceHandle handle);
/* Fills the caller's version record: szText[0] the library's version, further texts the device's versions, bit
 * i of nValidMask marking szText[i] valid. Codes: keErrorCode_InvalidDeviceHandle, keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetVersion(QxLvDeviceHandle handle, SQxLvVersionInfo* info);
/* Copies the information record of an open device into info. info->nSize on entry: 492 (the head), 736
 * (control board) or 1084 (built-in sensor, SQxLvEyeDeviceInfoEx); 0 copies the head. Codes:
 * keErrorCode_InvalidDeviceHandle, keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetDeviceInfo(QxLvDeviceHandle handle, SQxLvNubraInfo* info);

QXLV_STATIC_ASSERT(sizeof(SQxVideoResolution) == 8, "SQxVideoResolution is 8 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxOutputFrameProps) == 16, "SQxOutputFrameProps is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvImageData) == 40, "SQxLvImageData is 40 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvOpenDeviceParam) == 12, "SQxLvOpenDeviceParam is 12 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvNubraInfo) == 492, "SQxLvNubraInfo is 492 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvNubraDeviceInfoEx) == 736, "SQxLvNubraDeviceInfoEx is 736 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvDeviceIp) == 16, "SQxLvDeviceIp is 16 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvVersionInfo) == 648, "SQxLvVersionInfo is 648 bytes");
#undef QXLV_CORE_ASSERT

#endif

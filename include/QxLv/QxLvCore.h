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

/* Starts the library. Open sensors are then watched by a heartbeat every 3 s:
 * a sensor that misses three in a row, or whose connection breaks, is
 * reported offline (status 4) and reconnected every 3 s until it answers
 * (status 2); a detection the sensor ended meanwhile is reported ended
 * (statuses 9, 10). Setting the environment variable QXLV_ONLINE_CHECK=0
 * before this call switches the watch and the reconnect off. */
QXLV_API int QxLv_Init(const int* param);
QXLV_API void QxLv_Destroy(void);
QXLV_API int QxLv_SetDeviceIpList(SQxLvDeviceIp* list, uint32_t count);
QXLV_API int QxLv_ResearchDevice(uint32_t flags);
/* imageType: EQxLvImageType of every image handed out. Needs no QxLv_Init. */
QXLV_API void QxLv_SetOutputImageFormat(uint32_t imageType);
/* *count: capacity of array on entry, number found on return. */
QXLV_API int QxLv_GetNubraDeviceInfo(SQxLvNubraInfo* array, int* count);
/* *count: capacity of a non-null array on entry, open devices on return. */
QXLV_API int QxLv_GetAllOpenDevice(SQxLvNubraInfo* array, int* count);
QXLV_API int QxLv_IsDeviceInUse(const SQxLvNubraInfo* info, int* error);
QXLV_API QxLvDeviceHandle QxLv_OpenDevice(const SQxLvNubraInfo* info, const SQxLvOpenDeviceParam* param,
                                          int* error);
QXLV_API int QxLv_CloseDevice(QxLvDeviceHandle handle);
/* text: at least 256 bytes; always terminated. Needs no QxLv_Init. */
QXLV_API int QxLv_GetErrorInfo(int code, char* text);
QXLV_API int QxLv_SetDeviceStatusNotify(QxLvDeviceHandle handle, QxLv_DeviceStatusCB callback, void* user);
QXLV_API int QxLv_SetDeviceStatusNotifyEx(QxLvDeviceHandle handle, QxLv_DeviceStatusExCB callback, void* user);
/* Control boards only: a sensor reconnects by itself (see QxLv_Init) and
 * answers keErrorCode_NotSupported. */
QXLV_API int QxLv_ReConnectDevice(QxLvDeviceHandle handle);
QXLV_API int QxLv_RebootDevice(QxLvDeviceHandle handle);
/* matrix: 16 doubles. */
QXLV_API int QxLv_GetImageCalibMatrix(QxLvDeviceHandle handle, double* matrix);
QXLV_API int QxLv_GetFixDisparity(QxLvDeviceHandle handle, int* value);
QXLV_API int QxLv_EnableCalibROI(QxLvDeviceHandle handle, uint8_t enable);
QXLV_API uint8_t QxLv_IsEnableCalibROI(QxLvDeviceHandle handle, int* error);
/* Each non-null output receives a record that QxLv_ReleaseImage frees. */
QXLV_API int QxLv_GetEyeImage(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right,
                              uint32_t waitMs);
QXLV_API int QxLv_ReleaseImage(SQxLvImageData** image);
QXLV_API int QxLv_StartCapture(QxLvDeviceHandle handle, QxLv_CaptureFrameCB callback, void* user);
QXLV_API uint8_t QxLv_IsCapturing(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_StopCapture(QxLvDeviceHandle handle);
QXLV_API int QxLv_GetVersion(QxLvDeviceHandle handle, SQxLvVersionInfo* info);
/* info->nSize on entry: 492 (head), 736 (control board) or 1084 (sensor). */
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

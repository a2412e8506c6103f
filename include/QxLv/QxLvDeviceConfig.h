/* Device configuration: detect ROI, working range, exposure, gain and frame
 * rate; capture mode, side capture, tracking scan, low exposure, colour-image
 * processing, time stamps, detection environment and compression; strobe,
 * PWM, external light and channel 3.
 *
 * Setters return a result code. Is* functions and getters of one value
 * return the value and write their result code into the optional trailing
 * int*; on failure they return the default named beside them (0 unless
 * stated). Flags come back as 0 or 1. */
#ifndef QXLVDEVICECONFIG_H
#define QXLVDEVICECONFIG_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvTypes.h"

/* Tracking-scan parameters (64 bytes). */
typedef struct SQxTrackingScanPara {
    uint8_t bIsEnableCalibROI;
    uint32_t eExposeMode;
    uint32_t nExposeTime;
    uint16_t nLeftCameraGain;
    uint16_t nRightCameraGain;
    uint16_t nDynamicScanAngle;   /* stop angle of the swing motor */
    uint16_t nFltrRgnTh;
    SQxLvROIRect sLeftROI;
    SQxLvROIRect sRightROI;
    uint32_t nFrameRate;
    uint32_t nOutputFrameRate;    /* laser lines per second handed on */
    uint8_t bIsSwingEnable;
    uint8_t bIsRGBEnable;
    uint8_t bIsStrobeEnable;
    uint8_t bIsAntiReflectGainEnable;
} SQxTrackingScanPara;

/* The library's own sources take these two records from its device layer. */
/* Detection environment: type and level. */
typedef struct SQxEnvLevel {
    uint32_t eType;
    uint32_t nLevel;
} SQxEnvLevel;
typedef struct SQxLvRange {
    int32_t nMin;
    int32_t nMax;
} SQxLvRange;

/* ---- ROI, exposure, gain, frame rate ---- */
/* Aligns both rectangles in place to the sensor's rules. */
QXLV_API int QxLv_FormatDetectROI(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right, int flag);
/* A sensor that adjusts the request gets it a second time. */
QXLV_API int QxLv_ConfigDetectROI(QxLvDeviceHandle handle, const SQxLvROIRect* left, const SQxLvROIRect* right);
QXLV_API int QxLv_GetConfigDetectROI(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right);
QXLV_API int QxLv_ConfigDetectROIWithFormat(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right);
/* The ROI of the distance window [distance - range, distance]. top/bottom:
 * both given, the rows of both images; otherwise the current rows stay. */
QXLV_API int QxLv_AutoConfigDetectROI(QxLvDeviceHandle handle, int* top, int* bottom, double distance, double range);
/* The working range the current ROI covers: near and far distance. */
QXLV_API int QxLv_CalcWorkRangeFromROI(QxLvDeviceHandle handle, double* first, double* second);
QXLV_API int QxLv_ConfigEyeExpose(QxLvDeviceHandle handle, int mode, uint32_t value);
QXLV_API int QxLv_GetConfigEyeExpose(QxLvDeviceHandle handle, int* mode, uint32_t* value);
QXLV_API int QxLv_ConfigSideCaptureExpose(QxLvDeviceHandle handle, int mode, uint32_t value);
QXLV_API int QxLv_GetSideCaptureExpose(QxLvDeviceHandle handle, int* mode, uint32_t* value);
QXLV_API int QxLv_IsSupportSideCapture(QxLvDeviceHandle handle, int* error);
/* gain: the low 16 bits are used. */
QXLV_API int QxLv_SetCameraGain(QxLvDeviceHandle handle, uint32_t camera, int gain);
QXLV_API int QxLv_GetCameraGain(QxLvDeviceHandle handle, uint32_t camera, uint16_t* gain);
/* rate: the low 16 bits are used. */
QXLV_API int QxLv_SetFrameRate(QxLvDeviceHandle handle, int rate);
QXLV_API int QxLv_GetFrameRate(QxLvDeviceHandle handle, int* rate);
/* The measured frame rate; -1 on failure. */
QXLV_API int QxLv_QueryRunningFPS(QxLvDeviceHandle handle, int* error);

/* ---- capture mode, tracking scan, ISP, time stamp ---- */
QXLV_API int QxLv_SetCaptureMode(QxLvDeviceHandle handle, int mode);
QXLV_API int QxLv_GetCaptureMode(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportCaptureMode(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_EnableSideCapture(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsEnableSideCapture(QxLvDeviceHandle handle, int* error);
/* para null: the sensor builds the record from its current settings and outputRate. */
QXLV_API int QxLv_SetTrackingScanPara(QxLvDeviceHandle handle, SQxTrackingScanPara* para, int outputRate);
QXLV_API int QxLv_GetTrackingScanPara(QxLvDeviceHandle handle, SQxTrackingScanPara* para);
QXLV_API int QxLv_SetToTrackingScanMode(QxLvDeviceHandle handle, SQxTrackingScanPara* para);
QXLV_API int QxLv_RestoreToNonTrackingScanMode(QxLvDeviceHandle handle, SQxTrackingScanPara* para);
QXLV_API int QxLv_IsSupportLowExp(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_EnableLowExp(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsEnableLowExp(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_EnableISPAWB(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsEnableISPAWB(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_EnableISPCCM(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsEnableISPCCM(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_EnableISPBeautify(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsEnableISPBeautify(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportTimeStamp(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_EnableTimeStamp(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsEnableTimeStamp(QxLvDeviceHandle handle, int* error);
QXLV_API uint64_t QxLv_GetTimeStamp(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_ConfigDetectEnvLevel(QxLvDeviceHandle handle, int envType, int level);
QXLV_API SQxEnvLevel QxLv_GetConfigDetectEnvLevel(QxLvDeviceHandle handle, int* error);
/* Zeros on failure. */
QXLV_API SQxLvRange QxLv_GetDetectEnvLevelRange(QxLvDeviceHandle handle, int envType, int* error);
QXLV_API int QxLv_EnableCompress(QxLvDeviceHandle handle, int flag);
/* 1 on failure. */
QXLV_API int QxLv_IsEnableCompress(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportHighFrequenceFallingEdge(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_GetResolution(QxLvDeviceHandle handle, SQxVideoResolution* res);
/* The whole record of the found device whose key equals info's. */
QXLV_API int QxLv_QueryDeviceDetailDesc(const SQxLvNubraInfo* info, SQxLvEyeDeviceInfoEx* out);
/* Bytes of the library's frame memory in use; error: -1 without a pool. */
QXLV_API uint32_t QxLv_GetUsingMemorySize(int* error);

/* ---- strobe, PWM, external light, channel 3 ---- */
QXLV_API int QxLv_IsSupportStrobeByPl(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetInstallStrobeDevice(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsInstallStrobeDevice(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportStrobe(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_EnableStrobe(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsEnableStrobe(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_TurnOnStrobeLaser(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsTurnOnStrobeLaser(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetStrobeTime(QxLvDeviceHandle handle, int time);
QXLV_API uint32_t QxLv_GetStrobeTime(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetStrobeTimeOffset(QxLvDeviceHandle handle, int offset);
QXLV_API int32_t QxLv_GetStrobeTimeOffset(QxLvDeviceHandle handle, int* error);
/* The ratio is read only: always keErrorCode_NotSupported after the guards. */
QXLV_API int QxLv_SetStrobeTimeRatio(QxLvDeviceHandle handle, float ratio);
QXLV_API float QxLv_GetStrobeTimeRatio(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportPwmByPl(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetInstallPwmDevice(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsInstallPwmDevice(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportPwmControl(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetPwmFreq(QxLvDeviceHandle handle, int frequency);
QXLV_API uint32_t QxLv_GetPwmFreq(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetPwmRatio(QxLvDeviceHandle handle, int ratio);
QXLV_API uint32_t QxLv_GetPwmRatio(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportExtLightByPl(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetInstallExtLightDevice(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsInstallExtLightDevice(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportExtLight(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_TurnOnExtLight(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsTurnOnExtLight(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_EnableAutoControlExtLight(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsEnableAutoControlExtLight(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetAutoControlWaitTime(QxLvDeviceHandle handle, int time);
QXLV_API uint32_t QxLv_GetAutoControlWaitTime(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportCh3ByPl(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetInstallCh3Device(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsInstallCh3Device(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_IsSupportCh3(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_EnableCh3(QxLvDeviceHandle handle, int flag);
QXLV_API int QxLv_IsEnableCh3(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetCh3Freq(QxLvDeviceHandle handle, int frequency);
QXLV_API uint32_t QxLv_GetCh3Freq(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetCh3Ratio(QxLvDeviceHandle handle, int ratio);
QXLV_API uint32_t QxLv_GetCh3Ratio(QxLvDeviceHandle handle, int* error);
QXLV_API int QxLv_SetAutoTurnOffStrobeLaserTime(QxLvDeviceHandle handle, int time);
QXLV_API uint32_t QxLv_GetAutoTurnOffStrobeLaserTime(QxLvDeviceHandle handle, int* error);

QXLV_STATIC_ASSERT(sizeof(SQxTrackingScanPara) == 64, "SQxTrackingScanPara is 64 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxTrackingScanPara, sLeftROI) == 20, "sLeftROI at 20");
QXLV_STATIC_ASSERT(offsetof(SQxTrackingScanPara, nOutputFrameRate) == 56, "nOutputFrameRate at 56");
QXLV_STATIC_ASSERT(offsetof(SQxTrackingScanPara, bIsAntiReflectGainEnable) == 63, "last flag at 63");
#ifndef QXLV_DEVICE_RECORDS_ELSEWHERE
QXLV_STATIC_ASSERT(sizeof(SQxEnvLevel) == 8, "SQxEnvLevel is 8 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvRange) == 8, "SQxLvRange is 8 bytes");
#endif
#undef QXLV_CFG_ASSERT

#endif

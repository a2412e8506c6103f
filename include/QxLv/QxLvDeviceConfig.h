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
/* Aligns both rectangles in place to the sensor's ROI rules (pixels). left, right: required, in and out; flag:
 * how to align (not stated by the sensor; 0 is what QxLv_ConfigDetectROIWithFormat uses). Codes:
 * keErrorCode_InvalidParam. */
QXLV_API int QxLv_FormatDetectROI(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right, int flag);
/* Sets the detection ROI of the left and right image (pixels, {left, right, top, bottom}); a sensor that
 * adjusts the request gets it a second time. Both rectangles required. Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_ConfigDetectROI(QxLvDeviceHandle handle, const SQxLvROIRect* left, const SQxLvROIRect* right);
/* Copies the detection ROI of both images (pixels) into the caller's rectangles. Codes:
 * keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetConfigDetectROI(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right);
/* Aligns both rectangles (as QxLv_FormatDetectROI with flag 0) and sets them; they are written back aligned.
 * Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_ConfigDetectROIWithFormat(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right);
/* Sets the ROI that covers the working distance window [distance - range, distance] (coordinate unit, not
 * stated by the sensor). top, bottom: both given, the rows of both images; otherwise the current rows stay. */
QXLV_API int QxLv_AutoConfigDetectROI(QxLvDeviceHandle handle, int* top, int* bottom, double distance, double range);
/* Writes the near and far working distance the current ROI covers (coordinate unit, not stated by the sensor).
 * Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_CalcWorkRangeFromROI(QxLvDeviceHandle handle, double* first, double* second);
/* Sets the exposure mode and value of the cameras (unit not stated by the sensor). */
QXLV_API int QxLv_ConfigEyeExpose(QxLvDeviceHandle handle, int mode, uint32_t value);
/* Writes the exposure mode and value (unit not stated by the sensor) to the two outputs. Codes:
 * keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetConfigEyeExpose(QxLvDeviceHandle handle, int* mode, uint32_t* value);
/* Sets the exposure mode and value of the side capture (unit not stated by the sensor). Codes:
 * keErrorCode_ToolNotBound. */
QXLV_API int QxLv_ConfigSideCaptureExpose(QxLvDeviceHandle handle, int mode, uint32_t value);
/* Writes the side-capture exposure mode and value (unit not stated by the sensor). Codes:
 * keErrorCode_ToolNotBound, keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetSideCaptureExpose(QxLvDeviceHandle handle, int* mode, uint32_t* value);
/* Returns 1 when the sensor offers side capture, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportSideCapture(QxLvDeviceHandle handle, int* error);
/* Sets the gain of one camera (camera number as the sensor counts them; the low 16 bits of gain are used; unit
 * not stated by the sensor). */
QXLV_API int QxLv_SetCameraGain(QxLvDeviceHandle handle, uint32_t camera, int gain);
/* Writes the gain of one camera to *gain. Codes: keErrorCode_NullData. */
QXLV_API int QxLv_GetCameraGain(QxLvDeviceHandle handle, uint32_t camera, uint16_t* gain);
/* Sets the sensor's frame rate in frames per second (the low 16 bits are sent). Codes:
 * keErrorCode_InvalidParam for a rate outside the range the sensor reports for itself. */
QXLV_API int QxLv_SetFrameRate(QxLvDeviceHandle handle, int rate);
/* Writes the configured frame rate (frames per second) to *rate. Codes: keErrorCode_NullParam. */
QXLV_API int QxLv_GetFrameRate(QxLvDeviceHandle handle, int* rate);
/* Returns the measured frame rate in frames per second; -1 on failure. error: optional; receives the result
 * code. */
QXLV_API int QxLv_QueryRunningFPS(QxLvDeviceHandle handle, int* error);

/* ---- capture mode, tracking scan, ISP, time stamp ---- */
/* Sets the sensor's capture mode (values not stated by the sensor). */
QXLV_API int QxLv_SetCaptureMode(QxLvDeviceHandle handle, int mode);
/* Returns the sensor's capture mode. error: optional; receives the result code. */
QXLV_API int QxLv_GetCaptureMode(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor offers capture modes, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportCaptureMode(QxLvDeviceHandle handle, int* error);
/* Switches side capture on (1) or off (0). */
QXLV_API int QxLv_EnableSideCapture(QxLvDeviceHandle handle, int flag);
/* Returns 1 when side capture is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsEnableSideCapture(QxLvDeviceHandle handle, int* error);
/* Stores the tracking-scan record; para null: the sensor builds it from its current settings and outputRate
 * (lines per second). */
QXLV_API int QxLv_SetTrackingScanPara(QxLvDeviceHandle handle, SQxTrackingScanPara* para, int outputRate);
/* Copies the stored tracking-scan record into the caller's para. */
QXLV_API int QxLv_GetTrackingScanPara(QxLvDeviceHandle handle, SQxTrackingScanPara* para);
/* Applies the tracking-scan settings (para, or the stored record when null), keeping the current ones to
 * restore. */
QXLV_API int QxLv_SetToTrackingScanMode(QxLvDeviceHandle handle, SQxTrackingScanPara* para);
/* Restores the settings that were in force before the tracking scan (para, or the kept ones when null). */
QXLV_API int QxLv_RestoreToNonTrackingScanMode(QxLvDeviceHandle handle, SQxTrackingScanPara* para);
/* Returns 1 when the sensor offers low exposure, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportLowExp(QxLvDeviceHandle handle, int* error);
/* Switches low exposure on (1) or off (0). */
QXLV_API int QxLv_EnableLowExp(QxLvDeviceHandle handle, int flag);
/* Returns 1 when low exposure is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsEnableLowExp(QxLvDeviceHandle handle, int* error);
/* Switches the colour camera's automatic white balance on (1) or off (0). */
QXLV_API int QxLv_EnableISPAWB(QxLvDeviceHandle handle, int flag);
/* Returns 1 when automatic white balance is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsEnableISPAWB(QxLvDeviceHandle handle, int* error);
/* Switches the colour camera's colour correction matrix on (1) or off (0). */
QXLV_API int QxLv_EnableISPCCM(QxLvDeviceHandle handle, int flag);
/* Returns 1 when colour correction is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsEnableISPCCM(QxLvDeviceHandle handle, int* error);
/* Switches the colour camera's image enhancement on (1) or off (0). */
QXLV_API int QxLv_EnableISPBeautify(QxLvDeviceHandle handle, int flag);
/* Returns 1 when image enhancement is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsEnableISPBeautify(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor offers time stamps, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportTimeStamp(QxLvDeviceHandle handle, int* error);
/* Switches time stamps in the frames on (1) or off (0). */
QXLV_API int QxLv_EnableTimeStamp(QxLvDeviceHandle handle, int flag);
/* Returns 1 when time stamps are on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsEnableTimeStamp(QxLvDeviceHandle handle, int* error);
/* Returns the sensor's current time stamp (sensor ticks; the tick length is not stated by the sensor); 0 on
 * failure. error: optional; receives the result code. */
QXLV_API uint64_t QxLv_GetTimeStamp(QxLvDeviceHandle handle, int* error);
/* Sets the level of a detection environment type (ranges from QxLv_GetDetectEnvLevelRange). */
QXLV_API int QxLv_ConfigDetectEnvLevel(QxLvDeviceHandle handle, int envType, int level);
/* Returns the detection environment type and level; zeros on failure. error: optional; receives the result
 * code. */
QXLV_API SQxEnvLevel QxLv_GetConfigDetectEnvLevel(QxLvDeviceHandle handle, int* error);
/* Returns the level range {min, max} of a detection environment type; zeros on failure. error: optional;
 * receives the result code. */
QXLV_API SQxLvRange QxLv_GetDetectEnvLevelRange(QxLvDeviceHandle handle, int envType, int* error);
/* Switches compressed (delta) point frames on (1) or off (0). */
QXLV_API int QxLv_EnableCompress(QxLvDeviceHandle handle, int flag);
/* Returns 1 when compressed point frames are on, else 0; 1 on failure. error: optional; receives the result
 * code. */
QXLV_API int QxLv_IsEnableCompress(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor offers the high-frequency falling-edge trigger, else 0. error: optional; receives
 * the result code. */
QXLV_API int QxLv_IsSupportHighFrequenceFallingEdge(QxLvDeviceHandle handle, int* error);
/* Writes the device's output image resolution (pixels) into *res. Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_GetResolution(QxLvDeviceHandle handle, SQxVideoResolution* res);
/* Copies the whole information record of the found device whose key equals info's into *out (no handle
 * needed). Codes: keErrorCode_InvalidParam. */
QXLV_API int QxLv_QueryDeviceDetailDesc(const SQxLvNubraInfo* info, SQxLvEyeDeviceInfoEx* out);
/* Returns the bytes of the library's frame memory in use. error: optional; -1 without a pool. */
QXLV_API uint32_t QxLv_GetUsingMemorySize(int* error);

/* ---- strobe, PWM, external light, channel 3 ---- */
/* Returns 1 when the sensor can drive a strobe, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportStrobeByPl(QxLvDeviceHandle handle, int* error);
/* Switches the installed-strobe setting on (1) or off (0). */
QXLV_API int QxLv_SetInstallStrobeDevice(QxLvDeviceHandle handle, int flag);
/* Returns 1 when a strobe is marked installed, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsInstallStrobeDevice(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor offers the strobe, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportStrobe(QxLvDeviceHandle handle, int* error);
/* Switches the strobe on (1) or off (0). */
QXLV_API int QxLv_EnableStrobe(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the strobe is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsEnableStrobe(QxLvDeviceHandle handle, int* error);
/* Switches the strobe laser on (1) or off (0). */
QXLV_API int QxLv_TurnOnStrobeLaser(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the strobe laser is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsTurnOnStrobeLaser(QxLvDeviceHandle handle, int* error);
/* Sets the strobe time (unit not stated by the sensor). */
QXLV_API int QxLv_SetStrobeTime(QxLvDeviceHandle handle, int time);
/* Returns the strobe time (unit not stated by the sensor); 0 on failure. error: optional; receives the result
 * code. */
QXLV_API uint32_t QxLv_GetStrobeTime(QxLvDeviceHandle handle, int* error);
/* Sets the strobe time offset (unit not stated by the sensor). */
QXLV_API int QxLv_SetStrobeTimeOffset(QxLvDeviceHandle handle, int offset);
/* Returns the strobe time offset (unit not stated by the sensor); 0 on failure. error: optional; receives the
 * result code. */
QXLV_API int32_t QxLv_GetStrobeTimeOffset(QxLvDeviceHandle handle, int* error);
/* The strobe time ratio is read only: after the guards always keErrorCode_NotSupported. */
QXLV_API int QxLv_SetStrobeTimeRatio(QxLvDeviceHandle handle, float ratio);
/* Returns the strobe time ratio the sensor computes from exposure and frame rate (unit not stated by the
 * sensor); 0 on failure. error: optional; receives the result code. */
QXLV_API float QxLv_GetStrobeTimeRatio(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor can drive a PWM output, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportPwmByPl(QxLvDeviceHandle handle, int* error);
/* Switches the installed-PWM setting on (1) or off (0). */
QXLV_API int QxLv_SetInstallPwmDevice(QxLvDeviceHandle handle, int flag);
/* Returns 1 when a PWM device is marked installed, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsInstallPwmDevice(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor offers PWM control, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportPwmControl(QxLvDeviceHandle handle, int* error);
/* Sets the PWM frequency (unit not stated by the sensor). */
QXLV_API int QxLv_SetPwmFreq(QxLvDeviceHandle handle, int frequency);
/* Returns the PWM frequency (unit not stated by the sensor); 0 on failure. error: optional; receives the
 * result code. */
QXLV_API uint32_t QxLv_GetPwmFreq(QxLvDeviceHandle handle, int* error);
/* Sets the PWM duty ratio (unit not stated by the sensor). */
QXLV_API int QxLv_SetPwmRatio(QxLvDeviceHandle handle, int ratio);
/* Returns the PWM duty ratio (unit not stated by the sensor); 0 on failure. error: optional; receives the
 * result code. */
QXLV_API uint32_t QxLv_GetPwmRatio(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor can drive an external light, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportExtLightByPl(QxLvDeviceHandle handle, int* error);
/* Switches the installed-external-light setting on (1) or off (0). */
QXLV_API int QxLv_SetInstallExtLightDevice(QxLvDeviceHandle handle, int flag);
/* Returns 1 when an external light is marked installed, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsInstallExtLightDevice(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor offers the external light, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportExtLight(QxLvDeviceHandle handle, int* error);
/* Switches the external light on (1) or off (0). */
QXLV_API int QxLv_TurnOnExtLight(QxLvDeviceHandle handle, int flag);
/* Returns 1 when the external light is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsTurnOnExtLight(QxLvDeviceHandle handle, int* error);
/* Switches automatic control of the external light on (1) or off (0). */
QXLV_API int QxLv_EnableAutoControlExtLight(QxLvDeviceHandle handle, int flag);
/* Returns 1 when automatic control of the external light is on, else 0. error: optional; receives the result
 * code. */
QXLV_API int QxLv_IsEnableAutoControlExtLight(QxLvDeviceHandle handle, int* error);
/* Sets the wait time of the automatic light control (unit not stated by the sensor). */
QXLV_API int QxLv_SetAutoControlWaitTime(QxLvDeviceHandle handle, int time);
/* Returns the wait time of the automatic light control (unit not stated by the sensor); 0 on failure. error:
 * optional; receives the result code. */
QXLV_API uint32_t QxLv_GetAutoControlWaitTime(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor can drive output channel 3, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportCh3ByPl(QxLvDeviceHandle handle, int* error);
/* Switches the installed-channel-3 setting on (1) or off (0). */
QXLV_API int QxLv_SetInstallCh3Device(QxLvDeviceHandle handle, int flag);
/* Returns 1 when a channel-3 device is marked installed, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsInstallCh3Device(QxLvDeviceHandle handle, int* error);
/* Returns 1 when the sensor offers channel 3, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsSupportCh3(QxLvDeviceHandle handle, int* error);
/* Switches channel 3 on (1) or off (0). */
QXLV_API int QxLv_EnableCh3(QxLvDeviceHandle handle, int flag);
/* Returns 1 when channel 3 is on, else 0. error: optional; receives the result code. */
QXLV_API int QxLv_IsEnableCh3(QxLvDeviceHandle handle, int* error);
/* Sets the channel-3 frequency (unit not stated by the sensor). */
QXLV_API int QxLv_SetCh3Freq(QxLvDeviceHandle handle, int frequency);
/* Returns the channel-3 frequency (unit not stated by the sensor); 0 on failure. error: optional; receives the
 * result code. */
QXLV_API uint32_t QxLv_GetCh3Freq(QxLvDeviceHandle handle, int* error);
/* Sets the channel-3 duty ratio (unit not stated by the sensor). */
QXLV_API int QxLv_SetCh3Ratio(QxLvDeviceHandle handle, int ratio);
/* Returns the channel-3 duty ratio (unit not stated by the sensor); 0 on failure. error: optional; receives
 * the result code. */
QXLV_API uint32_t QxLv_GetCh3Ratio(QxLvDeviceHandle handle, int* error);
/* Sets after how long the sensor turns the strobe laser off by itself (unit not stated by the sensor). */
QXLV_API int QxLv_SetAutoTurnOffStrobeLaserTime(QxLvDeviceHandle handle, int time);
/* Returns the strobe laser's automatic switch-off time (unit not stated by the sensor); 0 on failure. error:
 * optional; receives the result code. */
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

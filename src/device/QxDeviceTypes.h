// Records and enumerations named by the device interfaces. The ones that the
// C interface later publishes can move to include/QxLv unchanged.
#pragma once
#include <cstdint>

#include "QxLv/plugin/QxLvPluginInterface.h"
#include "QxLvDetect.h"
#include "kernel/QxSurface.h"
#include "link/QxXilinxEyeInnerUtils.h"  // EQxLvEthernetEyeIPType

struct SQxLvEyeDeviceInfoEx;
struct SQxTrackingScanPara;
struct SQxEncoderData;
struct SQxSystemProjectInfo;
struct SQxOutputFrameProps;
struct OtherParam;
class IQxProgressNotify;
class IQxFile;
class IQxMapData;


static_assert(sizeof(SQxLvVersionInfo) == 648);

// The sensor's date and time; passed through unchanged.
struct SQxDateTime {
    uint8_t bytes[14];
};
static_assert(sizeof(SQxDateTime) == 14);

// Image-data work modes: 0 laser lines, 1 laser lines with images, 2 images.
enum EQxLvEyeDataWorkMode : uint32_t {
    keLvEyeDataWorkMode_Laser = 0,
    keLvEyeDataWorkMode_LaserAndImage = 1,
    keLvEyeDataWorkMode_Image = 2,
};
enum EQxDeviceParamType : uint32_t { keDeviceParamType_FrameRate = 1, keDeviceParamType_Expose = 2 };
enum EQxGrayValueSource : uint32_t {};
enum EQxServoStatusType : uint32_t { keServoStatus_Open = 0, keServoStatus_Close = 1 };
enum EQxImageRotateType : int32_t {};
enum EQxDustCoverConfigType : uint32_t {};
enum EQxEnvType : uint32_t {};
enum EQxAntiReflectGainType : uint32_t {};
enum EQxAntiReflectCmpsDirType : uint32_t {};
enum EQxRGBOutputChannelType : uint32_t {};
enum EQxLRSensorType : uint32_t {};
enum EQxCaptureMode : uint32_t {};
enum EQxStrobeTriggerOutMode : uint32_t {};
enum EQxXilinxUpdateType : uint32_t {};

struct SQxAutoCoverControlParam {
    uint32_t nStepMs;
    uint32_t nLimitMs;
    uint32_t nThresholdPercent;
};
// SQxFeatureData (camera feature data) is public: include/QxLv/QxLvImaging.h.

// Servo settings of the camera cover.
struct SQxLvServoData {
    uint32_t eType;
    uint32_t nPulseWidth[2];
    uint32_t nCycle;
    uint32_t nMoveCount;
    uint32_t nWaitTime;
};

// One Z-compensation band: zMin <= z < zMax adds zAdd (the first band that
// matches decides).
struct SQxLumoZCompensateData {
    float fZMin;
    float fZMax;
    float fZAdd;
};

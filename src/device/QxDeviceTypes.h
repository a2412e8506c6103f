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
// Servo status: index of the pulse width in SQxLvServoData (0 covered, 1 open).
enum EQxServoStatusType : uint32_t { keServoStatus_Covered = 0, keServoStatus_Open = 1 };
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

// SQxFeatureData (camera feature data) is public: include/QxLv/QxLvImaging.h.

// Servo settings of the camera cover, the register image of the sensor's
// servo record (six little-endian words): type 2 marks a valid record; the
// pulse widths of status 0 (covered) and 1 (open); the servo period; the
// steps of one movement; the pause at both ends of a movement in ms.
struct SQxLvServoData {
    uint32_t eType;
    uint32_t nPulseWidth[2];
    uint32_t nCycle;
    uint32_t nMoveCount;
    uint32_t nWaitTime;
};
static_assert(sizeof(SQxLvServoData) == 24);

// One Z-compensation band: zMin <= z < zMax adds zAdd (the first band that
// matches decides).
struct SQxLumoZCompensateData {
    float fZMin;
    float fZMax;
    float fZAdd;
};

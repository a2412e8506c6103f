// The per-feature objects a sensor hands out. Declared here because the
// device creates and drives them; implemented in the hardware layer. Each
// interface lists the operations built so far.
#pragma once
#include <cstdint>

#include "device/QxDeviceTypes.h"
#include "kernel/QxUnknown.h"

// Application-parameter records kept on the sensor by key.
class IQxDeviceAppDataStore : public IQxUnknown {
public:
    enum EQxDeviceAppDataParam : uint32_t {
        keDeviceAppDataParam_ROIOffsetAngle = 19,
        keDeviceAppDataParam_AutoCoverControl = 21,
        keDeviceAppDataParam_LeftEyeOrigin = 28,
        keDeviceAppDataParam_LeftEye2Stereo0 = 32,
        keDeviceAppDataParam_LeftEye2Stereo1 = 33,
        keDeviceAppDataParam_LeftEye2Stereo2 = 34,
        keDeviceAppDataParam_Stereo2LeftEye0 = 35,
        keDeviceAppDataParam_Stereo2LeftEye1 = 36,
        keDeviceAppDataParam_Stereo2LeftEye2 = 37,
        keDeviceAppDataParam_DetectEnvLevel = 38,
        keDeviceAppDataParam_StrobeTimeRatio = 39,
        keDeviceAppDataParam_AutoCoverParam = 40,
        keDeviceAppDataParam_MaxWorkRange = 41,
        keDeviceAppDataParam_Compress = 42,
        keDeviceAppDataParam_InstallServoMotor = 43,
        keDeviceAppDataParam_LRRGBExpose = 47,
        keDeviceAppDataParam_LocalMapDataLoad = 50,
        keDeviceAppDataParam_AutoTurnOffStrobeTime = 51,
        keDeviceAppDataParam_ISPAWB = 56,
        keDeviceAppDataParam_ISPCCM = 57,
        keDeviceAppDataParam_ISPBeautify = 58,
    };
    virtual int WriteAppParam(EQxDeviceAppDataParam key, const void* data, uint32_t length) = 0;
    // Copies exactly length bytes on success; the buffer is untouched otherwise.
    virtual int ReadAppParam(EQxDeviceAppDataParam key, void* data, uint32_t length) = 0;
};

class IQxSwingMotorDevice : public IQxUnknown {
public:
    virtual uint8_t IsEnable() = 0;
    virtual uint32_t GetScanMode() = 0;  // 1 single scan, 2 back and forth
    virtual uint32_t QueryWarningInfo(int* err) = 0;
    virtual int ResetAngleSpeed() = 0;
    virtual int RotateToStartPos(uint8_t wait) = 0;
    virtual int RotateStopPos(uint8_t wait) = 0;
    virtual int StopSwing() = 0;
    virtual int GetMotorAngle(float& start, float& end) = 0;
    virtual float GetEndAngleThres() = 0;
};

class IQxRGBCamera : public IQxUnknown {
public:
    virtual uint8_t IsEnable() = 0;
    virtual int SetIsSupportRGBHDR(uint8_t on) = 0;
    virtual int GetResolution(SQxVideoResolution& res) = 0;
};

class IQxHardwareLaserAlgo : public IQxUnknown {
public:
    virtual int UseStaticCalibParam(uint8_t on) = 0;
};

class IQxHardwareStatusInfo : public IQxUnknown {};

class IQxHardwareLaserLight : public IQxUnknown {};

class IQxHardwareStrobeLaser : public IQxUnknown {
public:
    virtual int IsSupportStrobe(uint8_t& on) = 0;
    virtual int TurnOnStrobeLaser(uint8_t on) = 0;
    virtual int EnableStrobe(uint8_t on) = 0;
    virtual void CheckTask() = 0;
};

class IQxDeviceDebugInterface : public IQxUnknown {
public:
    virtual int GetRefXYZ(int32_t* x, int32_t* y, int32_t* z) = 0;
    // Low byte of the angle-resolution index; err receives the code.
    virtual uint8_t GetSwingAngleResolution(int* err) = 0;
    virtual uint8_t IsEnterDebugMode() = 0;
    virtual uint8_t IsEnableOriPicMode() = 0;
    virtual int SetOutputLaserDataType(int32_t type) = 0;
    virtual int GetSwingCalibROI(SQxLvROIRect* first, SQxLvROIRect* second) = 0;
};

class IQxDeviceCalibDataOpera : public IQxUnknown {
public:
    virtual int WriteRef3D(const SQxLv3DPoint& p) = 0;
    virtual int ReadRef3D(SQxLv3DPoint& p) = 0;
    // Framed calibration record of at most 1007 bytes.
    virtual int WriteCalibData(const unsigned char* data, uint32_t n) = 0;
    virtual int ReadCalibData(unsigned char* buffer, uint32_t n) = 0;
    virtual bool IsDownloadMap() = 0;
};

class IQxInnerFileSystemOpera : public IQxUnknown {};
class IQxDeviceSensorInterface : public IQxUnknown {};

class IQxLumotrixProductInterface : public IQxUnknown {
public:
    virtual int QueryProductName(unsigned char* name) = 0;
    virtual int QueryEMMCSerialNumber(unsigned char* serial) = 0;
    virtual int QueryQSpiSerialNumber(unsigned char* serial) = 0;
    virtual int QueryFSBLCapability(uint32_t& capability) = 0;
};

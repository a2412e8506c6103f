// What the library uses of the optional device plug-ins: the control-board
// device and enumerator, and the laser-eye plug-in's enumerator and Ethernet
// configuration. The plug-ins implement them; the application loads the
// factory entry points by name (see QxApplication).
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "device/QxDeviceInterfaces.h"
#include "device/QxLumotrixDeviceDefaults.h"

// A control board; the operations the library calls. Stands here until the
// control-board folder declares it.
class IQxNubraDevice : public IQxDevice {
public:
    virtual int GetVersion(SQxLvVersionInfo& info) = 0;
    virtual int GetImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) = 0;
    virtual int Reconnect() = 0;
    virtual int SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) = 0;
    virtual int GetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) = 0;
    virtual int SetExpose(EQxLvExposeMode mode, uint32_t value) = 0;
    virtual int GetExpose(EQxLvExposeMode& mode, uint32_t& value) = 0;
    virtual int SetCameraGain(uint32_t sensor, uint16_t gain) = 0;
    virtual int SetFrameRate(uint16_t rate) = 0;
    virtual int32_t GetFixDisparity() = 0;  // in pixels
};

// Answers of a board for what it does not offer (stand-ins and test doubles).
class CQxNubraDeviceDefaults : public CQxDeviceDefaults<IQxNubraDevice> {
public:
    int GetVersion(SQxLvVersionInfo&) override { return keErrorCode_NotSupported; }
    int GetImage(IQxSurface**, IQxSurface**, uint32_t) override { return keErrorCode_NotSupported; }
    int Reconnect() override { return keErrorCode_NotSupported; }
    int SetDetectROI(const SQxLvROIRect&, const SQxLvROIRect&) override { return keErrorCode_NotSupported; }
    int GetDetectROI(SQxLvROIRect&, SQxLvROIRect&) override { return keErrorCode_NotSupported; }
    int SetExpose(EQxLvExposeMode, uint32_t) override { return keErrorCode_NotSupported; }
    int GetExpose(EQxLvExposeMode&, uint32_t&) override { return keErrorCode_NotSupported; }
    int SetCameraGain(uint32_t, uint16_t) override { return keErrorCode_NotSupported; }
    int SetFrameRate(uint16_t) override { return keErrorCode_NotSupported; }
    int32_t GetFixDisparity() override { return 0; }
};

class IQxNubraDeviceEnumrator : public IQxUnknown {
public:
    virtual int Search() = 0;
    virtual int GetCount() = 0;
    virtual bool GetDeviceInfo(int index, SQxLvNubraDeviceInfoEx& out) = 0;
};

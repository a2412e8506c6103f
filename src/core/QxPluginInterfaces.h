// What the library uses of the optional device plug-ins: the control-board
// device and enumerator, and the laser-eye plug-in's enumerator and Ethernet
// configuration. The plug-ins implement them; the application loads the
// factory entry points by name (see QxApplication).
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "device/QxDeviceInterfaces.h"

// A control board; the operations the core calls. Stands here until the
// control-board folder declares it.
class IQxNubraDevice : public IQxDevice {
public:
    virtual int GetVersion(SQxLvVersionInfo& info) = 0;
    virtual int GetImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) = 0;
    virtual int Reconnect() = 0;
};

class IQxNubraDeviceEnumrator : public IQxUnknown {
public:
    virtual int Search() = 0;
    virtual int GetCount() = 0;
    virtual bool GetDeviceInfo(int index, SQxLvNubraDeviceInfoEx& out) = 0;
};

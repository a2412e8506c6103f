// The encoder suite: wrapping encoder count -> running distance along the
// scan. The time-stamp and value converters live with the device, which
// owns their instances (device/QxConvertSuites.h).
#pragma once
#include <cstdint>

#include "device/QxConvertSuites.h"
#include "kernel/QxUnknown.h"

// Which parameters define the distance of one encoder count.
enum EQxEncodeParamType : uint32_t {
    keEncodeParamType_RollerRadius = 0,      // 2 pi r / resolution
    keEncodeParamType_DistancePerPulse = 1,  // the given distance per pulse
};

// Run direction of the scanned object; every non-zero value acts as reverse.
enum EQxObjRunDirect : uint32_t {
    keObjRunDirect_Forward = 0,
    keObjRunDirect_Reverse = 1,
};

class IQxEncoderSuite : public IQxUnknown {
public:
    virtual void SetEncodeParamType(EQxEncodeParamType t) = 0;
    virtual EQxEncodeParamType GetEncodeParamType() = 0;
    virtual void SetRollerRadius(double r) = 0;
    virtual double GetRollerRadius() = 0;
    virtual void SetResolution(uint32_t n) = 0;
    virtual uint32_t GetResolution() = 0;
    virtual void SetEncodeDistancePerPulse(double d) = 0;
    virtual double GetEncodeDistancePerPulse() = 0;
    virtual int SetMaxEncoderNo(uint32_t n) = 0;
    virtual uint32_t GetMaxEncoderNo() = 0;
    virtual void SetRunDirection(EQxObjRunDirect d) = 0;
    virtual EQxObjRunDirect GetRunDirection() = 0;
    virtual void Clear() = 0;
    virtual double GetEncodeStep() = 0;
    virtual void BeginConvertEncodeData() = 0;
    virtual double ConvertEncodeData(uint32_t raw) = 0;
    virtual void EndConvertEncodeData() = 0;
};

bool QxCreateEncodeSuite(const char* name, IQxEncoderSuite** out);

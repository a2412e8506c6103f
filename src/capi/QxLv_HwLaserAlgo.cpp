// Single settings of the sensor's laser-line algorithm through its register
// interface: the laser-eye query (a device that is no laser-eye device, or
// hands out no interface: keErrorCode_NotSupported) or the built-in sensor's
// own (codes per export).
#include "capi/QxLvCallFrame.h"

using namespace QxLvFrame;

namespace {
using A = IQxHardwareLaserAlgo;
using Algo = Sub<IQxLumoDevice, A, &IQxLumoDevice::QueryHardwareLaserAlgo>;

constexpr int kNS = keErrorCode_NotSupported;
constexpr int kNH = keErrorCode_NullHandle;

// The register interface of a built-in sensor: a device of another kind
// gives the frame's convertFail, a sensor without the interface kAbsent.
template <int kAbsent>
struct Sensor {
    using Type = A;
    static int Open(const SQxFrame& f, void* handle, SQxLease<A>& lease) {
        IQxLumotrixDevice* device = nullptr;
        if (!QxSDKAppHelper::ConvertDetectDevice<IQxLumotrixDevice>(handle, &device) || !device) return f.convertFail;
        lease.owner = CQxRef<IQxUnknown>(device);
        return device->QueryHardwareLaserAlgo(lease.p.put()) && lease.p ? 0 : kAbsent;
    }
};

SQxFrame Fr(const char* name, int convertFail = kNS) { return {name, kNH, convertFail}; }

// setter: (a->*op)(value)
template <class Target = Algo, class V>
int Set(const char* fn, void* handle, int (A::*op)(V), V value, int arg, int convertFail = kNS) {
    return Call<Target>(
        Fr(fn, convertFail), handle, {}, [&](A* a) { return (a->*op)(value); }, arg);
}
// getter of a register value with its code through int*
template <class Target = Algo, class R>
int Value(const char* fn, void* handle, int* code, R (A::*op)(int*), int convertFail = kNS) {
    return Get<Target>(Fr(fn, convertFail), handle, code, 0, [&](A* a, int& c) { return int((a->*op)(&c)); });
}
// A flag whose code is written only once the sensor was asked.
int QuietFlag(const char* fn, void* handle, int* code, uint32_t (A::*op)(int*)) {
    bool reached = false;
    int local = 0;
    const int v = Get<Sensor<kNH>>(Fr(fn, kNH), handle, &local, 0, [&](A* a, int& c) {
        reached = true;
        return int((a->*op)(&c));
    });
    if (reached && code) *code = local;
    return v;
}
// parameter block in or out: count values of T
template <class P>
int Params(const char* fn, void* handle, P* params, int (A::*op)(P*)) {
    return Call<Sensor<kNS>>(
        Fr(fn, kNH), handle, {{!params, keErrorCode_NullParam}}, [&](A* a) { return (a->*op)(params); }, params);
}
}  // namespace

QXLV_API int QxLv_EnableSupportSS(QxLvDeviceHandle handle, int enable) {
    return Set(__func__, handle, &A::EnableSupportSS, uint8_t(enable), enable);
}
QXLV_API int QxLv_IsEnableSupportSS(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &A::IsEnableSupportSS);
}
QXLV_API int QxLv_EnableSupportSingleReflect(QxLvDeviceHandle handle, int enable) {
    return Set(__func__, handle, &A::EnableSupportSingleReflect, uint8_t(enable), enable);
}
QXLV_API int QxLv_IsEnableSupportSingleReflect(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &A::IsEnableSupportSingleReflect);
}
QXLV_API int QxLv_SetDistVarth(QxLvDeviceHandle handle, int value) {
    return Set(__func__, handle, &A::SetDistVarth, uint32_t(value), value);
}
QXLV_API int QxLv_GetDistVarth(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &A::GetDistVarth);
}
QXLV_API int QxLv_SetCalibBetterRgnPtNumTh(QxLvDeviceHandle handle, int value) {
    return Set(__func__, handle, &A::SetCalibBetterRgnPtNumTh, uint32_t(value), value);
}
QXLV_API int QxLv_GetCalibBetterRgnPtNumTh(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &A::GetCalibBetterRgnPtNumTh);
}
QXLV_API int QxLv_SetMaxLineWidth(QxLvDeviceHandle handle, int width) {
    return Set(__func__, handle, &A::SetMaxLineWidth, uint32_t(width), width);
}
QXLV_API int QxLv_GetMaxLineWidth(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &A::GetMaxLineWidth);
}
QXLV_API int QxLv_SetSmoothingLL(QxLvDeviceHandle handle, int size) {
    return Set(__func__, handle, &A::SetSmoothingWinSize, uint32_t(size), size);
}
QXLV_API int QxLv_GetSmoothingLL(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &A::GetSmoothingWinSize);
}
QXLV_API int QxLv_SetSmoothingDigiGain(QxLvDeviceHandle handle, int gain) {
    return Set(__func__, handle, &A::SetSmoothingDigiGain, uint32_t(gain), gain);
}
QXLV_API int QxLv_GetSmoothingDigiGain(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &A::GetSmoothingDigiGain);
}
QXLV_API int QxLv_EnableMultiMatch(QxLvDeviceHandle handle, int mode) {
    return Set(__func__, handle, &A::SetLrPtGenSupportMultiMatch, uint32_t(mode), mode);
}
QXLV_API int QxLv_IsEnableMultiMatch(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &A::GetLrPtGenSupportMultiMatch);
}
QXLV_API int QxLv_SetDetectObjectType(QxLvDeviceHandle handle, int type) {
    return Set(__func__, handle, &A::SetPresetProfile, EQxLaserObjectDetectPresetProfile(type), type);
}
QXLV_API int QxLv_GetDetectObjectType(QxLvDeviceHandle handle, int* code) {
    return Get<Algo>(Fr(__func__), handle, code, -1, [](A* a, int& c) {
        EQxLaserObjectDetectPresetProfile p = keLaserObjectDetectPresetProfile_Keep;
        c = a->GetPresetProfile(p);
        return int(p);
    });
}
QXLV_API int QxLv_LaserEmitterOnCamera(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &A::SetCustomPlaneFlag, int32_t(uint8_t(flag) != 0 ? 1 : 0), flag);
}
QXLV_API int QxLv_HasLaserEmitterOnCamera(QxLvDeviceHandle handle, int* code) {
    return Get<Algo>(Fr(__func__), handle, code, 0,
                     [](A* a, int& c) { return a->GetCustomPlaneFlag(&c) == 1 ? 1 : 0; });
}
QXLV_API int QxLv_IsSupportStaticCalibParam(QxLvDeviceHandle handle, int* code) {
    return Get<Sensor<kNS>>(Fr(__func__, kNH), handle, code, 0, [](A* a, int& c) {
        c = 0;
        return a->IsSupportStaticCalibParam() ? 1 : 0;
    });
}
QXLV_API int QxLv_UseStaticCalibParam(QxLvDeviceHandle handle, int enable) {
    return Set<Sensor<kNS>>(__func__, handle, &A::UseStaticCalibParam, uint8_t(enable), enable);
}
QXLV_API int QxLv_IsUseStaticCalibParam(QxLvDeviceHandle handle, int* code) {
    return Value<Sensor<kNS>>(__func__, handle, code, &A::IsUseStaticCalibParam, kNH);
}
QXLV_API int QxLv_UseSingleCameraCalibParam(QxLvDeviceHandle handle, int enable) {
    return Set<Sensor<kNH>>(__func__, handle, &A::UseDynamicCalibParam, uint8_t(enable), enable, kNH);
}
QXLV_API int QxLv_IsUseSingleCameraCalibParam(QxLvDeviceHandle handle, int* code) {
    return QuietFlag(__func__, handle, code, &A::IsUseDynamicCalibParam);
}
QXLV_API int QxLv_SetSingleCameraRefPlaneCalibParam(QxLvDeviceHandle handle, double* params) {
    return Params<const double>(__func__, handle, params, &A::SetRefPlaneCalibParam);
}
QXLV_API int QxLv_GetSingleCameraRefPlaneCalibParam(QxLvDeviceHandle handle, double* params) {
    return Params(__func__, handle, params, &A::GetRefPlaneCalibParam);
}
QXLV_API int QxLv_EnableCompute3DSingleEye(QxLvDeviceHandle handle, int enable) {
    return Set<Sensor<kNH>>(__func__, handle, &A::EnableCompute3DSingleEye, uint8_t(enable), enable, kNH);
}
QXLV_API int QxLv_IsEnableCompute3DSingleEye(QxLvDeviceHandle handle, int* code) {
    return QuietFlag(__func__, handle, code, &A::IsEnableCompute3DSingleEye);
}
QXLV_API int QxLv_SetCompute3DSEParam(QxLvDeviceHandle handle, float* params) {
    return Params<const float>(__func__, handle, params, &A::SetCompute3DSEParam);
}
QXLV_API int QxLv_GetCompute3DSEParam(QxLvDeviceHandle handle, float* params) {
    return Params(__func__, handle, params, &A::GetCompute3DSEParam);
}

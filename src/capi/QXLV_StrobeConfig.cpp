// The sensor's light outputs: strobe laser, PWM output, external light and
// channel 3, and the automatic switch-off of the strobe laser.
#include "capi/QxLvCallFrame.h"

using namespace QxLvFrame;

namespace {
using Strobe = Sub<IQxLumotrixDevice, IQxHardwareStrobeLaser, &IQxLumotrixDevice::QueryHardwareStrobeLaser>;
using S = IQxHardwareStrobeLaser;

// Both codes are keErrorCode_NullHandle, so a live handle whose device is not an IQxLumotrixDevice
// answers the same as a null or stale one, not with the frame's default keErrorCode_NotSupported.
// That code still comes from Sub::Open when the right device hands out no strobe interface.
SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_NullHandle}; }

// A setter: (strobe->*op)(value); the export's own argument is traced.
template <class V, class A>
int Set(const char* name, void* handle, int (S::*op)(V), V value, const A& arg) {
    // The empty braces mean no argument checks: once library, handle and interface are there, the
    // value goes straight to op, and op's own code is the export's result. The lease inside Call
    // keeps the device and its interface referenced until op has returned.
    return Call<Strobe>(
        F(name), handle, {}, [&](S* s) { return (s->*op)(value); }, arg);
}
// A getter reading a T through (strobe->*op)(T&).
template <class T>
T Read(const char* name, void* handle, int* error, int (S::*op)(T&)) {
    // Any failure, whether a guard, an exception or a non-zero code from op, makes the frame
    // return T{}. A result of 0 is therefore ambiguous on its own, and a caller has to pass error
    // to tell a real 0 from a failed read.
    return Get<Strobe>(F(name), handle, error, T{}, [&](S* s, int& c) {
        T v{};
        // The code leaves through the reference c, and a non-zero one makes the frame drop v, so a
        // value that op wrote before failing does not reach the caller.
        c = (s->*op)(v);
        return v;
    });
}
// A flag query: the interface's byte, widened.
int Flag(const char* name, void* handle, int* error, int (S::*op)(uint8_t&)) {
    // The byte is not reduced to 0 or 1: a stored 2 comes back as 2, so callers should test for
    // non-zero. A failed query gives 0, which looks like a plain "no" unless error is read.
    return int(Read<uint8_t>(name, handle, error, op));
}
}  // namespace

// __func__ has to be taken here in the export; inside Flag or Read it would put the helper's name
// into the trace and the exception log.
QXLV_API int QxLv_IsSupportStrobeByPl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsSupportStrobeByPl);
}
QXLV_API int QxLv_SetInstallStrobeDevice(QxLvDeviceHandle handle, int flag) {
    // V is deduced from the method pointer and from the value, and both must agree, so the cast
    // has to match the interface's parameter type exactly; passing the plain int would not
    // compile.
    return Set(__func__, handle, &S::SetInstallStrobeDevice, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsInstallStrobeDevice(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsInstallStrobeDevice);
}
QXLV_API int QxLv_IsSupportStrobe(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsSupportStrobe);
}
// Enabling the strobe and turning on its laser are separate interface calls. Nothing here orders
// them or asks first whether the strobe is supported or installed; a refusal can only come back as
// the interface's code.
QXLV_API int QxLv_EnableStrobe(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::EnableStrobe, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsEnableStrobe(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsEnableStrobe);
}
QXLV_API int QxLv_TurnOnStrobeLaser(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::TurnOnStrobeLaser, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsTurnOnStrobeLaser(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsTurnOnStrobeLaser);
}
QXLV_API int QxLv_SetStrobeTime(QxLvDeviceHandle handle, int time) {
    // The trace shows the caller's signed int, while the device receives the unsigned conversion.
    return Set(__func__, handle, &S::SetStrobeTime, uint32_t(time), time);
}
QXLV_API uint32_t QxLv_GetStrobeTime(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, &S::GetStrobeTime);
}
QXLV_API int QxLv_SetStrobeTimeOffset(QxLvDeviceHandle handle, int offset) {
    // The offset stays signed all the way, unlike the strobe time, so a negative one reaches the
    // interface unchanged.
    return Set(__func__, handle, &S::SetStrobeTimeOffset, int32_t(offset), offset);
}
QXLV_API int32_t QxLv_GetStrobeTimeOffset(QxLvDeviceHandle handle, int* error) {
    return Read<int32_t>(__func__, handle, error, &S::GetStrobeTimeOffset);
}
// The ratio is read only: the sensor is never asked.
QXLV_API int QxLv_SetStrobeTimeRatio(QxLvDeviceHandle handle, float ratio) {
    // Uses the general device target instead of Strobe, so the answer does not depend on a strobe
    // interface. The library and handle guards still come first: keErrorCode_NotInitialized or
    // keErrorCode_NullHandle can be returned, and after them the result is
    // keErrorCode_NotSupported on every path. The ratio is only traced.
    return Call<Device<IQxDevice>>(
        {__func__, keErrorCode_NullHandle, keErrorCode_NotSupported}, handle, {},
        [](IQxDevice*) { return int(keErrorCode_NotSupported); }, ratio);
}
QXLV_API float QxLv_GetStrobeTimeRatio(QxLvDeviceHandle handle, int* error) {
    // Reading does go to the strobe interface, so this getter can succeed where the setter cannot;
    // a failure gives 0.0.
    return Read<float>(__func__, handle, error, &S::GetStrobeTimeRatio);
}
QXLV_API int QxLv_IsSupportPwmByPl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsSupportPwmByPl);
}
QXLV_API int QxLv_SetInstallPwmDevice(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::SetInstallPwmDevice, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsInstallPwmDevice(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsInstallPwmDevice);
}
QXLV_API int QxLv_IsSupportPwmControl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsSupportPwmControl);
}
QXLV_API int QxLv_SetPwmFreq(QxLvDeviceHandle handle, int frequency) {
    // Frequency and ratio are forwarded without scaling or a range check, each in a call of its
    // own, so changing one does not resend the other.
    return Set(__func__, handle, &S::SetPwmFreq, uint32_t(frequency), frequency);
}
QXLV_API uint32_t QxLv_GetPwmFreq(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, &S::GetPwmFreq);
}
QXLV_API int QxLv_SetPwmRatio(QxLvDeviceHandle handle, int ratio) {
    return Set(__func__, handle, &S::SetPwmRatio, uint32_t(ratio), ratio);
}
QXLV_API uint32_t QxLv_GetPwmRatio(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, &S::GetPwmRatio);
}
QXLV_API int QxLv_IsSupportExtLightByPl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsSupportExtLightByPl);
}
QXLV_API int QxLv_SetInstallExtLightDevice(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::SetInstallExtLightDevice, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsInstallExtLightDevice(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsInstallExtLightDevice);
}
QXLV_API int QxLv_IsSupportExtLight(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsSupportExtLight);
}
QXLV_API int QxLv_TurnOnExtLight(QxLvDeviceHandle handle, int flag) {
    // The export says "turn on" but the interface method is EnableExtLight; the query below pairs
    // with it through IsEnableExtLight. The external light has no second switch here, unlike the
    // strobe with its enable and turn-on pair.
    return Set(__func__, handle, &S::EnableExtLight, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsTurnOnExtLight(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsEnableExtLight);
}
QXLV_API int QxLv_EnableAutoControlExtLight(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::EnableAutoControlExtLight, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsEnableAutoControlExtLight(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsEnableAutoControlExtLight);
}
QXLV_API int QxLv_SetAutoControlWaitTime(QxLvDeviceHandle handle, int time) {
    // The wait time is passed on whether or not automatic control is enabled; no export here links
    // the two settings.
    return Set(__func__, handle, &S::SetAutoControlWaitTime, uint32_t(time), time);
}
QXLV_API uint32_t QxLv_GetAutoControlWaitTime(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, &S::GetAutoControlWaitTime);
}
QXLV_API int QxLv_IsSupportCh3ByPl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsSupportCh3ByPl);
}
QXLV_API int QxLv_SetInstallCh3Device(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::SetInstallCh3Device, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsInstallCh3Device(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsInstallCh3Device);
}
QXLV_API int QxLv_IsSupportCh3(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsSupportCh3);
}
QXLV_API int QxLv_EnableCh3(QxLvDeviceHandle handle, int flag) {
    // Channel 3 takes the same path as the PWM output but has its own interface methods, so its
    // settings are sent independently of the PWM ones.
    return Set(__func__, handle, &S::EnableCh3, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsEnableCh3(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, &S::IsEnableCh3);
}
QXLV_API int QxLv_SetCh3Freq(QxLvDeviceHandle handle, int frequency) {
    return Set(__func__, handle, &S::SetCh3Freq, uint32_t(frequency), frequency);
}
QXLV_API uint32_t QxLv_GetCh3Freq(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, &S::GetCh3Freq);
}
QXLV_API int QxLv_SetCh3Ratio(QxLvDeviceHandle handle, int ratio) {
    return Set(__func__, handle, &S::SetCh3Ratio, uint32_t(ratio), ratio);
}
QXLV_API uint32_t QxLv_GetCh3Ratio(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, &S::GetCh3Ratio);
}
QXLV_API int QxLv_SetAutoTurnOffStrobeLaserTime(QxLvDeviceHandle handle, int time) {
    // No timer runs in this layer: the time is only handed to the interface, and a later
    // TurnOnStrobeLaser call does not send it again.
    return Set(__func__, handle, &S::SetAutoTurnOffStrobeLaserTime, uint32_t(time), time);
}
QXLV_API uint32_t QxLv_GetAutoTurnOffStrobeLaserTime(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, &S::GetAutoTurnOffStrobeLaserTime);
}

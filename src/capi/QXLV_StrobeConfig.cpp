// The sensor's light outputs: strobe laser, PWM output, external light and
// channel 3, and the automatic switch-off of the strobe laser.
#include "capi/QxLvFrameHelpers.h"

using namespace QxLvFrame;

namespace {
using Strobe = Sub<IQxLumotrixDevice, IQxHardwareStrobeLaser, &IQxLumotrixDevice::QueryHardwareStrobeLaser>;
using S = IQxHardwareStrobeLaser;

SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_NullHandle}; }

// A setter forwarding op(strobe).
template <class Op, class... A>
int Set(const char* name, void* handle, Op op, const A&... args) {
    return Call<Strobe>(F(name), handle, {}, [&](S* s) { return Forward(s, op); }, args...);
}
// A getter reading a T through op(strobe, T&).
template <class T, class Op>
T Read(const char* name, void* handle, int* error, Op op) {
    return Get<Strobe>(F(name), handle, error, T{}, [&](S* s, int& c) { return ReadOut(s, c, T{}, op); });
}
// A flag query: the interface's byte, widened.
template <class Op>
int Flag(const char* name, void* handle, int* error, Op op) {
    return int(Read<uint8_t>(name, handle, error, op));
}
}  // namespace

QXLV_API int QxLv_IsSupportStrobeByPl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsSupportStrobeByPl(v)));
}
QXLV_API int QxLv_SetInstallStrobeDevice(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, QX_OP(p->SetInstallStrobeDevice(uint8_t(flag))), flag);
}
QXLV_API int QxLv_IsInstallStrobeDevice(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsInstallStrobeDevice(v)));
}
QXLV_API int QxLv_IsSupportStrobe(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsSupportStrobe(v)));
}
QXLV_API int QxLv_EnableStrobe(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, QX_OP(p->EnableStrobe(uint8_t(flag))), flag);
}
QXLV_API int QxLv_IsEnableStrobe(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsEnableStrobe(v)));
}
QXLV_API int QxLv_TurnOnStrobeLaser(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, QX_OP(p->TurnOnStrobeLaser(uint8_t(flag))), flag);
}
QXLV_API int QxLv_IsTurnOnStrobeLaser(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsTurnOnStrobeLaser(v)));
}
QXLV_API int QxLv_SetStrobeTime(QxLvDeviceHandle handle, int time) {
    return Set(__func__, handle, QX_OP(p->SetStrobeTime(uint32_t(time))), time);
}
QXLV_API uint32_t QxLv_GetStrobeTime(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, QX_OUT(p->GetStrobeTime(v)));
}
QXLV_API int QxLv_SetStrobeTimeOffset(QxLvDeviceHandle handle, int offset) {
    return Set(__func__, handle, QX_OP(p->SetStrobeTimeOffset(int32_t(offset))), offset);
}
QXLV_API int32_t QxLv_GetStrobeTimeOffset(QxLvDeviceHandle handle, int* error) {
    return Read<int32_t>(__func__, handle, error, QX_OUT(p->GetStrobeTimeOffset(v)));
}
// The ratio is read only: the sensor is never asked.
QXLV_API int QxLv_SetStrobeTimeRatio(QxLvDeviceHandle handle, float ratio) {
    return Call<Device<IQxDevice>>({__func__, keErrorCode_NullHandle, keErrorCode_NotSupported}, handle, {},
                                   [](IQxDevice*) { return int(keErrorCode_NotSupported); }, ratio);
}
QXLV_API float QxLv_GetStrobeTimeRatio(QxLvDeviceHandle handle, int* error) {
    return Read<float>(__func__, handle, error, QX_OUT(p->GetStrobeTimeRatio(v)));
}
QXLV_API int QxLv_IsSupportPwmByPl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsSupportPwmByPl(v)));
}
QXLV_API int QxLv_SetInstallPwmDevice(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, QX_OP(p->SetInstallPwmDevice(uint8_t(flag))), flag);
}
QXLV_API int QxLv_IsInstallPwmDevice(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsInstallPwmDevice(v)));
}
QXLV_API int QxLv_IsSupportPwmControl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsSupportPwmControl(v)));
}
QXLV_API int QxLv_SetPwmFreq(QxLvDeviceHandle handle, int frequency) {
    return Set(__func__, handle, QX_OP(p->SetPwmFreq(uint32_t(frequency))), frequency);
}
QXLV_API uint32_t QxLv_GetPwmFreq(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, QX_OUT(p->GetPwmFreq(v)));
}
QXLV_API int QxLv_SetPwmRatio(QxLvDeviceHandle handle, int ratio) {
    return Set(__func__, handle, QX_OP(p->SetPwmRatio(uint32_t(ratio))), ratio);
}
QXLV_API uint32_t QxLv_GetPwmRatio(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, QX_OUT(p->GetPwmRatio(v)));
}
QXLV_API int QxLv_IsSupportExtLightByPl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsSupportExtLightByPl(v)));
}
QXLV_API int QxLv_SetInstallExtLightDevice(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, QX_OP(p->SetInstallExtLightDevice(uint8_t(flag))), flag);
}
QXLV_API int QxLv_IsInstallExtLightDevice(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsInstallExtLightDevice(v)));
}
QXLV_API int QxLv_IsSupportExtLight(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsSupportExtLight(v)));
}
QXLV_API int QxLv_TurnOnExtLight(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, QX_OP(p->EnableExtLight(uint8_t(flag))), flag);
}
QXLV_API int QxLv_IsTurnOnExtLight(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsEnableExtLight(v)));
}
QXLV_API int QxLv_EnableAutoControlExtLight(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, QX_OP(p->EnableAutoControlExtLight(uint8_t(flag))), flag);
}
QXLV_API int QxLv_IsEnableAutoControlExtLight(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsEnableAutoControlExtLight(v)));
}
QXLV_API int QxLv_SetAutoControlWaitTime(QxLvDeviceHandle handle, int time) {
    return Set(__func__, handle, QX_OP(p->SetAutoControlWaitTime(uint32_t(time))), time);
}
QXLV_API uint32_t QxLv_GetAutoControlWaitTime(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, QX_OUT(p->GetAutoControlWaitTime(v)));
}
QXLV_API int QxLv_IsSupportCh3ByPl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsSupportCh3ByPl(v)));
}
QXLV_API int QxLv_SetInstallCh3Device(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, QX_OP(p->SetInstallCh3Device(uint8_t(flag))), flag);
}
QXLV_API int QxLv_IsInstallCh3Device(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsInstallCh3Device(v)));
}
QXLV_API int QxLv_IsSupportCh3(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsSupportCh3(v)));
}
QXLV_API int QxLv_EnableCh3(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, QX_OP(p->EnableCh3(uint8_t(flag))), flag);
}
QXLV_API int QxLv_IsEnableCh3(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, handle, error, QX_OUT(p->IsEnableCh3(v)));
}
QXLV_API int QxLv_SetCh3Freq(QxLvDeviceHandle handle, int frequency) {
    return Set(__func__, handle, QX_OP(p->SetCh3Freq(uint32_t(frequency))), frequency);
}
QXLV_API uint32_t QxLv_GetCh3Freq(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, QX_OUT(p->GetCh3Freq(v)));
}
QXLV_API int QxLv_SetCh3Ratio(QxLvDeviceHandle handle, int ratio) {
    return Set(__func__, handle, QX_OP(p->SetCh3Ratio(uint32_t(ratio))), ratio);
}
QXLV_API uint32_t QxLv_GetCh3Ratio(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, QX_OUT(p->GetCh3Ratio(v)));
}
QXLV_API int QxLv_SetAutoTurnOffStrobeLaserTime(QxLvDeviceHandle handle, int time) {
    return Set(__func__, handle, QX_OP(p->SetAutoTurnOffStrobeLaserTime(uint32_t(time))), time);
}
QXLV_API uint32_t QxLv_GetAutoTurnOffStrobeLaserTime(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, handle, error, QX_OUT(p->GetAutoTurnOffStrobeLaserTime(v)));
}

// Settings of the laser-eye devices (plug-in devices and built-in sensors).
// The exports the header marks "no library check" use the bare frame: the
// handle is only converted, a failure gives keErrorCode_NullHandle.
#include "capi/QxLvBareCall.h"

using namespace QxLvFrame;

namespace {
using L = IQxLumoDevice;
using Eye = Device<L>;

constexpr int kNS = keErrorCode_NotSupported;
constexpr int kNH = keErrorCode_NullHandle;

SQxFrame Checked(const char* name) { return {name, kNH, kNS}; }
SQxFrame Bare(const char* name) { return {name, kNH, kNH}; }

// A flag or mode of the device, without a code of its own.
template <class R>
int Read(const char* fn, void* handle, int* code, R (L::*op)()) {
    return Get<Eye>(Checked(fn), handle, code, 0, [&](L* d, int& c) {
        c = 0;
        return int((d->*op)());
    });
}
}  // namespace

QXLV_API int QxLv_SetDeviceTriggerN(QxLvDeviceHandle handle, int a, int b) {
    return Call<Eye>(
        Checked(__func__), handle, {}, [&](L* d) { return d->SetTriggerN(uint32_t(a), uint32_t(b)); }, a, b);
}
QXLV_API int QxLv_EnableAutoSwitchMode(QxLvDeviceHandle handle, int enable, int mode) {
    return BareCall<Eye>(
        Bare(__func__), handle,
        [&](L* d) { return d->EnableAutoSwitchMode(handle, uint8_t(enable), EQxLvEyeDataWorkMode(mode)); }, enable,
        mode);
}
QXLV_API int QxLv_EnableHeartBeat(QxLvDeviceHandle handle, int a, int b, int c, int d) {
    return BareCall<Eye>(
        Bare(__func__), handle,
        [&](L* e) { return e->EnableHeartBeat(uint8_t(a), uint8_t(b), uint32_t(c), uint32_t(d)); }, a, b, c, d);
}
QXLV_API int QxLv_EnableCheckTriggerStatus(QxLvDeviceHandle handle, int enable) {
    return BareCall<Eye>(
        Bare(__func__), handle, [&](L* d) { return d->EnableCheckTrigger(uint8_t(enable)); }, enable);
}
QXLV_API int QxLv_EnableStreamListener(QxLvDeviceHandle handle, int enable, int value) {
    return BareCall<Eye>(
        Bare(__func__), handle, [&](L* d) { return d->EnableStreamListener(uint8_t(enable), uint32_t(value)); }, enable,
        value);
}
QXLV_API int QxLv_SwitchLumoImageDataMode(QxLvDeviceHandle handle, int mode) {
    return Call<Eye>(
        Checked(__func__), handle, {}, [&](L* d) { return d->SwitchImageDataMode(EQxLvEyeDataWorkMode(mode)); }, mode);
}
QXLV_API int QxLv_GetLumoImageDataMode(QxLvDeviceHandle handle, int* code) {
    return Read(__func__, handle, code, &L::GetImageDataMode);
}
QXLV_API int QxLv_QueryCurDataMode(QxLvDeviceHandle handle) {
    return Read(__func__, handle, nullptr, &L::GetImageDataMode);
}
QXLV_API void QxLv_EnableLumoSwitchModeWhenDetect(QxLvDeviceHandle handle, int enable) {
    Call<Eye>(
        Checked(__func__), handle, {},
        [&](L* d) {
            d->EnableSwitchModeWhenDetect(uint8_t(enable));
            return 0;
        },
        enable);
}
QXLV_API int QxLv_IsEnableLumoSwitchModeWhenDetect(QxLvDeviceHandle handle, int* code) {
    return Read(__func__, handle, code, &L::IsEnableSwitchModeWhenDetect);
}
QXLV_API int QxLv_EnableAutoRotateSwingToStopAngle(QxLvDeviceHandle handle, int enable) {
    return Call<Eye>(
        Checked(__func__), handle, {},
        [&](L* d) {
            d->EnableAutoRotateAngle(uint8_t(enable));
            return 0;
        },
        enable);
}
QXLV_API int QxLv_IsEnableAutoRotateSwingToStopAngle(QxLvDeviceHandle handle, int* code) {
    return Read(__func__, handle, code, &L::IsEnableAutoRoateAngle);
}

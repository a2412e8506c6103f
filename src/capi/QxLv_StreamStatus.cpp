// What a built-in sensor streams and a few of its communication settings.
#include "capi/QxLvCallFrame.h"

using namespace QxLvFrame;

namespace {
using D = IQxLumotrixDevice;
constexpr int kOtherKind = keErrorCode_ToolNotBound;  // the handle is not a built-in sensor

SQxFrame F(const char* name, int convertFail = kOtherKind) { return {name, keErrorCode_NullHandle, convertFail}; }

int Set(const char* name, void* handle, int convertFail, int (D::*op)(uint32_t), int value) {
    return Call<Device<D>>(
        F(name, convertFail), handle, {}, [&](D* d) { return (d->*op)(uint32_t(value)); }, value);
}
int Switch(const char* name, void* handle, int convertFail, int (D::*op)(uint8_t), int value) {
    return Call<Device<D>>(
        F(name, convertFail), handle, {}, [&](D* d) { return (d->*op)(uint8_t(value)); }, value);
}
// A flag with the code written only by the sensor: guards and a failed
// conversion give 0 and leave the code alone.
int Flag(const char* name, void* handle, int* code, uint8_t (D::*op)(int*)) {
    int flag = 0;
    Call<Device<D>>(F(name, keErrorCode_NullHandle), handle, {}, [&](D* d) {
        flag = (d->*op)(code);
        return 0;
    });
    return flag;
}
// A flag read into a byte: 0 on any failure, the code always written.
int ByteFlag(const char* name, void* handle, int* code, int (D::*op)(uint8_t&)) {
    return Get<Device<D>>(F(name), handle, code, 0, [&](D* d, int& c) {
        uint8_t on = 0;
        c = (d->*op)(on);
        return int(on);
    });
}
// A value whose guards answer in the value itself: before the library or for
// a null handle the guard's code is returned and the code left alone; a
// failed conversion returns 0 with its code.
int Value(const char* name, void* handle, int* code, int (D::*op)(uint32_t&)) {
    bool reached = false;
    uint32_t v = 0;
    int device = 0;
    const int r = Call<Device<D>>(F(name), handle, {}, [&](D* d) {
        reached = true;
        return device = (d->*op)(v);
    });
    if (reached) {
        if (code) *code = device;
        return device == 0 ? int(v) : 0;
    }
    if (r == keErrorCode_NotInitialized || r == keErrorCode_NullHandle) return r;
    if (code) *code = r;
    return 0;
}
}  // namespace

QXLV_API int QxLv_DisableStreamData(QxLvDeviceHandle handle, int disable) {
    return Switch(__func__, handle, keErrorCode_NullHandle, &D::DisableStream, disable);
}
QXLV_API int QxLv_IsDisableStreamData(QxLvDeviceHandle handle, int* code) {
    return Flag(__func__, handle, code, &D::IsDisableStream);
}
QXLV_API int QxLv_CheckNetworkSpeed(QxLvDeviceHandle handle, unsigned* speed) {
    return Call<Device<D>>(
        F(__func__), handle, {{!speed, keErrorCode_NullParam}}, [&](D* d) { return d->CheckNetworkSpeed(speed); },
        speed);
}
QXLV_API int QxLv_SetPupilDistance(QxLvDeviceHandle handle, int distance) {
    return Set(__func__, handle, kOtherKind, &D::SetPupilDistance, distance);
}
QXLV_API int QxLv_GetPupilDistance(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &D::GetPupilDistance);
}
QXLV_API int QxLv_SetModbusBaudRate(QxLvDeviceHandle handle, int rate) {
    return Set(__func__, handle, kOtherKind, &D::SetModbusBaudRate, rate);
}
QXLV_API int QxLv_GetModbusBaudRate(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &D::GetModbusBaudRate);
}
QXLV_API int QxLv_EnableQuickMode(QxLvDeviceHandle handle, int enable) {
    return Switch(__func__, handle, kOtherKind, &D::EnableQuickMode, enable);
}
QXLV_API int QxLv_IsEnableQuickMode(QxLvDeviceHandle handle, int* code) {
    return ByteFlag(__func__, handle, code, &D::IsEnableQuickMode);
}
QXLV_API int QxLv_EnableLocalMapDataLoad(QxLvDeviceHandle handle, int enable) {
    return Switch(__func__, handle, kOtherKind, &D::EnableLocalMapDataLoad, enable);
}
QXLV_API int QxLv_IsEnableLocalMapDataLoad(QxLvDeviceHandle handle, int* code) {
    return ByteFlag(__func__, handle, code, &D::IsEnableLocalMapDataLoad);
}

// What a built-in sensor streams, its status, its user area, and a few of its
// communication settings.
#include "capi/QxLvCallFrame.h"

using namespace QxLvFrame;

namespace {
using D = IQxLumotrixDevice;
constexpr int kOtherKind = keErrorCode_ToolNotBound;  // the handle is not a built-in sensor

// The third field is the answer for a handle that does not convert to the wanted device. It is a
// parameter because the exports below differ in it, and callers see that code.
SQxFrame F(const char* name, int convertFail = kOtherKind) { return {name, keErrorCode_NullHandle, convertFail}; }

// op picks the setter, so the guards and the conversion are written once. value is cast without a
// range check: -1 reaches the sensor as 4294967295, and the sensor's own code is the answer.
int Set(const char* name, void* handle, int convertFail, int (D::*op)(uint32_t), int value) {
    return Call<Device<D>>(
        F(name, convertFail), handle, {}, [&](D* d) { return (d->*op)(uint32_t(value)); }, value);
}
// The cast to a byte keeps the low 8 bits: 1 stays 1, 256 becomes 0 and 257 becomes 1.
int Switch(const char* name, void* handle, int convertFail, int (D::*op)(uint8_t), int value) {
    return Call<Device<D>>(
        F(name, convertFail), handle, {}, [&](D* d) { return (d->*op)(uint8_t(value)); }, value);
}
// A flag with the code written only by the sensor: guards and a failed
// conversion give 0 and leave the code alone.
int Flag(const char* name, void* handle, int* code, uint8_t (D::*op)(int*)) {
    // The flag leaves the lambda through this variable because the lambda's return value is the
    // frame's code, not data. The frame's answer is dropped, so flag stays 0 when the lambda does
    // not run.
    int flag = 0;
    Call<Device<D>>(F(name, keErrorCode_NullHandle), handle, {}, [&](D* d) {
        flag = (d->*op)(code);
        return 0;
    });
    return flag;
}
// A value whose guards answer in the value itself: before the library or for
// a null handle the guard's code is returned and the code left alone; a
// failed conversion returns 0 with its code.
int Value(const char* name, void* handle, int* code, int (D::*op)(uint32_t&)) {
    // Set only inside the lambda, this tells a code of the sensor from a code of the frame. The
    // number alone could not, as the sensor might answer with the same value.
    bool reached = false;
    uint32_t v = 0;
    int device = 0;
    const int r = Call<Device<D>>(F(name), handle, {}, [&](D* d) {
        reached = true;
        return device = (d->*op)(v);
    });
    if (reached) {
        // A sensor that answers 0 with v at 9600 sets *code to 0 and returns 9600. A sensor that
        // fails sets its own code and returns 0, whatever v holds.
        if (code) *code = device;
        return device == 0 ? int(v) : 0;
    }
    // The guards and a failed conversion both leave reached false, so only r can tell them apart.
    if (r == keErrorCode_NotInitialized || r == keErrorCode_NullHandle) return r;
    if (code) *code = r;
    return 0;
}
// A value with every failure (guards, conversion, the sensor) written to
// the optional code and the default returned.
template <class T, class Fn>
T ValueV(const char* name, void* handle, int* code, int convertFail, T def, Fn&& fn) {
    // T follows from def, so 0 makes the value an int and 0.0 a double. fn gets the device and a
    // code to fill, and returns the value.
    return Get<Device<D>>(F(name, convertFail), handle, code, def, std::forward<Fn>(fn));
}
// T follows from op: a byte for the flags, the enum for the rotate type.
template <class T>
int ByteValue(const char* name, void* handle, int* code, int convertFail, int (D::*op)(T&), int def) {
    return ValueV(name, handle, code, convertFail, def, [&](D* d, int& c) {
        T v{};
        c = (d->*op)(v);
        return int(v);
    });
}
// A flag read into a byte: 0 on any failure, the code always written.
int ByteFlag(const char* name, void* handle, int* code, int (D::*op)(uint8_t&)) {
    return ByteValue(name, handle, code, kOtherKind, op, 0);
}
// A flag that only the host keeps, or a status without a code: the value
// the device answers, 0 on any guard failure.
template <class Fn>
int Plain(const char* name, void* handle, Fn&& fn) {
    int v = 0;
    Call<Device<D>>(F(name, 0), handle, {}, [&](D* d) {
        v = fn(d);
        return 0;
    });
    return v;
}
}  // namespace

QXLV_API int QxLv_DisableStreamData(QxLvDeviceHandle handle, int disable) {
    // Another device kind answers keErrorCode_NullHandle here, while QxLv_EnableQuickMode and
    // others answer kOtherKind. The difference is visible to callers, so keep each export's own
    // code.
    return Switch(__func__, handle, keErrorCode_NullHandle, &D::DisableStream, disable);
}
QXLV_API int QxLv_IsDisableStreamData(QxLvDeviceHandle handle, int* code) {
    return Flag(__func__, handle, code, &D::IsDisableStream);
}
QXLV_API int QxLv_CheckNetworkSpeed(QxLvDeviceHandle handle, unsigned* speed) {
    // Each pair in the braces holds a condition and the code to answer when it is true, so a null
    // speed does not reach the sensor.
    return Call<Device<D>>(
        F(__func__), handle, {{!speed, keErrorCode_NullParam}}, [&](D* d) { return d->CheckNetworkSpeed(speed); },
        speed);
}
QXLV_API int QxLv_SetPupilDistance(QxLvDeviceHandle handle, int distance) {
    return Set(__func__, handle, kOtherKind, &D::SetPupilDistance, distance);
}
QXLV_API int QxLv_GetPupilDistance(QxLvDeviceHandle handle, int* code) {
    // A null handle gives its guard code in place of the distance and does not touch *code, so a
    // caller that reads *code afterwards must set it beforehand.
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
    // The getter's signature decides the helper: ByteFlag takes getters that answer a code and
    // write the flag by reference, Flag takes those that answer the flag and write the code.
    return ByteFlag(__func__, handle, code, &D::IsEnableQuickMode);
}
QXLV_API int QxLv_EnableLocalMapDataLoad(QxLvDeviceHandle handle, int enable) {
    return Switch(__func__, handle, kOtherKind, &D::EnableLocalMapDataLoad, enable);
}
QXLV_API int QxLv_IsEnableLocalMapDataLoad(QxLvDeviceHandle handle, int* code) {
    return ByteFlag(__func__, handle, code, &D::IsEnableLocalMapDataLoad);
}

QXLV_API int QxLv_GetProjectType(QxLvDeviceHandle handle) {
    // Another device kind answers 0, which the caller cannot tell from a project type of 0.
    return Call<Device<D>>(F(__func__, 0), handle, {}, [](D* d) { return int(d->GetProjectType()); });
}
QXLV_API int QxLv_IsOnlyResult(QxLvDeviceHandle handle, int* code) {
    return ValueV(__func__, handle, code, keErrorCode_NullHandle, 0, [](D* d, int& c) {
        // Cleared first so that a getter that writes the code only on failure still counts as a
        // success. c is a reference, so &c is not null even when the caller passes no code.
        c = 0;
        return int(d->IsOnlyResult(&c));
    });
}
QXLV_API int QxLv_OnlyTransOriImage(QxLvDeviceHandle handle, int enable) {
    return Call<Device<D>>(
        F(__func__, keErrorCode_NullHandle), handle, {},
        [&](D* d) {
            // The 0 below is fixed: it says that the sensor was reached, not what came of the
            // call.
            d->OnlyTransOriImage(uint8_t(enable));
            return 0;
        },
        enable);
}
QXLV_API int QxLv_GetOriResolution(QxLvDeviceHandle handle, SQxVideoResolution* res) {
    // The target is the general IQxDevice and not D, and it serves only for the check; the helper
    // looks the resolution up by handle. res is dereferenced only after the null test in the
    // braces.
    return Call<Device<IQxDevice>>(
        F(__func__, keErrorCode_NotSupported), handle, {{!res, keErrorCode_NullParam}},
        [&](IQxDevice*) { return QxSDKAppHelper::QueryOriResolution(handle, *res); }, res);
}
QXLV_API int QxLv_GetSensorStatus(QxLvDeviceHandle handle, unsigned char* status) {
    // No length is passed, so the caller's buffer must hold as many bytes as the sensor writes.
    return Call<Device<D>>(
        F(__func__, keErrorCode_NullHandle), handle, {{!status, keErrorCode_NullParam}},
        [&](D* d) {
            d->GetSensorStatus(status);
            return 0;
        },
        status);
}
// The user area: offset and length as the caller gives them, refused when
// negative; the sensor checks the end against its area.
QXLV_API int QxLv_WriteUserData(QxLvDeviceHandle handle, int offset, const unsigned char* data, int length) {
    // A null data is allowed when length is 0. Negative numbers must be refused before the casts,
    // which would turn an offset of -1 into 4294967295.
    return Call<Device<D>>(
        F(__func__, keErrorCode_NullHandle), handle,
        {{!data && length > 0, keErrorCode_NullParam}, {offset < 0 || length < 0, keErrorCode_OutOfRange}},
        [&](D* d) { return d->WriteUserData(uint32_t(offset), data, uint32_t(length)); }, offset, data, length);
}
QXLV_API int QxLv_ReadUserData(QxLvDeviceHandle handle, int offset, unsigned char* buffer, int length) {
    return Call<Device<D>>(
        F(__func__, keErrorCode_NullHandle), handle,
        {{!buffer && length > 0, keErrorCode_NullParam}, {offset < 0 || length < 0, keErrorCode_OutOfRange}},
        [&](D* d) { return d->ReadUserData(uint32_t(offset), buffer, uint32_t(length)); }, offset, buffer, length);
}
QXLV_API double QxLv_GetSystemRuntime(QxLvDeviceHandle handle, int* code) {
    return ValueV(__func__, handle, code, keErrorCode_NullHandle, 0.0, [](D* d, int& c) {
        c = 0;
        return d->GetRuntime(&c);
    });
}
QXLV_API int QxLv_EnableOutputLaserLine(QxLvDeviceHandle handle, int enable) {
    return Switch(__func__, handle, keErrorCode_NullHandle, &D::EnableOutputLaserLine, enable);
}
QXLV_API int QxLv_IsEnableOutputLaserLine(QxLvDeviceHandle handle, int* code) {
    return Flag(__func__, handle, code, &D::IsEnableOutputLaserLine);
}
QXLV_API int QxLv_EnableOutputCoalData(QxLvDeviceHandle handle, int enable) {
    return Switch(__func__, handle, keErrorCode_NullHandle, &D::EnableOutputCoalData, enable);
}
QXLV_API int QxLv_IsEnableOutputCoalData(QxLvDeviceHandle handle, int* code) {
    return Flag(__func__, handle, code, &D::IsEnableOutputCoalData);
}
QXLV_API int QxLv_QueryStreamStatus(QxLvDeviceHandle handle) {
    // No code is asked for, so a status of 0 and a sensor that could not be reached look the same
    // to the caller.
    return Plain(__func__, handle, [](D* d) { return int(d->QueryStreamStatus(nullptr)); });
}
QXLV_API int QxLv_IsSupportBin(QxLvDeviceHandle handle) {
    return Plain(__func__, handle, [](D* d) { return d->IsSupportBin() ? 1 : 0; });
}
QXLV_API int QxLv_IsEnableBinMode(QxLvDeviceHandle handle, int* code) {
    return Flag(__func__, handle, code, &D::IsEnableBinMode);
}
QXLV_API int QxLv_EnableTrans3DRGBImage(QxLvDeviceHandle handle, int enable) {
    return Switch(__func__, handle, keErrorCode_NullHandle, &D::EnableTrans3DRGBImage, enable);
}
QXLV_API int QxLv_IsEnableTrans3DRGBImage(QxLvDeviceHandle handle, int* code) {
    return Flag(__func__, handle, code, &D::IsEnableTrans3DRGBImage);
}
QXLV_API int QxLv_SetRGBOffsetDistance(QxLvDeviceHandle handle, float distance) {
    return Call<Device<D>>(
        F(__func__, keErrorCode_NotSupported), handle, {}, [&](D* d) { return d->SetRGBDOffsetDistance(distance); },
        distance);
}
QXLV_API float QxLv_GetRGBOffsetDistance(QxLvDeviceHandle handle, int* code) {
    float v = 0.0f;
    bool reached = false;
    // The conversion code is 0 here, so another device kind counts as a success with a distance of
    // 0. A null handle returns 0 too but leaves *code alone.
    const int r = Call<Device<D>>(F(__func__, 0), handle, {}, [&](D* d) {
        reached = true;
        float f = 0.0f;
        const int c = d->GetRGBDOffsetDistance(f);
        if (c == 0) v = f;
        if (code) *code = c;
        return c;
    });
    // When the lambda did not run, an r of 0 is the conversion code given to F above.
    if (!reached && r == 0 && code) *code = 0;  // another device type
    return v;
}
QXLV_API int QxLv_SetROIOffsetAngle(QxLvDeviceHandle handle, float a, float b) {
    return Call<Device<D>>(
        F(__func__), handle, {}, [&](D* d) { return d->SetROIOffsetAngle(a, b); }, a, b);
}
QXLV_API int QxLv_GetROIOffsetAngle(QxLvDeviceHandle handle, float* a, float* b) {
    return Call<Device<D>>(
        F(__func__), handle, {{!a || !b, keErrorCode_NullParam}}, [&](D* d) { return d->GetROIOffsetAngle(*a, *b); }, a,
        b);
}
QXLV_API int QxLv_GetROITraceTableSize(QxLvDeviceHandle handle, unsigned* size) {
    return Call<Device<D>>(
        F(__func__), handle, {{!size, keErrorCode_NullParam}}, [&](D* d) { return d->GetROITraceTableSize(size); },
        size);
}
QXLV_API int QxLv_GetROITraceTable(QxLvDeviceHandle handle, unsigned* first, unsigned* second, int count) {
    // A negative count must be refused before the cast makes it a huge unsigned number. The two
    // arrays go to the sensor as given, with count as the only size it is told.
    return Call<Device<D>>(
        F(__func__), handle, {{count < 0, keErrorCode_InvalidParam}},
        [&](D* d) { return d->GetROITraceTable(first, second, uint32_t(count)); }, first, second, count);
}
QXLV_API int QxLv_SetRgbImageRotate180(QxLvDeviceHandle handle, int rotate) {
    return Switch(__func__, handle, kOtherKind, &D::SetRgbImageRotate180, rotate);
}
QXLV_API int QxLv_IsRgbImageRotate180(QxLvDeviceHandle handle, int* code) {
    return ByteFlag(__func__, handle, code, &D::IsRgbImageRotate180);
}
QXLV_API int QxLv_EnableRotateRGBImage(QxLvDeviceHandle handle, int enable) {
    return Switch(__func__, handle, kOtherKind, &D::EnableRotateRGBImage, enable);
}
QXLV_API int QxLv_IsEnableRotateRGBImage(QxLvDeviceHandle handle, int* code) {
    return ByteFlag(__func__, handle, code, &D::IsEnableRotateRGBImage);
}
QXLV_API int QxLv_IsSupportRGBRotateType(QxLvDeviceHandle handle) {
    return Plain(__func__, handle, [](D* d) {
        EQxImageRotateType t{};
        // Support is found by trying a read and dropping the type. Any failed read answers 0, not
        // only one that fails for lack of support.
        return d->GetRGBImageRotateType(t) == 0 ? 1 : 0;
    });
}
QXLV_API int QxLv_SetRGBRotateType(QxLvDeviceHandle handle, int type) {
    return Call<Device<D>>(
        F(__func__, keErrorCode_NotSupported), handle, {},
        [&](D* d) { return d->SetRGBImageRotateType(EQxImageRotateType(type)); }, type);
}
QXLV_API int QxLv_GetRGBRotateType(QxLvDeviceHandle handle, int* code) {
    // The default of -1 keeps a failure apart from a rotate type whose value is 0.
    return ByteValue(__func__, handle, code, keErrorCode_NotSupported, &D::GetRGBImageRotateType, -1);
}
QXLV_API int QxLv_EnableSaveOriData(QxLvDeviceHandle handle, int enable) {
    return Call<Device<D>>(
        F(__func__), handle, {},
        [&](D* d) {
            d->EnableSaveOriData(uint8_t(enable));
            return 0;
        },
        enable);
}
QXLV_API int QxLv_IsEnableSaveOriData(QxLvDeviceHandle handle, int* code) {
    return ValueV(__func__, handle, code, kOtherKind, 0, [](D* d, int& c) {
        // This getter reports no code, so the 0 set above counts any call that reached the sensor
        // as a success.
        c = 0;
        return int(d->IsEnableSaveOriData());
    });
}

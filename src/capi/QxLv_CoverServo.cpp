// The camera cover of a sensor: cover, automatic cover control, IO control,
// camera servo and linear actuator, with the anti-reflection gain type and
// the image types of the two image sensors. Every export converts the handle
// to the sensor (a handle without one answers keErrorCode_NullHandle) and
// forwards one call.
#include "capi/QxLvFrameHelpers.h"

using namespace QxLvFrame;

namespace {
using Sensor = Device<IQxLumotrixDevice>;
using S = IQxLumotrixDevice;

// Guards: the library first, unless handleFirst refuses a null handle before it.
constexpr bool kHandleFirst = true;
SQxFrame F(const char* name, bool handleFirst = false) {
    return {name, keErrorCode_NullHandle, keErrorCode_NullHandle, keErrorCode_NotInitialized, handleFirst};
}

// A setter of one value: (sensor->*op)(value); the export's own argument is traced.
template <class V, class A>
int Set(const char* name, void* handle, int (S::*op)(V), V value, const A& arg) {
    return Call<Sensor>(
        F(name), handle, {}, [&](S* s) { return (s->*op)(value); }, arg);
}
// An action without arguments.
int Act(const char* name, void* handle, int (S::*op)()) {
    return Call<Sensor>(F(name), handle, {}, [&](S* s) { return (s->*op)(); });
}
// A getter into the caller's unsigned value (required).
int GetU32(const char* name, void* handle, uint32_t* out, int (S::*op)(uint32_t&)) {
    return Call<Sensor>(
        F(name), handle, {{!out, keErrorCode_InvalidParam}}, [&](S* s) { return (s->*op)(*out); }, out);
}
// A value getter with a trailing code: the value on success, def otherwise.
template <class T, class R>
R Read(const char* name, bool handleFirst, void* handle, int* error, R def, int (S::*op)(T&)) {
    return Get<Sensor>(F(name, handleFirst), handle, error, def,
                       [&](S* s, int& c) { return R(ReadOut(c, T{}, [&](T& v) { return (s->*op)(v); })); });
}
// A flag of the device that has no code: the flag, code 0 once the guards passed.
template <class B>
int Flag(const char* name, bool handleFirst, void* handle, int* error, B (S::*op)()) {
    return Get<Sensor>(F(name, handleFirst), handle, error, 0,
                       [&](S* s, int& c) { return c = 0, ((s->*op)() ? 1 : 0); });
}
// The three flags reached through a helper of their own: the guards, then
// the device's byte into out; 0 once the guards passed.
template <class Op>
int ByteOf(const char* name, void* handle, uint8_t* out, Op&& op) {
    return Call<Sensor>(F(name), handle, {}, [&](S* s) {
        *out = op(s);
        return 0;
    });
}
// The export's side of such a helper: the code to the optional pointer, the byte widened.
// The byte is taken by reference so that it is read after the helper filled it,
// whatever order the compiler evaluates the arguments in.
int Widened(int code, const uint8_t& byte, int* error) {
    if (error) *error = code;
    return code == 0 ? int(byte != 0) : 0;
}
int _IsSupportCoverCamera(const char* name, void* handle, uint8_t* out) {
    return ByteOf(name, handle, out, [](S* s) { return uint8_t(s->IsSupportCameraServo() ? 1 : 0); });
}
int _IsEnableLinearActuatorCover(const char* name, void* handle, uint8_t* out) {
    return ByteOf(name, handle, out, [](S* s) {
        uint8_t on = 0;
        s->IsEnableLinearActuatorCover(on);  // its result is not the export's
        return on;
    });
}
int _IsSupportLinearActuator(const char* name, void* handle, uint8_t* out) {
    return ByteOf(name, handle, out, [](S* s) { return uint8_t(s->IsSupportLinearActuator() ? 1 : 0); });
}
// Servo statuses the exports accept: 0 covered, 1 open.
SQxCheck Status(int status) { return {status != 0 && status != 1, keErrorCode_NullParam}; }
}  // namespace

// ---- cover, IO control, automatic cover control ----
QXLV_API int QxLv_IsSupportCoverCamera(QxLvDeviceHandle handle, int* error) {
    uint8_t on = 0;
    return Widened(_IsSupportCoverCamera(__func__, handle, &on), on, error);
}
QXLV_API int QxLv_CoverCamera(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::CoverCamera, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsCoverCamera(QxLvDeviceHandle handle, int* error) {
    return Read<bool>(__func__, kHandleFirst, handle, error, 0, &S::IsCameraCovered);
}
QXLV_API int QxLv_EnableAutoCoverControl(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::EnableAutoCoverControl, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsEnableAutoCoverControl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, kHandleFirst, handle, error, &S::IsEnableAutoCoverControl);
}
QXLV_API int QxLv_IsSupportIOControl(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, kHandleFirst, handle, error, &S::IsSupportIOControl);
}
QXLV_API int QxLv_EnableIOControl(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::EnableIOControl, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsEnableIOControl(QxLvDeviceHandle handle, int* error) {
    return int(Read<uint8_t>(__func__, kHandleFirst, handle, error, 0, &S::IsEnableIOControl) != 0);
}
QXLV_API int QxLv_SetIOControlDbcTh(QxLvDeviceHandle handle, int threshold) {
    return Set(__func__, handle, &S::SetIODbdTh, uint32_t(threshold), threshold);
}
QXLV_API int QxLv_GetIOControlDbcTh(QxLvDeviceHandle handle, int* error) {
    return Read<uint32_t>(__func__, kHandleFirst, handle, error, 1000, &S::GetIODbdTh);
}
QXLV_API int QxLv_InstallServoMotor(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::InstallServoMotor, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsInstallServoMotor(QxLvDeviceHandle handle, int* error) {
    return Flag(__func__, false, handle, error, &S::IsInstallServoMotor);
}
QXLV_API int QxLv_SetAutoCoverControlParam(QxLvDeviceHandle handle, SQxAutoCoverControlParam param) {
    return Call<Sensor>(
        F(__func__), handle, {}, [&](S* s) { return s->SetAutoCoverControlParam(param); }, param.nStepMs,
        param.nLimitMs, param.nThresholdPercent);
}
QXLV_API int QxLv_GetAutoCoverControlParam(QxLvDeviceHandle handle, SQxAutoCoverControlParam* param) {
    return Call<Sensor>(
        F(__func__), handle, {{!param, keErrorCode_InvalidParam}},
        [&](S* s) { return s->GetAutoCoverControlParam(*param); }, param);
}
QXLV_API int QxLv_SetAntiReflectGainType(QxLvDeviceHandle handle, int type) {
    return Set(__func__, handle, &S::SetAntiReflectGainType, EQxAntiReflectGainType(type), type);
}
QXLV_API int QxLv_GetAntiReflectGainType(QxLvDeviceHandle handle, int* error) {
    return Read<EQxAntiReflectGainType>(__func__, false, handle, error, 1, &S::GetAntiReflectGainType);
}

// ---- camera servo ----
QXLV_API int QxLv_SetCameraServoPola(QxLvDeviceHandle handle, int polarity) {
    return Set(__func__, handle, &S::SetCameraServoPola, uint32_t(polarity), polarity);
}
QXLV_API int QxLv_GetCameraServoPola(QxLvDeviceHandle handle, uint32_t* polarity) {
    return GetU32(__func__, handle, polarity, &S::GetCameraServoPola);
}
QXLV_API int QxLv_SetCameraServoStatusPlusWidth(QxLvDeviceHandle handle, int status, int width) {
    return Call<Sensor>(
        F(__func__), handle, {Status(status)},
        [&](S* s) { return s->SetCameraServoStatusPlusWidth(EQxServoStatusType(status), uint32_t(width)); }, status,
        width);
}
QXLV_API int QxLv_GetCameraServoStatusPlusWidth(QxLvDeviceHandle handle, int status, uint32_t* width) {
    return Call<Sensor>(
        F(__func__), handle, {Status(status), {!width, keErrorCode_InvalidParam}},
        [&](S* s) { return s->GetCameraServoStatusPlusWidth(EQxServoStatusType(status), *width); }, status, width);
}
QXLV_API int QxLv_SetCameraServoSpeedCycle(QxLvDeviceHandle handle, int cycle) {
    return Set(__func__, handle, &S::SetCameraServoSpeedCycle, uint32_t(cycle), cycle);
}
QXLV_API int QxLv_GetCameraServoSpeedCycle(QxLvDeviceHandle handle, uint32_t* cycle) {
    return GetU32(__func__, handle, cycle, &S::GetCameraServoSpeedCycle);
}
QXLV_API int QxLv_SetCameraServoWaitTime(QxLvDeviceHandle handle, int time) {
    return Set(__func__, handle, &S::SetCameraServoWaitTime, uint32_t(time), time);
}
QXLV_API int QxLv_GetCameraServoWaitTime(QxLvDeviceHandle handle, uint32_t* time) {
    return GetU32(__func__, handle, time, &S::GetCameraServoWaitTime);
}
QXLV_API int QxLv_SetCameraServoMoveCount(QxLvDeviceHandle handle, int count) {
    return Set(__func__, handle, &S::SetCameraServoMoveCount, uint32_t(count), count);
}
QXLV_API int QxLv_GetCameraServoMoveCount(QxLvDeviceHandle handle, uint32_t* count) {
    return GetU32(__func__, handle, count, &S::GetCameraServoMoveCount);
}
QXLV_API int QxLv_SetCameraServoPlusWidth(QxLvDeviceHandle handle, int width) {
    return Set(__func__, handle, &S::SetServoPlusWidth, width, width);
}
QXLV_API int QxLv_SetCameraServoDefaultPlusWidth(QxLvDeviceHandle handle, int width) {
    return Set(__func__, handle, &S::SetServoDefaultPlusWidth, uint32_t(width), width);
}
QXLV_API int QxLv_GetCameraServoDefaultPlusWidth(QxLvDeviceHandle handle, uint32_t* width) {
    return GetU32(__func__, handle, width, &S::GetServoDefaultPlusWidth);
}

// ---- linear actuator ----
QXLV_API int QxLv_SetSupportLinearActuatorDevice(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::SetSupportLinearActuatorDevice, uint8_t(flag), flag);
}
QXLV_API int QxLv_LinearActuatorFindZero(QxLvDeviceHandle handle) {
    return Act(__func__, handle, &S::LinearActuatorFindZero);
}
QXLV_API int QxLv_LinearActuatorMFindZero(QxLvDeviceHandle handle) {
    return Act(__func__, handle, &S::LinearActuatorMFindZero);
}
QXLV_API int QxLv_EnableLinearActuatorCover(QxLvDeviceHandle handle, int flag) {
    return Set(__func__, handle, &S::EnableLinearActuatorCover, uint8_t(flag), flag);
}
QXLV_API int QxLv_IsEnableLinearActuatorCover(QxLvDeviceHandle handle, int* error) {
    uint8_t on = 0;
    return Widened(_IsEnableLinearActuatorCover(__func__, handle, &on), on, error);
}
QXLV_API int QxLv_LinearActuatorSaveClosePos(QxLvDeviceHandle handle) {
    return Act(__func__, handle, &S::LinearActuatorSaveClosePos);
}
QXLV_API int QxLv_IsSupportLinearActuatorCover(QxLvDeviceHandle handle, int* error) {
    uint8_t on = 0;
    return Widened(_IsSupportLinearActuator(__func__, handle, &on), on, error);
}
QXLV_API int QxLv_SetLRSensorImageType(QxLvDeviceHandle handle, int left, int right) {
    return Call<Sensor>(
        F(__func__), handle, {},
        [&](S* s) { return s->SetLRSensorImageType(EQxLvImageType(left), EQxLvImageType(right)); }, left, right);
}

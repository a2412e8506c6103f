// The swing motor family: every export reaches the motor the handle's
// laser-eye device hands out; the maintenance exports its debug side.
#include "capi/QxLvCallFrame.h"
#include "device/QxHardwareInterfaces.h"

using namespace QxLvFrame;

namespace {
using M = IQxSwingMotorDevice;
using D = IQxSwingMotorDebugInterface;
using Swing = Sub<IQxLumoDevice, M, &IQxLumoDevice::QuerySwingDevice>;

// A handle from which no motor can be reached answers keErrorCode_NotSupported and a null handle
// keErrorCode_NullHandle, so the caller can tell the two apart.
SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_NotSupported}; }

// An export answering the motor's code: fn(M*) -> int.
template <class Fn, class... A>
int Motor(const char* name, void* handle, Fn&& fn, const A&... args) {
    // The empty braces mean that no argument is checked up front. Exports that test arguments
    // inside fn therefore report a null handle or a missing motor before a bad argument.
    return Call<Swing>(F(name), handle, {}, std::forward<Fn>(fn), args...);
}
// A value export: fn(M*, int& code) -> T; def on any failure.
template <class T, class Fn>
T MotorGet(const char* name, void* handle, int* error, T def, Fn&& fn) {
    // fn returns the value and fills the code through a reference, so it can write the code even
    // when the caller passes a null error.
    return Get<Swing>(F(name), handle, error, def, std::forward<Fn>(fn));
}
// A value export whose code is the helper's alone: fn(M*) -> T.
template <class T, class Fn>
T MotorValue(const char* name, void* handle, int* error, T def, Fn&& fn) {
    // fn has no way to report a failure of its own, so *error tells only whether the motor was
    // reached, not whether the value was read well.
    return MotorGet<T>(name, handle, error, def, [&](M* m, int&) { return fn(m); });
}
// A maintenance export: fn(D*) -> int; a motor without the debug side
// answers keErrorCode_NotSupported.
template <class Fn, class... A>
int Debug(const char* name, void* handle, Fn&& fn, const A&... args) {
    return Motor(
        name, handle,
        [&](M* m) {
            // This is a runtime cast between two interfaces of one motor object. It takes no
            // reference, so d needs no release of its own, and it is null when the object lacks
            // the debug side. fn gets both pointers and does not see a null d.
            auto* d = dynamic_cast<D*>(m);
            return d ? fn(m, d) : int(keErrorCode_NotSupported);
        },
        args...);
}
}  // namespace

// ---- switches and laser ----
QXLV_API int QxLv_IsSupportSwingMotor(QxLvDeviceHandle handle, int* error) {
    // No call to the motor is needed: the lambda runs only once a motor was found, so it can
    // answer 1 outright. In the other cases the default 0 is the answer.
    return MotorValue<int>(__func__, handle, error, 0, [](M*) { return 1; });
}
QXLV_API int QxLv_EnableSwingMotor(QxLvDeviceHandle handle, int flag) {
    // The second argument is fixed at 1 here; QxLv_EnableSwingMotorEx lets the caller choose it.
    // The byte cast keeps the low 8 bits, so a flag of 256 arrives as 0.
    return Motor(
        __func__, handle, [&](M* m) { return m->Enable(uint8_t(flag), 1); }, flag);
}
QXLV_API int QxLv_EnableSwingMotorEx(QxLvDeviceHandle handle, int flag, int flag2) {
    return Motor(
        __func__, handle, [&](M* m) { return m->Enable(uint8_t(flag), uint8_t(flag2)); }, flag, flag2);
}
QXLV_API int QxLv_IsEnableSwingMotor(QxLvDeviceHandle handle, int* error) {
    return MotorValue<int>(__func__, handle, error, 0, [](M* m) { return int(m->IsEnable()); });
}
QXLV_API int QxLv_EnableLaserLight(QxLvDeviceHandle handle, int flag) {
    return Motor(
        __func__, handle, [&](M* m) { return m->EnableLaserLight(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_IsEnableLaserLight(QxLvDeviceHandle handle) {
    // No error pointer is passed on, so a 0 means either that the light is off or that the call
    // failed.
    return MotorGet<int>(__func__, handle, nullptr, 0, [](M* m, int& c) { return int(m->IsEnableLaserLight(&c)); });
}
QXLV_API int QxLv_SetLaserLight(QxLvDeviceHandle handle, int level) {
    // Negative levels must be refused before the cast, which would turn -1 into 4294967295. An
    // upper bound is left to the motor.
    return Motor(
        __func__, handle,
        [&](M* m) { return level < 0 ? int(keErrorCode_OutOfRange) : m->SetLaserLight(uint32_t(level)); }, level);
}
QXLV_API int QxLv_GetLaserLight(QxLvDeviceHandle handle, int* error) {
    return MotorGet<int>(__func__, handle, error, 0, [](M* m, int& c) { return int(m->GetLaserLight(&c)); });
}
QXLV_API int QxLv_EnableSaveSwingParam(QxLvDeviceHandle handle, int flag) {
    return Motor(
        __func__, handle, [&](M* m) { return m->EnableFlash(uint8_t(flag)); }, flag);
}

// ---- speeds ----
QXLV_API int QxLv_SetSwingAngleSpeed(QxLvDeviceHandle handle, int speed) {
    return Motor(
        __func__, handle, [&](M* m) { return m->SetAngleSpeed(speed); }, speed);
}
QXLV_API int QxLv_GetSwingAngleSpeed(QxLvDeviceHandle handle, int* speed) {
    return Motor(
        __func__, handle, [&](M* m) { return speed ? m->GetAngleSpeed(*speed) : int(keErrorCode_NullParam); }, speed);
}
QXLV_API int QxLv_GetSwingAngleSpeedRange(QxLvDeviceHandle handle, int* minimum, int* maximum) {
    return Motor(
        __func__, handle,
        [&](M* m) {
            // The condition covers both pointers, so one null is enough to refuse the call, and
            // then neither is written.
            return minimum && maximum ? m->GetSwingAngleSpeedRange(*minimum, *maximum) : int(keErrorCode_NullParam);
        },
        minimum, maximum);
}
QXLV_API int QxLv_SetSwingBackAngleSpeed(QxLvDeviceHandle handle, int speed) {
    return Motor(
        __func__, handle, [&](M* m) { return m->SetSwingBackAngleSpeed(speed); }, speed);
}
QXLV_API int QxLv_GetSwingBackAngleSpeed(QxLvDeviceHandle handle, int* speed) {
    return Motor(
        __func__, handle, [&](M* m) { return speed ? m->GetSwingBackAngleSpeed(*speed) : int(keErrorCode_NullParam); },
        speed);
}
QXLV_API int QxLv_EnableCheckSwingAngleSpeed(QxLvDeviceHandle handle, int flag) {
    return Motor(
        __func__, handle, [&](M* m) { return m->EnableCheckSwingAngleSpeed(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_IsEnableCheckSwingAngleSpeed(QxLvDeviceHandle handle, uint8_t* on) {
    // Tested before the frame, unlike the null tests inside the lambdas: a null on answers
    // keErrorCode_NullParam even when the handle is null too.
    if (!on) return keErrorCode_NullParam;
    return Motor(
        __func__, handle,
        [&](M* m) {
            *on = m->IsEnableCheckSwingAngleSpeed();
            return 0;
        },
        on);
}
QXLV_API int QxLv_SetSwingSpeedFactor(QxLvDeviceHandle handle, float factor) {
    return Debug(
        __func__, handle, [&](M*, D* d) { return d->SetSpeedFactor(factor); }, factor);
}

// ---- angles and positions ----
QXLV_API int QxLv_SetSwingMotorAngle(QxLvDeviceHandle handle, int startAngle, int endAngle) {
    return Motor(
        __func__, handle, [&](M* m) { return m->SetMotorAngle(float(startAngle), float(endAngle)); }, startAngle,
        endAngle);
}
QXLV_API int QxLv_GetSwingMotorAngle(QxLvDeviceHandle handle, int* startAngle, int* endAngle) {
    return Motor(
        __func__, handle,
        [&](M* m) {
            // The cast is needed: rc below is an int, and a lambda that deduces its return type
            // needs all its returns to have the same one.
            if (!startAngle || !endAngle) return int(keErrorCode_NullParam);
            // The motor writes floats while the outputs are ints, and the locals also keep the
            // caller's values untouched when the read fails.
            float s = 0, e = 0;
            const int rc = m->GetMotorAngle(s, e);
            // Both angles are written or neither. The cast cuts toward zero: 29.9 gives 29 and
            // -29.9 gives -29.
            if (rc == 0) *startAngle = int(s), *endAngle = int(e);
            return rc;
        },
        startAngle, endAngle);
}
QXLV_API int QxLv_SetSwingCurPosToMotorStartPos(QxLvDeviceHandle handle) {
    return Motor(__func__, handle, [](M* m) { return m->SetCurPosToMotorStartPos(); });
}
QXLV_API int QxLv_SetSwingCurPosToMotorEndPos(QxLvDeviceHandle handle) {
    return Motor(__func__, handle, [](M* m) { return m->SetCurPosToMotorEndPos(); });
}
QXLV_API int QxLv_GetSwingMotorInfo(QxLvDeviceHandle handle, SQxSwingMotorDevInfo* info) {
    return Motor(
        __func__, handle, [&](M* m) { return info ? m->GetSwingMotorInfo(*info) : int(keErrorCode_NullParam); }, info);
}
QXLV_API int QxLv_RotateSwing(QxLvDeviceHandle handle, float angle) {
    return Motor(
        __func__, handle, [&](M* m) { return m->Rotate(angle, 1); }, angle);
}
QXLV_API int QxLv_RotateSwingToStartPos(QxLvDeviceHandle handle) {
    return Motor(__func__, handle, [](M* m) { return m->RotateToStartPos(1); });
}
QXLV_API float QxLv_GetSwingCurAngle(QxLvDeviceHandle handle, int* error) {
    return MotorGet<float>(__func__, handle, error, 0.0f, [](M* m, int& c) { return m->GetCurAngle(&c); });
}
QXLV_API int QxLv_SetSwingStopAngle(QxLvDeviceHandle handle, int angle) {
    return Motor(
        __func__, handle, [&](M* m) { return m->SetStopAngle(angle); }, angle);
}
QXLV_API int QxLv_GetSwingStopAngle(QxLvDeviceHandle handle, int* error) {
    return MotorValue<int>(__func__, handle, error, 0, [](M* m) { return int(m->GetStopAngle()); });
}
QXLV_API int QxLv_SetSwingRotateDirect(QxLvDeviceHandle handle, int direction) {
    return Motor(
        __func__, handle,
        [&](M* m) {
            // direction is cast without a range check, so the motor gets the caller's number as
            // the enum value. The 0 below says only that the motor was reached.
            m->SetSwingRotateDirect(EQxSwingRotateDirect(uint32_t(direction)));
            return 0;
        },
        direction);
}
QXLV_API int QxLv_GetSwingRotateDirect(QxLvDeviceHandle handle, int* direction) {
    // As in QxLv_IsEnableCheckSwingAngleSpeed, this null test comes ahead of the handle's.
    if (!direction) return keErrorCode_NullParam;
    return Motor(
        __func__, handle,
        [&](M* m) {
            *direction = int(m->GetSwingRotateDirect());
            return 0;
        },
        direction);
}
QXLV_API int QxLv_SetSwingEndAngleThres(QxLvDeviceHandle handle, float threshold) {
    return Motor(
        __func__, handle, [&](M* m) { return m->SetEndAngleThres(threshold); }, threshold);
}
QXLV_API float QxLv_GetSwingEndAngleThres(QxLvDeviceHandle handle, int* error) {
    return MotorValue<float>(__func__, handle, error, 0.0f, [](M* m) { return m->GetEndAngleThres(); });
}
QXLV_API int QxLv_IsSupportEndAngleThres(QxLvDeviceHandle handle, int* error) {
    // The answer comes from the device and not from the motor, so the device is the target. The
    // motor must then be asked for by hand, to keep a handle without one answering
    // keErrorCode_NotSupported.
    return Get<Device<IQxLumotrixDevice>>(F(__func__), handle, error, 0, [](IQxLumotrixDevice* d, int& c) {
        CQxRef<M> swing;
        // This catches a refused query as well as one that leaves swing empty. The comma
        // expression sets c first and then returns 0.
        if (!d->QuerySwingDevice(swing.put()) || !swing) return c = keErrorCode_NotSupported, 0;
        return d->IsSupportStaticPanelCalib() ? 1 : 0;
    });
}
QXLV_API int QxLv_SetRoateAngleThres(QxLvDeviceHandle handle, float threshold) {
    return Motor(
        __func__, handle, [&](M* m) { return m->SetRoateAngleThres(threshold); }, threshold);
}
QXLV_API float QxLv_GetRoateAngleThres(QxLvDeviceHandle handle, int* error) {
    return MotorValue<float>(__func__, handle, error, 0.0f, [](M* m) { return m->GetRoateAngleThres(); });
}

// ---- scan mode, stops, moves and limits ----
QXLV_API int QxLv_SetSwingScanMode(QxLvDeviceHandle handle, int mode) {
    return Motor(
        __func__, handle, [&](M* m) { return m->SetScanMode(uint32_t(mode)); }, mode);
}
QXLV_API int QxLv_GetSwingScanMode(QxLvDeviceHandle handle) {
    return MotorValue<int>(__func__, handle, nullptr, 0, [](M* m) { return int(m->GetScanMode()); });
}
QXLV_API int QxLv_SetSwingStopTime(QxLvDeviceHandle handle, int ms) {
    // A stop time of 0 passes; a negative one is refused before the cast to unsigned.
    return Motor(
        __func__, handle, [&](M* m) { return ms < 0 ? int(keErrorCode_OutOfRange) : m->SetStopTime(uint32_t(ms)); },
        ms);
}
QXLV_API int QxLv_SwingMoveLeft(QxLvDeviceHandle handle) {
    return Motor(__func__, handle, [](M* m) { return m->MoveLeft(); });
}
QXLV_API int QxLv_SwingMoveRight(QxLvDeviceHandle handle) {
    return Motor(__func__, handle, [](M* m) { return m->MoveRight(); });
}
QXLV_API int QxLv_SetSwingZeroPos(QxLvDeviceHandle handle) {
    return Motor(__func__, handle, [](M* m) { return m->SetZeroPos(); });
}
QXLV_API int QxLv_SetSwingLeftLimit(QxLvDeviceHandle handle) {
    return Motor(__func__, handle, [](M* m) { return m->SetLeftLimitPos(); });
}
QXLV_API int QxLv_SetSwingRightLimit(QxLvDeviceHandle handle) {
    return Motor(__func__, handle, [](M* m) { return m->SetRightLimitPos(); });
}

// ---- working range, status and version ----
QXLV_API int QxLv_SetSwingMotorWorkRange(QxLvDeviceHandle handle, double nearDistance, double farDistance) {
    // The frame is built in place because another device kind answers keErrorCode_NullHandle here,
    // where F would give keErrorCode_NotSupported.
    return Call<Device<IQxLumotrixDevice>>(
        {__func__, keErrorCode_NullHandle, keErrorCode_NullHandle}, handle, {},
        [&](IQxLumotrixDevice* d) {
            double lo = 0.0, hi = 0.0;
            d->GetMaxWorkRange(lo, hi);
            // The device's limits count only when both exceed 0.0001; otherwise any range goes on
            // to the motor. With limits of 300 and 1000, a range of 300 to 1000 passes, while 200
            // to 900 and 400 to 1200 are refused.
            if (lo > 0.0001 && hi > 0.0001 && (nearDistance < lo || farDistance > hi))
                return int(keErrorCode_NullParam);
            // The motor is asked for after the range check, so a range outside the limits is
            // reported even when the device has no motor.
            CQxRef<M> swing;
            if (!d->QuerySwingDevice(swing.put()) || !swing) return int(keErrorCode_NotSupported);
            return swing->SetWorkDistanceRange(nearDistance, farDistance);
        },
        nearDistance, farDistance);
}
QXLV_API int QxLv_GetSwingMotorWorkRange(QxLvDeviceHandle handle, double* nearDistance, double* farDistance) {
    return Motor(
        __func__, handle,
        [&](M* m) {
            return nearDistance && farDistance ? m->GetWorkDistanceRange(*nearDistance, *farDistance)
                                               : int(keErrorCode_NullParam);
        },
        nearDistance, farDistance);
}
QXLV_API int QxLv_QuerySwingStatus(QxLvDeviceHandle handle, int* error) {
    // A local code is needed because the return value below depends on it even when the caller
    // passes a null error.
    int code = 0;
    const int status =
        MotorGet<int>(__func__, handle, &code, 0, [](M* m, int& c) { return int(m->QuerySwingStatus(&c)); });
    if (error) *error = code;
    // A failure takes the place of the status: with no motor, both *error and the return value are
    // keErrorCode_NotSupported. A caller that passes error knows the return value is a status when
    // *error is 0.
    return code != 0 ? code : status;
}
QXLV_API int QxLv_QueryMotorZero(QxLvDeviceHandle handle, int* error) {
    return MotorGet<int>(__func__, handle, error, 0, [](M* m, int& c) { return int(m->QueryMotorZero(&c)); });
}
QXLV_API int QxLv_GetSwingVersionCode(QxLvDeviceHandle handle) {
    return MotorValue<int>(__func__, handle, nullptr, 0, [](M* m) { return int(m->GetSwingVersionCode()); });
}
QXLV_API int QxLv_FindSwing(QxLvDeviceHandle handle, int* error) {
    // Built by hand because F has no handleFirst and would answer keErrorCode_NotSupported for
    // another device kind.
    SQxFrame f{__func__, keErrorCode_NullHandle, keErrorCode_NullHandle};
    f.handleFirst = true;
    // The search goes through the device, as a Swing target would need the motor before the search
    // for it could start.
    return Get<Device<IQxLumotrixDevice>>(f, handle, error, 0, [](IQxLumotrixDevice* d, int& c) {
        uint8_t found = 0;
        c = d->FindSwingMotor(found);
        return int(found);
    });
}

// ---- controller maintenance ----
namespace {
// Both ends count: 0 and 255 pass, -1 and 256 do not.
bool PIByte(int v) { return v >= 0 && v <= 0xFF; }
// P and I of one loop, 0..255 each, set through op.
int SetPI(const char* name, void* handle, int p, int i, int (D::*op)(uint32_t, uint32_t)) {
    return Debug(
        name, handle,
        [&](M*, D* d) {
            // Both values are checked before op runs, so a bad i also keeps a good p from being
            // sent. The check comes after the debug side is found: a motor without it answers
            // keErrorCode_NotSupported even for a p of 300.
            return PIByte(p) && PIByte(i) ? (d->*op)(uint32_t(p), uint32_t(i)) : int(keErrorCode_OutOfRange);
        },
        p, i);
}
// P and I of one loop read through op into the caller's bytes.
int GetPI(const char* name, void* handle, uint8_t* p, uint8_t* i, int (D::*op)(uint32_t*, uint32_t*)) {
    return Debug(
        name, handle,
        [&](M*, D* d) {
            // op writes 32-bit values while the caller gives single bytes, so passing p and i
            // straight on would write past them.
            uint32_t a = 0, b = 0;
            const int rc = (d->*op)(&a, &b);
            // Either pointer may be null to leave that value out, and neither is written when op
            // fails.
            if (rc == 0 && p) *p = uint8_t(a);
            if (rc == 0 && i) *i = uint8_t(b);
            return rc;
        },
        p, i);
}
}  // namespace
QXLV_API int QxLv_SetSpeedPI(QxLvDeviceHandle handle, int p, int i) {
    return SetPI(__func__, handle, p, i, &D::SetSpeedPI);
}
QXLV_API int QxLv_GetSpeedPI(QxLvDeviceHandle handle, uint8_t* p, uint8_t* i) {
    return GetPI(__func__, handle, p, i, &D::GetSpeedPI);
}
QXLV_API int QxLv_SetCurrentPI(QxLvDeviceHandle handle, int p, int i) {
    return SetPI(__func__, handle, p, i, &D::SetCurrentPI);
}
QXLV_API int QxLv_GetCurrentPI(QxLvDeviceHandle handle, uint8_t* p, uint8_t* i) {
    return GetPI(__func__, handle, p, i, &D::GetCurrentPI);
}
QXLV_API int QxLv_EnableSwingAdjustPI(QxLvDeviceHandle handle, int flag) {
    return Debug(
        __func__, handle, [&](M*, D* d) { return d->EnableAdjustPID(uint8_t(flag)); }, flag);
}
QXLV_API int QXLV_UpdateSwing(QxLvDeviceHandle handle, const char* path) {
    return Debug(
        __func__, handle, [&](M*, D* d) { return d->Update(path); }, path);
}
QXLV_API int QXLV_ResetSwing(QxLvDeviceHandle handle) {
    return Debug(__func__, handle, [](M*, D* d) { return d->ResetMotor(); });
}
QXLV_API int QxLv_RebootSwing(QxLvDeviceHandle handle) {
    return Debug(__func__, handle, [](M* m, D* d) {
        // end starts at 0, which is the angle turned to if the read below leaves it unset.
        float start = 0, end = 0;
        m->GetMotorAngle(start, end);
        // The turn to the end angle is asked for before the reboot, and it needs m, while Reboot
        // needs d. Only Reboot's code is answered.
        m->Rotate(end, 1);
        return d->Reboot();
    });
}
QXLV_API int QXLV_FindMotorZero(QxLvDeviceHandle handle) {
    return Debug(__func__, handle, [](M*, D* d) { return d->FindMotorZero(); });
}
QXLV_API int QXLV_MotorSelfCheck(QxLvDeviceHandle handle) {
    return Debug(__func__, handle, [](M*, D* d) { return d->MotorSelfCheck(); });
}
QXLV_API int QxLv_CheckSwingSPIComm(QxLvDeviceHandle handle) {
    return Debug(__func__, handle, [](M*, D* d) { return d->CheckSPIComm(); });
}
QXLV_API int QxLv_GetSwingDevLog(QxLvDeviceHandle handle, unsigned char* dst, uint32_t* length) {
    return Debug(
        __func__, handle, [&](M*, D* d) { return d->ReadSwingDevLog(dst, length); }, dst, length);
}

// ---- dust cover: the sensor's cover operations ----
namespace {
using L = IQxLumotrixDevice;
// The exports that read a value pass handleFirst as true, the setters leave it false. Another
// device kind answers keErrorCode_NullHandle, unlike with F.
SQxFrame Cover(const char* name, bool handleFirst = false) {
    SQxFrame f{name, keErrorCode_NullHandle, keErrorCode_NullHandle};
    f.handleFirst = handleFirst;
    return f;
}
// Kinds 0, 1 and 2 pass. The test is made on the int, before the cast to the enum.
bool KindOk(int kind) { return kind >= 0 && kind <= 2; }
// A cover value read through op(int&); def on failure.
int CoverValue(const char* name, void* handle, int* error, int (L::*op)(int&)) {
    return Get<Device<L>>(Cover(name, true), handle, error, -1, [&](L* d, int& c) {
        // Both this start value and the helper's default are -1, so a failed read gives -1 even if
        // op wrote nothing.
        int v = -1;
        c = (d->*op)(v);
        return v;
    });
}
}  // namespace
QXLV_API int QxLv_SaveDustCoverConfigType(QxLvDeviceHandle handle, int kind) {
    return Call<Device<L>>(
        Cover(__func__), handle, {{!KindOk(kind), keErrorCode_InvalidParam}},
        [&](L* d) { return d->SaveDustCoverConfigType(EQxDustCoverConfigType(kind)); }, kind);
}
QXLV_API int QxLv_ApplyDustCoverConfigType(QxLvDeviceHandle handle, int kind) {
    return Call<Device<L>>(
        Cover(__func__), handle, {{!KindOk(kind), keErrorCode_InvalidParam}},
        [&](L* d) { return d->LoadDustCoverConfigType(EQxDustCoverConfigType(kind)); }, kind);
}
QXLV_API int QxLv_QueryDustCoverConfigType(QxLvDeviceHandle handle, int* error) {
    return Get<Device<L>>(Cover(__func__, true), handle, error, 0, [](L* d, int& c) {
        // t starts at its zero value and the default is 0 as well, so only *error tells a kind of
        // 0 from a failure.
        EQxDustCoverConfigType t{};
        c = d->QueryDustCoverConfigType(t);
        return int(t);
    });
}
QXLV_API int QxLv_IsSupportApplyDustCoverConfig(QxLvDeviceHandle handle, int* error) {
    return Get<Device<L>>(Cover(__func__, true), handle, error, 0, [](L* d, int&) {
        EQxDustCoverConfigType t{};
        // Support is found by trying the query. The code parameter is left unused, so a refused
        // query gives 0 and its code is not passed on to the caller.
        return d->QueryDustCoverConfigType(t) == 0 ? 1 : 0;
    });
}
QXLV_API int QxLv_SetOpenCoverRound(QxLvDeviceHandle handle, int round) {
    // Rounds run from -100 to -1, both ends included: 0 and -101 are refused, with
    // keErrorCode_NullData and not the keErrorCode_InvalidParam used for the config kinds.
    return Call<Device<L>>(
        Cover(__func__), handle, {{round < -100 || round > -1, keErrorCode_NullData}},
        [&](L* d) { return d->SetOpenCoverRound(round); }, round);
}
QXLV_API int QxLv_GetOpenCoverRound(QxLvDeviceHandle handle, int* error) {
    // -1 is a round that QxLv_SetOpenCoverRound accepts as well as the default on failure, so the
    // caller must look at *error to tell them apart.
    return CoverValue(__func__, handle, error, &L::GetOpenCoverRound);
}
QXLV_API int QxLv_SetDustOpenAngle(QxLvDeviceHandle handle, int angle) {
    // Angles run from 1 to 100, both ends included, so 0 and 101 are refused.
    return Call<Device<L>>(
        Cover(__func__), handle, {{angle < 1 || angle > 100, keErrorCode_NullData}},
        [&](L* d) { return d->SetDustOpenAngle(angle); }, angle);
}
QXLV_API int QxLv_GetDustOpenAngle(QxLvDeviceHandle handle, int* error) {
    // The setter takes no angle below 1, so a -1 is not an angle set through it.
    return CoverValue(__func__, handle, error, &L::GetDustOpenAngle);
}
QXLV_API int QxLv_SetCloseCoverOffset(QxLvDeviceHandle handle, int offset) {
    // The limits are those of a signed 16-bit number, checked while the offset is still an int:
    // 32767 passes and 32768 is refused.
    return Call<Device<L>>(
        Cover(__func__), handle, {{offset < -32768 || offset > 32767, keErrorCode_InvalidParam}},
        [&](L* d) { return d->SetCloseCoverOffset(offset); }, offset);
}
QXLV_API int QxLv_GetCloseCoverOffset(QxLvDeviceHandle handle, int* error) {
    // -1 is also an offset that the setter accepts, so *error decides here too.
    return CoverValue(__func__, handle, error, &L::GetCloseCoverOffset);
}

// Calibration data on the sensor, the inverse of its calibration matrix, and
// the encoder, grey-value source, colour-camera calibration, RGB-D and
// asynchronous colour settings of the sensor.
#include "capi/QxLvCallFrame.h"
#include "kernel/QxMatrixUtils.h"

using namespace QxLvFrame;

namespace {
using L = IQxLumotrixDevice;
using C = IQxDeviceCalibDataOpera;
using Calib = Sub<L, C, &L::QueryCalibDataOpera>;
// The colour camera: another device kind, or a sensor without one, answers -80000.
using Camera = Sub<IQxLumoDevice, IQxRGBCamera, &IQxLumoDevice::QueryRGBCamera>;
// By the comments in these files, kNS is -80000, kNH is -79995 and kNB is -89995. Being plain int
// constants, they can be returned from a lambda beside an int result without a cast.
constexpr int kNS = keErrorCode_NotSupported, kNH = keErrorCode_NullHandle, kNB = keErrorCode_ToolNotBound;

// Calibration-data exports: a handle that is not a sensor gives convertFail.
template <class Fn, class... A>
int OnCalib(SQxFrame f, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    // The frame comes from each export because the codes for a refused handle differ among them;
    // changing one changes what callers of that export receive.
    return Call<Calib>(f, handle, checks, std::forward<Fn>(fn), args...);
}
// Sensor exports: fn(L*) -> int; another device kind gives -80000.
template <class Fn, class... A>
int OnSensor(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    // kNS in the third place is the answer for a handle of another device kind, while kNH stands
    // for the refusals before it.
    return Call<Device<L>>({name, kNH, kNS}, handle, checks, std::forward<Fn>(fn), args...);
}
// Sparse maps: every refusal of the handle, and a sensor without them, answer -89995.
template <class Fn>
int OnSparse(const char* name, void* handle, int kind, const void* bytes, int length, Fn&& fn) {
    // kind must be 0 or 1, and a length of 0 passes. Negative lengths have to be stopped here
    // because the exports cast to uint32_t, which would turn -1 into 4294967295. Support is asked
    // of the device before fn runs, so a sensor without sparse maps never sees the transfer.
    return OnCalib(
        {name, kNH, kNB}, handle,
        {{kind != 0 && kind != 1, keErrorCode_InvalidParam}, {!bytes || length < 0, keErrorCode_InvalidParam}},
        [&](C* c) { return c->IsSupportSparseMapData() ? fn(c) : kNB; }, kind, length);
}
}  // namespace

// ---------------------------------------------------------------- calibration data

QXLV_API int QxLv_ReadColorCalibInfo(QxLvDeviceHandle handle, unsigned char* buffer, int length) {
    // length is checked for being negative before the cast to unsigned; 0 is let through. It must
    // not exceed the real size of buffer, which cannot be verified here.
    return OnCalib(
        {__func__}, handle, {{!buffer || length < 0, keErrorCode_InvalidParam}},
        [&](C* c) { return c->ReadCalibData(buffer, uint32_t(length)); }, length);
}
QXLV_API int QxLv_Read3DRef(QxLvDeviceHandle handle, SQxLv3DPoint* ref) {
    // All three codes are kNS, so the usual distinction between refusals is lost on purpose of
    // this frame: callers see one code. ref is dereferenced in the lambda, hence the null check.
    return OnCalib({__func__, kNS, kNS, kNS}, handle, {{!ref, keErrorCode_NullParam}},
                   [&](C* c) { return c->ReadRef3D(*ref); });
}
// Takes the same frame as QxLv_Read3DRef, so both directions refuse a handle with the same codes.
QXLV_API int QxLv_Write3DRef(QxLvDeviceHandle handle, const SQxLv3DPoint* ref) {
    return OnCalib({__func__, kNS, kNS, kNS}, handle, {{!ref, keErrorCode_NullParam}},
                   [&](C* c) { return c->WriteRef3D(*ref); });
}
QXLV_API int QxLv_IsDownloadMap(QxLvDeviceHandle handle, int* error) {
    // The lambda leaves its error parameter alone because IsDownloadMap gives no code; the answer
    // is reduced to 1 or 0.
    return Get<Calib>({__func__, kNH, kNH}, handle, error, 0, [](C* c, int&) { return c->IsDownloadMap() ? 1 : 0; });
}
QXLV_API int QxLv_WriteSparseMapData(QxLvDeviceHandle handle, int kind, int part, const unsigned char* data,
                                     int length) {
    // The cast of kind is harmless because OnSparse has already limited it to 0 or 1. part is only
    // a switch: any nonzero value counts as true.
    return OnSparse(__func__, handle, kind, data, length,
                    [&](C* c) { return c->WriteSparseMapData(uint32_t(kind), part != 0, data, uint32_t(length)); });
}
QXLV_API int QxLv_ReadSparseMapData(QxLvDeviceHandle handle, int kind, int part, unsigned char* buffer, int length) {
    // OnSparse takes the buffer as const void* just for its null test; the data is written through
    // the original pointer that the lambda captured.
    return OnSparse(__func__, handle, kind, buffer, length,
                    [&](C* c) { return c->ReadSparseMapData(uint32_t(kind), part != 0, buffer, uint32_t(length)); });
}
QXLV_API int QxLv_SetLaserFilterYData(QxLvDeviceHandle handle, const double* data) {
    // No length travels with data, so the number of doubles is an agreement between the caller and
    // SetLaserFilterYData. The same holds for the three exports that follow.
    return OnCalib({__func__, kNH, kNH}, handle, {}, [&](C* c) { return c->SetLaserFilterYData(data); });
}
QXLV_API int QxLv_GetLaserFilterYData(QxLvDeviceHandle handle, double* buffer) {
    return OnCalib({__func__, kNH, kNH}, handle, {}, [&](C* c) { return c->GetLaserFilterYData(buffer); });
}
QXLV_API int QxLv_SetLaserFilterZData(QxLvDeviceHandle handle, const double* data) {
    return OnCalib({__func__, kNH, kNH}, handle, {}, [&](C* c) { return c->SetLaserFilterZData(data); });
}
QXLV_API int QxLv_GetLaserFilterZData(QxLvDeviceHandle handle, double* buffer) {
    return OnCalib({__func__, kNH, kNH}, handle, {}, [&](C* c) { return c->GetLaserFilterZData(buffer); });
}
// Without a matrix (or with one that has no inverse) the identity, with the
// read's code.
QXLV_API int QxLv_QueryInverseRT(QxLvDeviceHandle handle, double matrix[16]) {
    return Call<Device<L>>({__func__, kNH, kNH}, handle, {{!matrix, keErrorCode_InvalidParam}}, [&](L* d) {
        // The matrix is read through a second interface of the same device. If the device lacks
        // it, the function leaves before matrix is written; the identity is set only after a
        // failed read or inversion.
        auto* calib = dynamic_cast<IQxDeviceCalibInterface*>(d);
        if (!calib) return kNH;
        double m[4][4] = {};
        int rc = calib->GetCalibMatrix(m);
        // rc is tested first so that a failed read is never inverted. A matrix that was read but
        // has no inverse turns the 0 into keErrorCode_InvalidParam.
        if (rc == 0 && !QxMatrixUtils::Invert4x4(&m[0][0], matrix)) rc = keErrorCode_InvalidParam;
        // Must come after the inversion attempt, so that the identity replaces anything that
        // attempt may have left in matrix.
        if (rc != 0) QxMatrixUtils::SetIdentity(matrix);
        return rc;
    });
}

// ---------------------------------------------------------------- encoder, grey source, colour calibration

QXLV_API int QxLv_IsSupportIntensityData(QxLvDeviceHandle handle, int* error) {
    return Get<Device<L>>({__func__, kNH, kNH}, handle, error, 0,
                          [](L* d, int&) { return d->IsSupportIntensityData() ? 1 : 0; });
}
QXLV_API int QxLv_SetGraySource(QxLvDeviceHandle handle, int source) {
    // Any int is cast to the enum without a range check, and the device's code is returned.
    return OnSensor(
        __func__, handle, {}, [&](L* d) { return d->SetGraySource(EQxGrayValueSource(source)); }, source);
}
QXLV_API int QxLv_GetGraySource(QxLvDeviceHandle handle, int* error) {
    return Get<Device<L>>({__func__, kNH, kNS}, handle, error, 0, [](L* d, int& c) {
        // The braces set s to zero, so it has a defined value even if the device stores nothing.
        EQxGrayValueSource s{};
        c = d->GetGraySource(s);
        // A failed read gives 0, which may also be a real source, so a caller has to look at error
        // to tell them apart.
        return c == 0 ? int(s) : 0;
    });
}
// As a parameter, status[3] is just a pointer: the 3 is not enforced, and the caller must supply
// room for three values.
QXLV_API int QxLv_GetEncoderStatus(QxLvDeviceHandle handle, uint32_t status[3]) {
    return OnSensor(__func__, handle, {{!status, keErrorCode_NullParam}},
                    [&](L* d) { return d->GetEncoderStatus(status); });
}
QXLV_API int QxLv_ResetEncoder(QxLvDeviceHandle handle) {
    return OnSensor(__func__, handle, {}, [](L* d) { return d->ResetEncoder(); });
}
QXLV_API int QxLv_SetRGBCalibCamInfo(QxLvDeviceHandle handle, const float* info) {
    return OnCalib({__func__}, handle, {}, [&](C* c) { return c->SetRGBCalibCamInfo(info); });
}
QXLV_API int QxLv_GetRGBCalibCamInfo(QxLvDeviceHandle handle, float* info) {
    return OnCalib({__func__}, handle, {}, [&](C* c) { return c->GetRGBCalibCamInfo(info); });
}
QXLV_API int QxLv_SetRGBCalibRTMatrixData(QxLvDeviceHandle handle, const float* matrix) {
    return OnCalib({__func__}, handle, {}, [&](C* c) { return c->SetRGBCalibRTMatrixData(matrix); });
}
QXLV_API int QxLv_GetRGBCalibRTMatrixData(QxLvDeviceHandle handle, float* matrix) {
    return OnCalib({__func__}, handle, {}, [&](C* c) { return c->GetRGBCalibRTMatrixData(matrix); });
}
QXLV_API int QxLv_SetRGBDPostFrameNum(QxLvDeviceHandle handle, int count) {
    // A negative count is refused because the cast would make it a huge unsigned number; 0 is
    // allowed.
    return OnSensor(
        __func__, handle, {{count < 0, keErrorCode_InvalidParam}},
        [&](L* d) { return d->SetPostFrameNum(uint32_t(count)); }, count);
}
QXLV_API int QxLv_GetRGBDPostFrameNum(QxLvDeviceHandle handle, int* error) {
    // Failure is -1 and not 0, because 0 is a count that QxLv_SetRGBDPostFrameNum accepts.
    return Get<Device<L>>({__func__, kNH, kNH}, handle, error, -1, [](L* d, int& c) {
        uint32_t v = 0;
        c = d->GetPostFrameNum(v);
        return c == 0 ? int(v) : -1;
    });
}
QXLV_API int QxLv_SetRGBDFineTune(QxLvDeviceHandle handle, float value) {
    return OnSensor(
        __func__, handle, {}, [&](L* d) { return d->SetFineTune(value); }, value);
}
QXLV_API float QxLv_GetRGBDFineTune(QxLvDeviceHandle handle, int* error) {
    // The fallback is written 0.0f so that it has the same type as the lambda's result. Since 0
    // can also be a real setting, only error shows a failed read.
    return Get<Device<L>>({__func__, kNH, kNH}, handle, error, 0.0f, [](L* d, int& c) {
        float v = 0;
        c = d->GetFineTune(v);
        return c == 0 ? v : 0.0f;
    });
}
QXLV_API int QxLv_SetRGBASyncParamData(QxLvDeviceHandle handle, float a, const float* p, const float* q, uint32_t n) {
    return Call<Camera>(
        {__func__}, handle, {}, [&](IQxRGBCamera* c) { return c->SetRGBASyncParamData(a, p, q, n); }, a, n);
}
QXLV_API int QxLv_GetRGBASyncParamData(QxLvDeviceHandle handle, float* a, float* p, float* q, uint32_t* n) {
    // a and n are dereferenced in the lambda, so their null checks must stay ahead of it.
    return Call<Camera>({__func__}, handle, {{!a || !p || !q || !n, keErrorCode_NullParam}},
                        [&](IQxRGBCamera* c) { return c->GetRGBASyncParamData(*a, p, q, *n); });
}
QXLV_API const void* QxLv_CalcRGBUV(QxLvDeviceHandle handle, const SQxLv3DPointF* points, int count) {
    // Call returns an int code, so the pointer is carried out through this captured variable. It
    // stays null when the lambda never runs.
    const void* result = nullptr;
    Call<Camera>({__func__}, handle, {{!points || count < 1, keErrorCode_InvalidParam}}, [&](IQxRGBCamera* c) {
        result = c->CalcRGBUV(points, count);
        // A null result is turned into an error code so that the frame does not take the call for
        // a success.
        return result ? 0 : int(kNS);
    });
    // The code from Call is dropped; a null pointer is the caller's only sign of failure, whatever
    // the cause.
    return result;
}
QXLV_API int QxLv_IsSupportAsyncRGB(QxLvDeviceHandle handle) {
    // nullptr stands where the other exports pass error, so the caller gets the number alone and
    // no code with it.
    return Get<Device<L>>({__func__, kNH, kNH}, handle, nullptr, 0,
                          [](L* d, int&) { return d->IsSupportAsyncRGBD() ? 1 : 0; });
}

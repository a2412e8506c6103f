// Options of the laser tool bound to a device handle: local detection, cache,
// threshold, capture distance, point-cloud cache, front points, the laser
// standard, the Y range filter, saving and the float 2D result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "capi/QxLvLaserToolCalls.h"
#include "detectors/QxDetectLogistics.h"  // logistics tool
#include "detectors/QxDetectCircle.h"     // circle tool

namespace {
using namespace QxLvLaserCalls;
constexpr uint32_t kYRangeFilter = 2;

// After a change of the laser standard: when filter `from` is on, its range
// goes to filter `to`.
int CopyFilter(IQxDetectLaser* t, int rc, uint32_t from, uint32_t to) {
    // A failed change of the standard is returned at once and leaves both filters alone; with
    // `from` switched off there is nothing to carry over and the 0 of the change is returned.
    if (rc != 0 || !t->IsEnableFilter(from)) return rc;
    double range[2] = {0.0, 0.0};
    t->GetFilterRange(from, range);
    // The result is now that of the copy, so a caller can get an error although the standard
    // itself has already been changed.
    return t->SetFilterRange(to, range);
}
}  // namespace

// The integer is cast to the enum without a range test here; the tool receives whatever number the
// caller gave.
QXLV_API int QxLv_SetLocalLaserMode(QxLvDeviceHandle handle, int mode) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SwitchMode(EQxLaserCaptureMode(uint32_t(mode))); }, mode);
}
QXLV_API int QxLv_EnableLocalDetect(QxLvDeviceHandle handle, int enable) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->EnableLocalDetect(uint8_t(enable)); }, enable);
}
QXLV_API int QxLv_SetCacheSize(QxLvDeviceHandle handle, int size) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SetCacheSize(uint32_t(size)); }, size);
}
QXLV_API int QxLv_SetLaserThres(QxLvDeviceHandle handle, int threshold) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SetLaserThres(threshold); }, threshold);
}
QXLV_API int QxLv_GetLaserThres(QxLvDeviceHandle handle, int* threshold) {
    return Call<Laser>(
        F(__func__), handle, {{!threshold, keErrorCode_NullParam}},
        [&](IQxDetectLaser* t) {
            // The tool signals failure in the value itself, with -1. It is tested before the write
            // so that the caller's variable keeps its old content on failure; a threshold of -1
            // could not be told from an error.
            const int v = t->GetLaserThres();
            if (v == -1) return int(keErrorCode_GetLaserThresFailed);
            *threshold = v;
            return 0;
        },
        threshold);
}
// The lambda leaves its code argument alone, so the tool contributes only the returned value.
QXLV_API int QxLv_LaserIsCalibration(QxLvDeviceHandle handle, int* code) {
    return Get<Laser>(F(__func__), handle, code, 0, [](IQxDetectLaser* t, int&) { return int(t->IsCalibration()); });
}
QXLV_API int QxLv_SetLaserCaptureDistance(QxLvDeviceHandle handle, double distance) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->SetCaptureDistance(distance); }, distance);
}
QXLV_API int QxLv_GetLaserCaptureDistance(QxLvDeviceHandle handle, double* distance) {
    return Call<Laser>(
        F(__func__), handle, {{!distance, keErrorCode_NullBuffer}},
        [&](IQxDetectLaser* t) {
            // The tool reports its error through rc while returning the distance, so *distance is
            // overwritten even when the code is not 0, unlike in QxLv_GetLaserThres.
            int rc = 0;
            *distance = t->GetCaptureDistance(&rc);
            return rc;
        },
        distance);
}
QXLV_API int QxLv_EnablePointCloudCache(QxLvDeviceHandle handle, int enable) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->EnablePointCloudCache(uint8_t(enable)); }, enable);
}
QXLV_API int QxLv_IsEnablePointCloudCache(QxLvDeviceHandle handle, int* code) {
    // A null code ends the call with 0 before the handle is looked at; QxLv_LaserIsCalibration has
    // no such early exit.
    if (!code) return 0;
    return Get<Laser>(F(__func__), handle, code, 0,
                      [](IQxDetectLaser* t, int&) { return int(t->IsEnablePointCloudCache()); });
}
QXLV_API int QxLv_GetCached3DPointBy2DPos(QxLvDeviceHandle handle, SQxLv2DPoint pos, SQxLv3DPoint* point) {
    return Call<Laser>(
        F(__func__), handle, {{!point, keErrorCode_NullBuffer}},
        [&](IQxDetectLaser* t) { return t->GetCached3DPointBy2DPos(pos, point); }, pos.x, pos.y);
}
QXLV_API int QxLv_SetKeepFrontPoint(QxLvDeviceHandle handle, int keep) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->SetKeepFrontPoint(uint8_t(keep)); }, keep);
}
QXLV_API int QxLv_GetKeepFrontPoint(QxLvDeviceHandle handle, uint8_t* keep) {
    return Value(__func__, handle, keep, [](IQxDetectLaser* t) { return t->IsKeepFrontPoint(); });
}
// Sets the range alone and makes no call to switch the filter on. The bounds are passed as low,
// high in the order given, without sorting.
QXLV_API int QxLv_SetLaserFilterExceptYRange(QxLvDeviceHandle handle, double low, double high) {
    return Set(
        __func__, handle,
        [&](IQxDetectLaser* t) {
            double range[2] = {low, high};
            return t->SetFilterRange(kYRangeFilter, range);
        },
        low, high);
}
QXLV_API int QxLv_SetLaserStandard(QxLvDeviceHandle handle, const SQxLvROIRect* listA, int countA,
                                   const SQxLvROIRect* listB, int countB, double value) {
    // The comparison is written as a negated "less than" so that NaN is refused too, since any
    // comparison with NaN is false. The bound keeps the later conversion to int in range:
    // 2147483647.5 passes and becomes 2147483647, 2147483648.0 is refused.
    const bool bad = !listA || countA <= 0 || !listB || countB <= 0 || !(std::fabs(value) < 2147483648.0);
    return Call<Laser>(
        F(__func__), handle, {{bad, keErrorCode_NullParam}},
        [&](IQxDetectLaser* t) {
            // The lists are copied inside the lambda, after the checks, because building them from
            // a null pointer or a negative count would be undefined behaviour.
            const std::vector<SQxLvROIRect> a(listA, listA + countA), b(listB, listB + countB);
            // The fraction is cut toward zero, not rounded: 12.9 gives 12 and -12.9 gives -12.
            const int rc = t->SetLaserStandard(int(std::trunc(value)), a, b);
            // Setting a standard carries the range from the calibrated height filter to the plain
            // one; QxLv_ClearLaserStandard carries it back the other way. The two argument orders
            // must stay mirrored.
            return CopyFilter(t, rc, kCalibHeightFilter, kHeightFilter);
        },
        countA, countB, value);
}
QXLV_API int QxLv_ClearLaserStandard(QxLvDeviceHandle handle) {
    return Set(__func__, handle, [](IQxDetectLaser* t) {
        // The clear is an argument, so it has finished before CopyFilter asks whether the filter
        // is on.
        return CopyFilter(t, t->ClearLaserStandard(), kHeightFilter, kCalibHeightFilter);
    });
}
// Returns nothing, so a missing tool, a null path and a finished call look the same to the caller.
QXLV_API void QxLv_SaveLaserResult(QxLvDeviceHandle handle, const char* path) {
    Call<Laser>(
        F(__func__), handle, {{!path, keErrorCode_NullParam}},
        [&](IQxDetectLaser* t) {
            t->SaveResult(path);
            return 0;
        },
        path);
}
QXLV_API int QxLv_GetLaser2DFResult(QxLvDeviceHandle handle, SQxLv2DPositionF* points, int* count) {
    return Unguarded<LaserResult>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaserResult* r) {
            // The tool's result keeps whole-pixel positions; they are handed out as floats.
            int n = 0;
            auto* p = static_cast<const SQxLv2DPosition*>(r->Get2DResult(keResultDataType_Position, n));
            // A null array or a negative n gives an empty vector, so the loop does not touch p and
            // SafeCopyResult is told there are 0 points.
            std::vector<SQxLv2DPositionF> f(p ? size_t(std::max(n, 0)) : 0);
            for (size_t i = 0; i < f.size(); ++i)
                f[i] = {
                    p[i].nIndex, {float(p[i].left.x), float(p[i].left.y)}, {float(p[i].right.x), float(p[i].right.y)}};
            return SafeCopyResult(f.data(), int(f.size()), points, count);
        },
        points, count);
}

// logistics tool
QXLV_API int QxLv_QueryLogisticsInverseRT(QxLvDeviceHandle handle, double matrix[3][4]) {
    return Call<Tool<IQxDetectLogistics, keDetectType_Logistics>>(
        F(__func__), handle, {{!matrix, keErrorCode_NullParam}},
        [&](IQxDetectLogistics* t) {
            // The tool answers the whole 4 x 4 inverse; the caller's matrix holds three rows.
            double inverse[4][4];
            const int rc = t->QueryCalibMatrix(inverse, 1);
            // Twelve doubles are rows 0 to 2 of the row-by-row array; inverse[3][0] to
            // inverse[3][3] are left out. On an error the caller's matrix is not touched.
            if (rc == 0) std::memcpy(matrix, inverse, 12 * sizeof(double));
            return rc;
        },
        matrix);
}

// circle tool: its maximum deviation (the tool of slot 12)
QXLV_API int QxLv_SetCircleMaxRDeviation(QxLvDeviceHandle handle, int deviation) {
    // The frame is spelled out because F(__func__) does not name this convertFail code,
    // keErrorCode_InvalidMulDevHandle.
    return Call<Tool<IQxDetectCircle, keDetectType_Circle>>(
        {__func__, keErrorCode_NullHandle, keErrorCode_InvalidMulDevHandle}, handle, {},
        [&](IQxDetectCircle* t) { return t->SetMaxReviation(deviation); }, deviation);
}

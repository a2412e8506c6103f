/*
 * Answers Q matrix and fixed distance queries by turning the handle into a device reference held
 * for just the one call. The "Ori" variants prefer the device's calibration interface and fall
 * back to the values in use.
 */
#include "core/QxLumoInfoInterface.h"

#include "core/QxSDKAppHelper.h"

namespace {
// The handle's eye device, with a reference released at the end of the scope.
struct SQxEye {
    CQxRef<IQxEyeDevice> p;
    explicit SQxEye(void* handle) { QxSDKAppHelper::ConvertDetectDevice<IQxEyeDevice>(handle, p.put()); }
};
}  // namespace

int CQxLumoInfoInterface::QueryQMatrix(void* handle, double q[4][4]) {
    SQxEye eye(handle);
    if (!eye.p) return keErrorCode_NullHandle;
    // The matrix is passed as a pointer to 16 contiguous doubles, row after row.
    return eye.p->GetQMatrix(&q[0][0]);
}

int CQxLumoInfoInterface::QueryOriQMatrix(void* handle, double q[4][4]) {
    SQxEye eye(handle);
    if (!eye.p) return keErrorCode_NullHandle;
    if (auto* calib = dynamic_cast<IQxDeviceCalibInterface*>(eye.p.get())) return calib->QueryOriQMatrix(&q[0][0]);
    return eye.p->GetQMatrix(&q[0][0]);
}

int CQxLumoInfoInterface::QueryFixedDistance(void* handle, int32_t& distance) {
    SQxEye eye(handle);
    if (!eye.p) return keErrorCode_NullHandle;
    const SQxLvEyeDeviceInfoEx* info = eye.p->GetDeviceInfo();
    // On any failure here distance is left unwritten, so callers must check the code first.
    if (!info || (info->eDeviceType != keDeviceType_Lumo && info->eDeviceType != keDeviceType_Lumotrix)) return -1;
    distance = int32_t(info->nFixedDisparity);
    return 0;
}

int CQxLumoInfoInterface::QueryOriFixedDistance(void* handle, int32_t& distance) {
    SQxEye eye(handle);
    if (!eye.p) return keErrorCode_NullHandle;
    // Through the calibration interface any device type is accepted; the type check applies only
    // to the fallback, which is narrower than in QueryFixedDistance.
    if (auto* calib = dynamic_cast<IQxDeviceCalibInterface*>(eye.p.get())) {
        distance = calib->GetParallaxOffset(nullptr);
        return 0;
    }
    const SQxLvEyeDeviceInfoEx* info = eye.p->GetDeviceInfo();
    if (!info || info->eDeviceType != keDeviceType_Lumo) return -1;
    distance = int32_t(info->nFixedDisparity);
    return 0;
}
